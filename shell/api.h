/*
 * Declares the Api bridge object, the helper that builds its reply envelopes, and the wiring
 * between them. Each Q_INVOKABLE method takes the page's raw arguments as QVariants and returns a
 * future that resolves with one envelope. The work itself is done by the owned ApiOperations on
 * the owned thread pool. The window supplies a folder chooser at construction and, separately, the
 * file opener and page script that bulk export needs.
 */
#pragma once

#include "api_operations.h"
#include "bulk_export.h"

#include <QFuture>
#include <QObject>
#include <QThreadPool>
#include <QVariant>
#include <QVariantMap>

#include <functional>

namespace AppLauncher {

// The one object the page reaches (as `api` on the web channel). Every operation runs on
// the bridge's own threads, never the window's, and answers with an envelope the page
// module unwraps: {ok: true, value} or {ok: false, error}. The web channel has no way to
// deliver an error, and an exception escaping here would end the program. Parameters
// that are optional treat JSON null like their default.
class Api final : public QObject {
    Q_OBJECT
public:
    // capabilities and chooser go straight to the ApiOperations member, which decides which
    // features answer and how the folder dialog is shown.
    explicit Api(EngineCapabilities capabilities, FolderChooser chooser, QObject *parent = nullptr);
    // Blocks until every queued operation has finished, because tasks hold a pointer to
    // m_operations.
    ~Api() override;

    Q_INVOKABLE QFuture<QVariantMap> get_app_version();
    Q_INVOKABLE QFuture<QVariantMap> check_for_updates();
    // A defaulted parameter is an invalid QVariant, which the argument helpers treat the same as
    // JSON null.
    Q_INVOKABLE QFuture<QVariantMap> list_prerenders(const QVariant &sprite_type = {});
    Q_INVOKABLE QFuture<QVariantMap>
    save_prerender(const QVariant &data_url, const QVariant &filename, const QVariant &sprite_type);
    Q_INVOKABLE QFuture<QVariantMap> delete_prerender(const QVariant &sprite_type,
                                                      const QVariant &filename);
    Q_INVOKABLE QFuture<QVariantMap> list_custom_sprite_types();
    Q_INVOKABLE QFuture<QVariantMap> save_sprite_type_xml(const QVariant &xml_text,
                                                          const QVariant &name);
    Q_INVOKABLE QFuture<QVariantMap> open_sprite_types_folder();
    Q_INVOKABLE QFuture<QVariantMap> get_brawlhalla_status();
    // Its leading underscore is kept as written; it is still exposed to the page like the other
    // methods.
    Q_INVOKABLE QFuture<QVariantMap> _validate_and_save_brawlhalla_path(const QVariant &raw_path);
    Q_INVOKABLE QFuture<QVariantMap> browse_brawlhalla_folder();
    Q_INVOKABLE QFuture<QVariantMap> set_brawlhalla_folder(const QVariant &raw_path);
    Q_INVOKABLE QFuture<QVariantMap> clear_brawlhalla_folder();
    // pushbyte_num stays a QVariant all the way to the engine; the other optional parameters
    // become absent values or a default true flag.
    Q_INVOKABLE QFuture<QVariantMap>
    install_scheme(const QVariant &xml_text, const QVariant &scheme_name,
                   const QVariant &pushbyte_num, const QVariant &do_inject = {},
                   const QVariant &ffdec_path = {}, const QVariant &swf_path = {},
                   const QVariant &profile = {});
    Q_INVOKABLE QFuture<QVariantMap> get_old_color_names();
    Q_INVOKABLE QFuture<QVariantMap> get_pushbyte_options();
    Q_INVOKABLE QFuture<QVariantMap> get_dev_mode_status();
    // The code is optional text; a missing code still produces an envelope rather than an error.
    Q_INVOKABLE QFuture<QVariantMap> unlock_dev_mode(const QVariant &code);
    Q_INVOKABLE QFuture<QVariantMap> get_team_slot_options();
    Q_INVOKABLE QFuture<QVariantMap>
    install_team_scheme(const QVariant &xml_text, const QVariant &scheme_name,
                        const QVariant &team_slot, const QVariant &do_inject = {},
                        const QVariant &ffdec_path = {}, const QVariant &swf_path = {},
                        const QVariant &profile = {});
    Q_INVOKABLE QFuture<QVariantMap> list_installed_schemes(const QVariant &profile = {});
    Q_INVOKABLE QFuture<QVariantMap> list_installed_team_schemes(const QVariant &profile = {});
    Q_INVOKABLE QFuture<QVariantMap> uninstall_scheme(const QVariant &scheme_name,
                                                      const QVariant &do_inject = {},
                                                      const QVariant &ffdec_path = {},
                                                      const QVariant &swf_path = {},
                                                      const QVariant &profile = {});
    Q_INVOKABLE QFuture<QVariantMap> uninstall_team_scheme(const QVariant &team_slot,
                                                           const QVariant &do_inject = {},
                                                           const QVariant &ffdec_path = {},
                                                           const QVariant &swf_path = {},
                                                           const QVariant &profile = {});
    Q_INVOKABLE QFuture<QVariantMap> reset_all_schemes(const QVariant &ffdec_path = {},
                                                       const QVariant &swf_path = {},
                                                       const QVariant &profile = {});
    // The profile decides between the GameBanana build and the normal relink path.
    Q_INVOKABLE QFuture<QVariantMap>
    update_color_values(const QVariant &brawlhalla_air_swf_path = {},
                        const QVariant &ffdec_path = {}, const QVariant &swf_path = {},
                        const QVariant &profile = {});
    Q_INVOKABLE QFuture<QVariantMap>
    _update_color_values_gamebanana(const QVariant &brawlhalla_air_swf_path = {},
                                    const QVariant &ffdec_path = {}, const QVariant &swf_path = {});
    Q_INVOKABLE QFuture<QVariantMap> open_gamebanana_build_folder();

private:
    // Queues one operation on m_pool and resolves the returned future with its envelope; the
    // operation must take only what it captured and the ApiOperations reference.
    QFuture<QVariantMap> run(std::function<QVariant(const ApiOperations &)> operation);

    // Declared before m_pool, so the pool is destroyed first; the destructor has already waited,
    // so no task still uses this member.
    ApiOperations m_operations;
    // Private to this object, so long calls here never occupy Qt's global pool; its thread limit
    // is set in the constructor.
    QThreadPool m_pool;

public:
    // Declared in its own public block because it needs the page services below in addition to
    // ApiOperations.
    Q_INVOKABLE QFuture<QVariantMap> bulk_export_shapes_to_swf(const QVariant &shapes,
                                                               const QVariant &ffdec_path = {});
    // The window's file-open dialog and page, which the bulk export needs; set once, before
    // the page can call.
    void set_page_services(FileOpener open_files, PageScript run_script);

private:
    // Empty until set_page_services is called; each bulk export call takes a copy.
    FileOpener m_open_files;
    // The page-side script runner handed to bulk export along with the file opener.
    PageScript m_run_script;
};

// The envelope of one finished operation (what the page receives).
QVariantMap _envelope(const std::function<QVariant()> &operation);

} // namespace AppLauncher

#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace AppLauncher {

// What the engine in use offers. The engine compiled into this program has both; an
// engine variant built without them makes the bridge fall back (answers fixed at start).
struct EngineCapabilities {
    bool team_colors = true; // TEAM_COLORS_SUPPORTED
    bool dev_mode = true;
};

// Shows a folder-choice dialog and waits for the user: the chosen folder, or nothing when
// the dialog was closed. Throws common::AppError when no dialog can be opened.
using FolderChooser = std::function<std::optional<QString>()>;

// The bridge operations as plain blocking calls: each chooses a profile's folders and
// hands over to the engine, the saved settings, the content library or the relinker. Expected
// failures come back inside the result; the few that cannot (the GameBanana copy, a settings file
// that cannot be written) throw, and the page's call fails with their text.
class ApiOperations {
public:
    explicit ApiOperations(EngineCapabilities capabilities = {}, FolderChooser chooser = {});

    // Front-end version and the content library; library arguments stay QVariants, as
    // the page may leave any of them out or pass null.
    QVariantMap get_app_version() const;
    QVariantMap check_for_updates() const;
    QVariantList list_prerenders(const QVariant &sprite_type = {}) const;
    QVariantMap save_prerender(const QVariant &data_url, const QVariant &filename,
                               const QVariant &sprite_type) const;
    bool delete_prerender(const QVariant &sprite_type, const QVariant &filename) const;
    QVariantList list_custom_sprite_types() const;
    QVariantMap save_sprite_type_xml(const QVariant &xml_text, const QVariant &name) const;
    QString open_sprite_types_folder() const;

    // Game folder.
    QVariantMap get_brawlhalla_status() const;
    QVariantMap _validate_and_save_brawlhalla_path(const std::optional<QString> &raw_path) const;
    QVariantMap browse_brawlhalla_folder() const;
    QVariantMap set_brawlhalla_folder(const std::optional<QString> &raw_path) const;
    QVariantMap clear_brawlhalla_folder() const;

    // Schemes.
    QVariantMap install_scheme(const QString &xml_text, const QString &scheme_name,
                               const QVariant &pushbyte_num, bool do_inject = true,
                               const std::optional<QString> &ffdec_path = {},
                               const std::optional<QString> &swf_path = {},
                               const std::optional<QString> &profile = {}) const;
    QStringList get_old_color_names() const;
    QVariantList get_pushbyte_options() const;
    bool get_dev_mode_status() const;
    QVariantMap unlock_dev_mode(const std::optional<QString> &code) const;
    QVariantList get_team_slot_options() const;
    QVariantMap install_team_scheme(const QString &xml_text, const QString &scheme_name,
                                    const QString &team_slot, bool do_inject = true,
                                    const std::optional<QString> &ffdec_path = {},
                                    const std::optional<QString> &swf_path = {},
                                    const std::optional<QString> &profile = {}) const;
    QVariantList list_installed_schemes(const std::optional<QString> &profile = {}) const;
    QVariantList list_installed_team_schemes(const std::optional<QString> &profile = {}) const;
    QVariantMap uninstall_scheme(const QString &scheme_name, bool do_inject = true,
                                 const std::optional<QString> &ffdec_path = {},
                                 const std::optional<QString> &swf_path = {},
                                 const std::optional<QString> &profile = {}) const;
    QVariantMap uninstall_team_scheme(const QString &team_slot, bool do_inject = true,
                                      const std::optional<QString> &ffdec_path = {},
                                      const std::optional<QString> &swf_path = {},
                                      const std::optional<QString> &profile = {}) const;
    QVariantMap reset_all_schemes(const std::optional<QString> &ffdec_path = {},
                                  const std::optional<QString> &swf_path = {},
                                  const std::optional<QString> &profile = {}) const;

    // After a game update.
    QVariantMap update_color_values(const std::optional<QString> &brawlhalla_air_swf_path = {},
                                    const std::optional<QString> &ffdec_path = {},
                                    const std::optional<QString> &swf_path = {},
                                    const std::optional<QString> &profile = {}) const;
    QVariantMap
    _update_color_values_gamebanana(const std::optional<QString> &brawlhalla_air_swf_path = {},
                                    const std::optional<QString> &ffdec_path = {},
                                    const std::optional<QString> &swf_path = {}) const;
    QString open_gamebanana_build_folder() const;

private:
    EngineCapabilities m_capabilities;
    FolderChooser m_chooser;
};

} // namespace AppLauncher

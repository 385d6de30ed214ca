/*
 * Implements ApiOperations, the layer between the bridge and the program's engines. Most methods
 * forward to the library, web-sync, config, relink or scheme-engine functions and turn an OpResult
 * into a variant map. The capabilities given at construction gate team colours and dev mode, and
 * the profile is resolved into a base folder and menu file before installs, uninstalls and
 * relinks. Folder choices, typed or picked in the chooser, pass through one validation before they
 * are saved.
 */
#include "api_operations.h"

#include "gamebanana.h"
#include "messages.h"
#include "profiles.h"
#include "tee_log.h"

#include "common/errors.h"
#include "common/log.h"
#include "common/op_result.h"
#include "common/paths.h"
#include "content/library.h"
#include "content/web_sync.h"
#include "identifier_refresh/relink.h"
#include "scheme_engine/definitions.h"
#include "scheme_engine/operations.h"
#include "scheme_engine/scheme_tables.h"
#include "scheme_engine/stores.h"
#include "swf_patch/app_config.h"

#include <QDir>
#include <QFileInfo>

namespace AppLauncher {

namespace {

// Converts the UTF-8 message constants into QStrings so that .arg() can fill in their
// placeholders.
QString text(const char *utf8) {
    return QString::fromUtf8(utf8);
}

// path is null when no folder is known; source is one of the fixed tags "saved", "auto" or "none".
QVariantMap folder_status(const std::optional<QString> &path, const char *source) {
    return {{QStringLiteral("path"), path ? QVariant(*path) : QVariant()},
            {QStringLiteral("source"), QString::fromLatin1(source)}};
}

// The path key is added only when a path is given, which the callers here do only on success.
QVariantMap folder_result(bool success, const QString &message,
                          const std::optional<QString> &path = {}) {
    QVariantMap result{{QStringLiteral("success"), success}, {QStringLiteral("message"), message}};
    if (path)
        result.insert(QStringLiteral("path"), *path);
    return result;
}

// Every engine call made through these options logs to the console.
AppPublic::OperationOptions engine_options(bool do_inject, const std::optional<QString> &ffdec_path,
                                           const std::optional<QString> &swf_path) {
    AppPublic::OperationOptions options;
    options.log = common::console_log;
    options.do_inject = do_inject;
    options.ffdec_path = ffdec_path;
    options.swf_path = swf_path;
    return options;
}

} // namespace

ApiOperations::ApiOperations(EngineCapabilities capabilities, FolderChooser chooser)
    : m_capabilities(capabilities)
    , m_chooser(std::move(chooser)) {}

QVariantMap ApiOperations::get_app_version() const {
    return AppWebSync::get_app_version();
}

QVariantMap ApiOperations::check_for_updates() const {
    return AppWebSync::check_for_updates();
}

QVariantList ApiOperations::list_prerenders(const QVariant &sprite_type) const {
    return AppLibrary::list_prerenders(sprite_type);
}

QVariantMap ApiOperations::save_prerender(const QVariant &data_url, const QVariant &filename,
                                          const QVariant &sprite_type) const {
    return AppLibrary::save_prerender(data_url, filename, sprite_type);
}

bool ApiOperations::delete_prerender(const QVariant &sprite_type, const QVariant &filename) const {
    return AppLibrary::delete_prerender(sprite_type, filename);
}

QVariantList ApiOperations::list_custom_sprite_types() const {
    return AppLibrary::list_custom_sprite_types();
}

QVariantMap ApiOperations::save_sprite_type_xml(const QVariant &xml_text,
                                                const QVariant &name) const {
    return AppLibrary::save_sprite_type_xml(xml_text, name);
}

QString ApiOperations::open_sprite_types_folder() const {
    return AppLibrary::open_sprite_types_folder();
}

// A saved folder wins over automatic detection, and detection runs only when nothing is saved.
QVariantMap ApiOperations::get_brawlhalla_status() const {
    if (const auto saved = AppConfig::get_saved_brawlhalla_path())
        return folder_status(saved, "saved");
    if (const auto found = AppConfig::find_brawlhalla_dir())
        return folder_status(found, "auto");
    return folder_status(std::nullopt, "none");
}

QVariantMap
ApiOperations::_validate_and_save_brawlhalla_path(const std::optional<QString> &raw_path) const {
    // Null and an empty string both count as no folder given.
    if (!raw_path || raw_path->isEmpty())
        return folder_result(false, text(msg::NO_FOLDER_GIVEN));
    // Messages quote the folder exactly as the user gave it; what is saved is its
    // normal form, so "C:/Games/Brawlhalla/" and "C:/Games/Brawlhalla" are one folder.
    const QFileInfo folder(*raw_path);
    if (!folder.isDir())
        return folder_result(false, text(msg::NOT_A_FOLDER).arg(*raw_path));
    // A directory is accepted only if it holds the menu file the installs patch.
    if (!QFileInfo::exists(QDir(*raw_path).filePath(QString::fromLatin1(MENU_FILE_NAME))))
        return folder_result(false, text(msg::NO_MENU_FILE_IN_FOLDER).arg(*raw_path));
    // Backslashes are turned into slashes first so that cleanPath can work on them:
    // "C:\Games\Brawlhalla\" becomes "C:/Games/Brawlhalla" and then, on Windows,
    // "C:\Games\Brawlhalla".
    const QString normal =
        QDir::toNativeSeparators(QDir::cleanPath(QDir::fromNativeSeparators(*raw_path)));
    AppConfig::set_brawlhalla_path(normal);
    return folder_result(true, text(msg::FOLDER_SAVED), normal);
}

// A missing chooser or one that throws a std::exception gives a failure result with the reason; an
// empty choice means the user cancelled; a chosen folder is validated exactly like a typed one.
QVariantMap ApiOperations::browse_brawlhalla_folder() const {
    std::optional<QString> chosen;
    try {
        if (!m_chooser)
            throw common::AppError(QStringLiteral("no hay ninguna ventana abierta"));
        chosen = m_chooser();
    } catch (const std::exception &e) {
        return folder_result(false, text(msg::FOLDER_DIALOG_FAILED).arg(common::error_text(e)));
    }
    if (!chosen)
        return folder_result(false, text(msg::CANCELLED));
    return _validate_and_save_brawlhalla_path(chosen);
}

QVariantMap ApiOperations::set_brawlhalla_folder(const std::optional<QString> &raw_path) const {
    return _validate_and_save_brawlhalla_path(raw_path);
}

// Returns the status after clearing, so the page sees an auto-detected folder at once if one
// exists.
QVariantMap ApiOperations::clear_brawlhalla_folder() const {
    AppConfig::clear_brawlhalla_path();
    return get_brawlhalla_status();
}

QVariantMap ApiOperations::install_scheme(const QString &xml_text, const QString &scheme_name,
                                          const QVariant &pushbyte_num, bool do_inject,
                                          const std::optional<QString> &ffdec_path,
                                          const std::optional<QString> &swf_path,
                                          const std::optional<QString> &profile) const {
    // The dump file (dumb.txt) only matters to the full engine; this engine ignores it.
    const ResolvedProfile resolved = _resolve_profile(profile, swf_path);
    return AppPublic::install_scheme_and_inject(
               xml_text, scheme_name, pushbyte_num, resolved.base_dir,
               engine_options(do_inject, ffdec_path, resolved.swf_path))
        .to_variant();
}

QStringList ApiOperations::get_old_color_names() const {
    return AppPublic::OLD_COLOR_NAMES();
}

QVariantList ApiOperations::get_pushbyte_options() const {
    return AppPublic::get_pushbyte_options();
}

// Without the dev_mode capability this always reports unlocked, so the page never asks for a code.
bool ApiOperations::get_dev_mode_status() const {
    return m_capabilities.dev_mode ? AppPublic::is_dev_mode_unlocked() : true;
}

QVariantMap ApiOperations::unlock_dev_mode(const std::optional<QString> &code) const {
    // Answers success without checking the code, since there is nothing to unlock.
    if (!m_capabilities.dev_mode)
        return common::OpResult::brief(true, text(msg::DEV_MODE_NOT_NEEDED)).to_variant();
    return AppPublic::unlock_dev_mode(code).to_variant();
}

QVariantList ApiOperations::get_team_slot_options() const {
    return m_capabilities.team_colors ? AppPublic::get_team_slot_options() : QVariantList();
}

QVariantMap ApiOperations::install_team_scheme(const QString &xml_text, const QString &scheme_name,
                                               const QString &team_slot, bool do_inject,
                                               const std::optional<QString> &ffdec_path,
                                               const std::optional<QString> &swf_path,
                                               const std::optional<QString> &profile) const {
    // Reports failure with the team-unavailable message instead of throwing, so the page shows it
    // like any other result.
    if (!m_capabilities.team_colors)
        return common::OpResult{false, text(msg::TEAM_UNAVAILABLE), std::nullopt, false, false}
            .to_variant();
    const ResolvedProfile resolved = _resolve_profile(profile, swf_path);
    return AppPublic::install_team_scheme_and_inject(
               xml_text, scheme_name, team_slot, resolved.base_dir,
               engine_options(do_inject, ffdec_path, resolved.swf_path))
        .to_variant();
}

QVariantList ApiOperations::list_installed_schemes(const std::optional<QString> &profile) const {
    // Listing needs only the base folder, so no menu file is passed to the profile lookup.
    return AppPublic::list_installed_schemes(_resolve_profile(profile, std::nullopt).base_dir);
}

QVariantList
ApiOperations::list_installed_team_schemes(const std::optional<QString> &profile) const {
    // Without the team capability the list is empty whatever the store holds.
    if (!m_capabilities.team_colors)
        return {};
    return AppPublic::list_installed_team_schemes(_resolve_profile(profile, std::nullopt).base_dir);
}

QVariantMap ApiOperations::uninstall_scheme(const QString &scheme_name, bool do_inject,
                                            const std::optional<QString> &ffdec_path,
                                            const std::optional<QString> &swf_path,
                                            const std::optional<QString> &profile) const {
    const ResolvedProfile resolved = _resolve_profile(profile, swf_path);
    return AppPublic::uninstall_scheme(scheme_name, resolved.base_dir,
                                       engine_options(do_inject, ffdec_path, resolved.swf_path))
        .to_variant();
}

QVariantMap ApiOperations::uninstall_team_scheme(const QString &team_slot, bool do_inject,
                                                 const std::optional<QString> &ffdec_path,
                                                 const std::optional<QString> &swf_path,
                                                 const std::optional<QString> &profile) const {
    if (!m_capabilities.team_colors)
        return common::OpResult::brief(false, text(msg::TEAM_UNAVAILABLE)).to_variant();
    const ResolvedProfile resolved = _resolve_profile(profile, swf_path);
    return AppPublic::uninstall_team_scheme(
               team_slot, resolved.base_dir,
               engine_options(do_inject, ffdec_path, resolved.swf_path))
        .to_variant();
}

QVariantMap ApiOperations::reset_all_schemes(const std::optional<QString> &ffdec_path,
                                             const std::optional<QString> &swf_path,
                                             const std::optional<QString> &profile) const {
    // A GameBanana profile resets its own build; every other profile resets under the data folder,
    // and the profile itself is not resolved here.
    if (is_gamebanana(profile))
        return reset_gamebanana_build().to_variant();
    return AppPublic::reset_all_schemes(common::get_data_dir(), ffdec_path, swf_path,
                                        common::console_log)
        .to_variant();
}

QVariantMap ApiOperations::update_color_values(
    const std::optional<QString> &brawlhalla_air_swf_path, const std::optional<QString> &ffdec_path,
    const std::optional<QString> &swf_path, const std::optional<QString> &profile) const {
    // GameBanana profiles take their own relink, which has no base folder lock or definitions
    // reload here.
    if (is_gamebanana(profile))
        return _update_color_values_gamebanana(brawlhalla_air_swf_path, ffdec_path, swf_path);
    const ResolvedProfile resolved = _resolve_profile(profile, swf_path);
    AppRelinker::UpdateColorValuesOptions options;
    options.brawlhalla_air_swf_path = brawlhalla_air_swf_path;
    options.mainmenu_swf_path = resolved.swf_path;
    options.allinone_path = AppPublic::definitions_path();
    options.ffdec_path = ffdec_path;
    options.base_dir = resolved.base_dir;
    options.log = _tee_log; // its progress also belongs in the update log
    common::OpResult result;
    {
        // The relink injects into the same menu file as the installs of this profile.
        const auto guard = AppPublic::lock_base_dir(resolved.base_dir);
        // result is declared outside the block so the lock is released before reload_definitions
        // runs.
        result = AppRelinker::update_color_values(options);
    }
    // The refresh may have rewritten the definitions file even when it failed later on;
    // every P-code generated from now on must use what the file holds.
    AppPublic::reload_definitions();
    return result.to_variant();
}

// Forwards to the free function of the same name and turns its OpResult into a map for the
// envelope.
QVariantMap ApiOperations::_update_color_values_gamebanana(
    const std::optional<QString> &brawlhalla_air_swf_path, const std::optional<QString> &ffdec_path,
    const std::optional<QString> &swf_path) const {
    return AppLauncher::_update_color_values_gamebanana(brawlhalla_air_swf_path, ffdec_path,
                                                        swf_path)
        .to_variant();
}

QString ApiOperations::open_gamebanana_build_folder() const {
    return AppLauncher::open_gamebanana_build_folder();
}

} // namespace AppLauncher

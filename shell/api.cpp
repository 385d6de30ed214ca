/*
 * Implements the bridge's methods, each of which converts the page's QVariant arguments into the
 * types ApiOperations expects and hands a closure to run. run queues that closure on the object's
 * own thread pool and wraps its result or error with _envelope, so every call resolves its future
 * with an envelope and never throws. Arguments are converted on the calling thread, before the
 * task is queued, and captured by value. Bulk export is the one call that skips ApiOperations and
 * uses the page services stored by set_page_services.
 */
#include "api.h"

#include "common/errors.h"

#include <QtConcurrent/QtConcurrentRun>

namespace AppLauncher {

namespace {

// Null and invalid both mean no value; anything else is converted with toString, so "" stays an
// empty string and a number 5 becomes "5".
std::optional<QString> optional_text(const QVariant &value) {
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    return value.toString();
}

// For parameters the operations take as plain text: null becomes an empty QString rather than an
// absent value.
QString required_text(const QVariant &value) {
    return value.isNull() ? QString() : value.toString();
}

// Used with true for do_inject, so a caller that leaves the flag out or sends null gets injection.
bool flag_or(const QVariant &value, bool fallback) {
    return value.isNull() || !value.isValid() ? fallback : value.toBool();
}

} // namespace

// value is inserted before ok, so when the operation throws the envelope carries only error and ok
// false. Handlers are tried in order: a std::exception gives its error_text, a common::Stop gives
// its message, and any other throw gives a fixed text.
QVariantMap _envelope(const std::function<QVariant()> &operation) {
    QVariantMap envelope;
    try {
        envelope.insert(QStringLiteral("value"), operation());
        envelope.insert(QStringLiteral("ok"), true);
        return envelope;
    } catch (const std::exception &e) {
        envelope.insert(QStringLiteral("error"), common::error_text(e));
    } catch (const common::Stop &stop) {
        // A Stop with no message is reported by its status: status 3 gives "La operacion termino
        // con el estado 3".
        envelope.insert(
            QStringLiteral("error"),
            stop.message().isEmpty()
                ? QStringLiteral("La operacion termino con el estado %1").arg(stop.status())
                : stop.message());
    } catch (...) {
        envelope.insert(QStringLiteral("error"), QStringLiteral("Error desconocido"));
    }
    envelope.insert(QStringLiteral("ok"), false);
    return envelope;
}

// The operations object gets the capabilities and the folder chooser; m_pool is configured in the
// body and stays empty until the first call.
Api::Api(EngineCapabilities capabilities, FolderChooser chooser, QObject *parent)
    : QObject(parent)
    , m_operations(capabilities, std::move(chooser)) {
    // FFDec runs and a folder dialog awaiting the user can each hold a thread for
    // minutes; quick calls such as listing must not queue behind them.
    m_pool.setMaxThreadCount(8);
}

// Tasks reach m_operations through a raw pointer, so the destructor must wait for every queued and
// running task before any member is destroyed.
Api::~Api() {
    m_pool.waitForDone();
}

// Captures a pointer to m_operations rather than the Api object; the inner lambda captures by
// reference, which holds only because _envelope calls it before returning.
QFuture<QVariantMap> Api::run(std::function<QVariant(const ApiOperations &)> operation) {
    const ApiOperations *operations = &m_operations;
    return QtConcurrent::run(&m_pool, [operations, operation = std::move(operation)] {
        return _envelope([&] { return operation(*operations); });
    });
}

QFuture<QVariantMap> Api::get_app_version() {
    return run([](const ApiOperations &ops) { return QVariant(ops.get_app_version()); });
}

QFuture<QVariantMap> Api::check_for_updates() {
    return run([](const ApiOperations &ops) { return QVariant(ops.check_for_updates()); });
}

// The sprite type is passed on as the raw QVariant, so a null or omitted value reaches the library
// unchanged.
QFuture<QVariantMap> Api::list_prerenders(const QVariant &sprite_type) {
    return run([sprite_type](const ApiOperations &ops) {
        return QVariant(ops.list_prerenders(sprite_type));
    });
}

QFuture<QVariantMap> Api::save_prerender(const QVariant &data_url, const QVariant &filename,
                                         const QVariant &sprite_type) {
    return run([data_url, filename, sprite_type](const ApiOperations &ops) {
        return QVariant(ops.save_prerender(data_url, filename, sprite_type));
    });
}

QFuture<QVariantMap> Api::delete_prerender(const QVariant &sprite_type, const QVariant &filename) {
    return run([sprite_type, filename](const ApiOperations &ops) {
        return QVariant(ops.delete_prerender(sprite_type, filename));
    });
}

QFuture<QVariantMap> Api::list_custom_sprite_types() {
    return run([](const ApiOperations &ops) { return QVariant(ops.list_custom_sprite_types()); });
}

// Both arguments stay QVariants; checking them is left to the library function.
QFuture<QVariantMap> Api::save_sprite_type_xml(const QVariant &xml_text, const QVariant &name) {
    return run([xml_text, name](const ApiOperations &ops) {
        return QVariant(ops.save_sprite_type_xml(xml_text, name));
    });
}

QFuture<QVariantMap> Api::open_sprite_types_folder() {
    return run([](const ApiOperations &ops) { return QVariant(ops.open_sprite_types_folder()); });
}

QFuture<QVariantMap> Api::get_brawlhalla_status() {
    return run([](const ApiOperations &ops) { return QVariant(ops.get_brawlhalla_status()); });
}

QFuture<QVariantMap> Api::_validate_and_save_brawlhalla_path(const QVariant &raw_path) {
    // A null or omitted path becomes an absent path, which the operation answers with its
    // no-folder message instead of an error envelope.
    return run([raw = optional_text(raw_path)](const ApiOperations &ops) {
        return QVariant(ops._validate_and_save_brawlhalla_path(raw));
    });
}

QFuture<QVariantMap> Api::browse_brawlhalla_folder() {
    return run([](const ApiOperations &ops) { return QVariant(ops.browse_brawlhalla_folder()); });
}

QFuture<QVariantMap> Api::set_brawlhalla_folder(const QVariant &raw_path) {
    return run([raw = optional_text(raw_path)](const ApiOperations &ops) {
        return QVariant(ops.set_brawlhalla_folder(raw));
    });
}

QFuture<QVariantMap> Api::clear_brawlhalla_folder() {
    return run([](const ApiOperations &ops) { return QVariant(ops.clear_brawlhalla_folder()); });
}

QFuture<QVariantMap> Api::install_scheme(const QVariant &xml_text, const QVariant &scheme_name,
                                         const QVariant &pushbyte_num, const QVariant &do_inject,
                                         const QVariant &ffdec_path, const QVariant &swf_path,
                                         const QVariant &profile) {
    // pushbyte_num is passed on unconverted as a QVariant; the xml text and scheme name become
    // empty strings when null, and injection defaults to on.
    return run([xml = required_text(xml_text), name = required_text(scheme_name), pushbyte_num,
                inject = flag_or(do_inject, true), ffdec = optional_text(ffdec_path),
                swf = optional_text(swf_path),
                prof = optional_text(profile)](const ApiOperations &ops) {
        return QVariant(ops.install_scheme(xml, name, pushbyte_num, inject, ffdec, swf, prof));
    });
}

QFuture<QVariantMap> Api::get_old_color_names() {
    return run([](const ApiOperations &ops) { return QVariant(ops.get_old_color_names()); });
}

QFuture<QVariantMap> Api::get_pushbyte_options() {
    return run([](const ApiOperations &ops) { return QVariant(ops.get_pushbyte_options()); });
}

QFuture<QVariantMap> Api::get_dev_mode_status() {
    return run([](const ApiOperations &ops) { return QVariant(ops.get_dev_mode_status()); });
}

// A null code becomes an absent code before it reaches the unlock check.
QFuture<QVariantMap> Api::unlock_dev_mode(const QVariant &code) {
    return run([c = optional_text(code)](const ApiOperations &ops) {
        return QVariant(ops.unlock_dev_mode(c));
    });
}

QFuture<QVariantMap> Api::get_team_slot_options() {
    return run([](const ApiOperations &ops) { return QVariant(ops.get_team_slot_options()); });
}

QFuture<QVariantMap> Api::install_team_scheme(const QVariant &xml_text, const QVariant &scheme_name,
                                              const QVariant &team_slot, const QVariant &do_inject,
                                              const QVariant &ffdec_path, const QVariant &swf_path,
                                              const QVariant &profile) {
    // Same conversions as install_scheme, with the team slot taken as required text so that null
    // means an empty slot name.
    return run([xml = required_text(xml_text), name = required_text(scheme_name),
                slot = required_text(team_slot), inject = flag_or(do_inject, true),
                ffdec = optional_text(ffdec_path), swf = optional_text(swf_path),
                prof = optional_text(profile)](const ApiOperations &ops) {
        return QVariant(ops.install_team_scheme(xml, name, slot, inject, ffdec, swf, prof));
    });
}

QFuture<QVariantMap> Api::list_installed_schemes(const QVariant &profile) {
    // A null or omitted profile reaches the operation as absent, leaving the choice of profile to
    // _resolve_profile.
    return run([prof = optional_text(profile)](const ApiOperations &ops) {
        return QVariant(ops.list_installed_schemes(prof));
    });
}

QFuture<QVariantMap> Api::list_installed_team_schemes(const QVariant &profile) {
    return run([prof = optional_text(profile)](const ApiOperations &ops) {
        return QVariant(ops.list_installed_team_schemes(prof));
    });
}

QFuture<QVariantMap> Api::uninstall_scheme(const QVariant &scheme_name, const QVariant &do_inject,
                                           const QVariant &ffdec_path, const QVariant &swf_path,
                                           const QVariant &profile) {
    // The scheme name is required text and injection defaults to on, as in the install calls.
    return run([name = required_text(scheme_name), inject = flag_or(do_inject, true),
                ffdec = optional_text(ffdec_path), swf = optional_text(swf_path),
                prof = optional_text(profile)](const ApiOperations &ops) {
        return QVariant(ops.uninstall_scheme(name, inject, ffdec, swf, prof));
    });
}

QFuture<QVariantMap> Api::uninstall_team_scheme(const QVariant &team_slot,
                                                const QVariant &do_inject,
                                                const QVariant &ffdec_path,
                                                const QVariant &swf_path, const QVariant &profile) {
    return run([slot = required_text(team_slot), inject = flag_or(do_inject, true),
                ffdec = optional_text(ffdec_path), swf = optional_text(swf_path),
                prof = optional_text(profile)](const ApiOperations &ops) {
        return QVariant(ops.uninstall_team_scheme(slot, inject, ffdec, swf, prof));
    });
}

QFuture<QVariantMap> Api::reset_all_schemes(const QVariant &ffdec_path, const QVariant &swf_path,
                                            const QVariant &profile) {
    // Reset takes no inject flag; only the tool, menu file and profile paths are passed on.
    return run([ffdec = optional_text(ffdec_path), swf = optional_text(swf_path),
                prof = optional_text(profile)](const ApiOperations &ops) {
        return QVariant(ops.reset_all_schemes(ffdec, swf, prof));
    });
}

QFuture<QVariantMap> Api::update_color_values(const QVariant &brawlhalla_air_swf_path,
                                              const QVariant &ffdec_path, const QVariant &swf_path,
                                              const QVariant &profile) {
    // Every path is optional, so the page may omit all of them and rely on the operation's own
    // lookups.
    return run([air = optional_text(brawlhalla_air_swf_path), ffdec = optional_text(ffdec_path),
                swf = optional_text(swf_path),
                prof = optional_text(profile)](const ApiOperations &ops) {
        return QVariant(ops.update_color_values(air, ffdec, swf, prof));
    });
}

QFuture<QVariantMap> Api::_update_color_values_gamebanana(const QVariant &brawlhalla_air_swf_path,
                                                          const QVariant &ffdec_path,
                                                          const QVariant &swf_path) {
    // Unlike update_color_values this call takes no profile, since it always works on the
    // GameBanana build.
    return run([air = optional_text(brawlhalla_air_swf_path), ffdec = optional_text(ffdec_path),
                swf = optional_text(swf_path)](const ApiOperations &ops) {
        return QVariant(ops._update_color_values_gamebanana(air, ffdec, swf));
    });
}

QFuture<QVariantMap> Api::open_gamebanana_build_folder() {
    return run(
        [](const ApiOperations &ops) { return QVariant(ops.open_gamebanana_build_folder()); });
}

QFuture<QVariantMap> Api::bulk_export_shapes_to_swf(const QVariant &shapes,
                                                    const QVariant &ffdec_path) {
    // The file opener and page script are copied when the call is queued, so a later
    // set_page_services does not affect tasks already waiting; the ApiOperations argument is
    // unused.
    return run([list = shapes.toList(), ffdec = optional_text(ffdec_path), open = m_open_files,
                script = m_run_script](const ApiOperations &) {
        return QVariant(AppLauncher::bulk_export_shapes_to_swf(list, ffdec, open, script));
    });
}

// Stored for later bulk export calls, which copy them when each call is queued.
void Api::set_page_services(FileOpener open_files, PageScript run_script) {
    m_open_files = std::move(open_files);
    m_run_script = std::move(run_script);
}

} // namespace AppLauncher

/*
 * Runs the engine's install and uninstall operations for normal and team colour schemes. Each
 * follows the same path: lock the base folder, load the JSON store, change one entry, save it,
 * rebuild the combined pcode with the held identifiers, and optionally inject it. Failures become
 * an OpResult instead of escaping. An InjectError after the pcode was written still yields a
 * success result carrying the pcode path, and any other std::exception yields a failure with the
 * error text. The file also keeps the batch pipeline's base folder, set by configure_paths and
 * read by engine_paths.
 */
#include "scheme_engine/operations.h"

#include "scheme_engine/definitions.h"
#include "scheme_engine/messages.h"
#include "scheme_engine/operations_internal.h"
#include "scheme_engine/pcode_writer.h"
#include "scheme_engine/scheme_tables.h"
#include "scheme_engine/stores.h"

#include "common/errors.h"
#include "common/paths.h"
#include "swf_patch/injector.h"

#include <QDir>
#include <QJsonValue>
#include <QMutex>
#include <QRegularExpression>

#include <cmath>

namespace AppPublic {

// Only the exact value "1" turns verbose logging on, so "true" or "yes" leave it off.
bool verbose_log() {
    // Read once: a later change of the variable must not switch logging on mid-run.
    static const bool on = qEnvironmentVariable("RAVOZOV_VERBOSE") == QLatin1String("1");
    return on;
}

void _dbg(const QString &line) {
    if (verbose_log())
        common::console_log(line);
}

namespace internal {

// With verbose logging off, every operation gets a silent log, so even a callback given by the
// caller receives nothing. With it on, the given callback is wrapped by log_or_console.
common::LogFn operation_log(const common::LogFn &given) {
    return verbose_log() ? common::log_or_console(given) : common::LogFn(common::silent_log);
}

// Takes the identifiers at the time of the call, so a reload_definitions after an identifier
// refresh is picked up by the next build. `updated` only picks the wording of the final line.
QString write_pcode(const QString &base_dir, const common::LogFn &log, const QString &building_line,
                    bool updated) {
    log(msg::LOG_IDENTIFIERS);
    const Identifiers ids = get_identifiers();
    log(building_line);
    const QString out = write_combined_pcode(base_dir, ids.cls, ids.vector, ids.array);
    log(updated ? msg::log_updated(out) : msg::log_generated(out));
    return out;
}

QString inject(const QString &pcode_path, const common::LogFn &log,
               const std::optional<QString> &ffdec_path, const std::optional<QString> &swf_path,
               const std::optional<QString> &class_name) {
    // Only values the caller really gave are passed on, so the injector's own defaults
    // (FFDec search, the game's menu file, the target class) apply otherwise.
    const auto given = [](const std::optional<QString> &value) -> std::optional<QString> {
        if (value && !value->isEmpty())
            return value;
        return std::nullopt;
    };
    // An empty string counts as not given; for example, swf_path "" leaves options.swf_path empty,
    // just like nullopt.
    AppCodeInstaller::InjectOptions options;
    options.ffdec_path = given(ffdec_path);
    options.swf_path = given(swf_path);
    options.class_name = given(class_name);
    options.log = log;
    return AppCodeInstaller::inject_multicolor_swap(pcode_path, options);
}

} // namespace internal

namespace {

using common::OpResult;
using internal::inject;
using internal::operation_log;
using internal::write_pcode;

// Joins a store file name onto the base folder; for example, base "/data" and "x.json" give
// "/data/x.json".
QString store_path(const QString &base_dir, const char *file) {
    return QDir(base_dir).filePath(QLatin1String(file));
}

[[noreturn]] void bad_pushbyte(const QString &detail) {
    throw common::AppError(QStringLiteral("pushbyte invalido: ") + detail);
}

// For example, 1 and 64 pass, while 0 and 65 throw an AppError with the range in its text.
qint64 checked_pushbyte(qint64 value) {
    // Only the game's 64 schemes exist; any other number would make the injected method
    // read past the game's vector at run time.
    if (value < 1 || value > 64)
        bad_pushbyte(QString::number(value) + QStringLiteral(" esta fuera del rango 1-64"));
    return value;
}

// Accepts the ways a number can arrive in a QVariant and funnels each into checked_pushbyte,
// throwing AppError for anything else. Unsigned values above 64 become 65, and doubles below zero
// become 0, before the check. This way a huge or negative value cannot wrap into range when cast
// to qint64.
qint64 to_pushbyte(const QVariant &value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar:
        return checked_pushbyte(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar: {
        const qulonglong number = value.toULongLong();
        return checked_pushbyte(number > 64 ? 65 : qint64(number));
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        // For example, 3.9 gives 3 and 64.5 gives 64. -0.5 gives -0, which is not below zero,
        // becomes 0 and then fails the range check. NaN and infinities stop at isfinite.
        const double number = std::trunc(value.toDouble()); // a fraction is cut toward zero
        if (!std::isfinite(number))
            bad_pushbyte(value.toString());
        return checked_pushbyte(number < 0 ? 0 : number > 64 ? 65 : qint64(number));
    }
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        // Whole numbers only, after trimming: " +12 " gives 12, while "12.0", "0x10" or "" fail
        // with "no es un numero entero". A digit string too long for qint64 fails toLongLong and
        // is reported as out of range.
        static const QRegularExpression whole(QStringLiteral(R"(^[+-]?[0-9]+$)"));
        QString text = value.toString().trimmed();
        if (!whole.match(text).hasMatch())
            bad_pushbyte(msg::q(value.toString()) + QStringLiteral(" no es un numero entero"));
        if (text.startsWith(QLatin1Char('+')))
            text.remove(0, 1);
        bool ok = false;
        const qint64 number = text.toLongLong(&ok);
        if (!ok)
            bad_pushbyte(msg::q(value.toString()) + QStringLiteral(" esta fuera del rango 1-64"));
        return checked_pushbyte(number);
    }
    case QMetaType::QJsonValue:
        // The JSON value is unwrapped into a plain QVariant and handled by the same switch.
        return to_pushbyte(value.toJsonValue().toVariant());
    default:
        break;
    }
    // Types not handled above fall through to here: an invalid or null variant is reported as a
    // missing number, anything else as not a number.
    if (!value.isValid() || value.isNull())
        bad_pushbyte(QStringLiteral("falta el numero"));
    bad_pushbyte(QStringLiteral("no es un numero"));
}

// Keeps the colours in table order, as plain numbers in a JSON array.
common::ordered_json colours_json(const ColorTable &colors) {
    common::ordered_json list = common::ordered_json::array();
    for (quint32 colour : colors)
        list.push_back(colour);
    return list;
}

} // namespace

OpResult install_scheme_and_inject(const QString &xml_text, const QString &scheme_name,
                                   const QVariant &pushbyte_num, const QString &base_dir,
                                   const OperationOptions &options) {
    const common::LogFn log = operation_log(options.log);
    try {
        // The guard lives until the try block is left, so the store write, the pcode build and the
        // injection all happen while it is held.
        const auto guard = lock_base_dir(base_dir);
        log(msg::LOG_READING);
        const ColorTable colors = read_scheme_document(xml_text);
        // The sanitised name is the store key, so installing under the same name replaces that
        // entry's colours and pushbyte.
        const QString name = _safe_filename(scheme_name);
        const QString path = store_path(base_dir, NORMAL_STORE_FILE);
        auto store = load_installed_schemes(path);
        // Converted before anything is saved, so an invalid pushbyte fails the operation and
        // leaves the store unchanged.
        const qint64 pushbyte = to_pushbyte(pushbyte_num);
        store[common::to_std(name)] = {{"colors", colours_json(colors)}, {"pushbyte", pushbyte}};
        save_installed_schemes(path, store);

        const QString out = write_pcode(base_dir, log, msg::LOG_BUILDING, false);
        // Without injection, the result carries only the message and the pcode path.
        if (!options.do_inject)
            return OpResult::ok(msg::install_written(scheme_name, out), out);

        log(msg::LOG_INJECTING);
        QString patched;
        // Only InjectError becomes a partial success that tells the user to inject by hand, since
        // the store and pcode are already written. Any other exception reaches the outer catch,
        // and the operation is reported as failed even though the store was saved.
        try {
            patched = inject(out, log, options.ffdec_path, options.swf_path, options.class_name);
        } catch (const common::InjectError &e) {
            return OpResult::ok(msg::install_inject_failed(scheme_name, out, e.message()), out);
        }
        return OpResult::ok(msg::install_injected(scheme_name, patched), out, true);
    } catch (const std::exception &e) {
        return OpResult::failed(msg::install_failed(common::error_text(e)));
    }
}

OpResult install_team_scheme_and_inject(const QString &xml_text, const QString &scheme_name,
                                        const QString &team_slot, const QString &base_dir,
                                        const OperationOptions &options) {
    const common::LogFn log = operation_log(options.log);
    // The slot must exist in the held team map; an unknown slot fails before the lock is taken or
    // any file is read.
    if (!team_property(team_slot))
        return OpResult::failed(msg::invalid_slot(team_slot));
    try {
        const auto guard = lock_base_dir(base_dir);
        log(msg::LOG_READING);
        const ColorTable colors = read_scheme_document(xml_text);
        const QString path = store_path(base_dir, TEAM_STORE_FILE);
        auto store = load_installed_schemes(path);
        // One entry per slot, so a new install on an occupied slot replaces the scheme that was
        // there.
        store[common::to_std(team_slot)] = {{"colors", colours_json(colors)},
                                            {"scheme_name", common::to_std(scheme_name)}};
        save_installed_schemes(path, store);

        const QString out = write_pcode(base_dir, log, msg::LOG_BUILDING, false);
        if (!options.do_inject)
            return OpResult::ok(msg::team_install_written(scheme_name, team_slot, out), out);

        log(msg::LOG_INJECTING);
        QString patched;
        try {
            patched = inject(out, log, options.ffdec_path, options.swf_path, options.class_name);
        } catch (const common::InjectError &e) {
            return OpResult::ok(
                msg::team_install_inject_failed(scheme_name, team_slot, out, e.message()), out);
        }
        return OpResult::ok(msg::team_install_injected(scheme_name, team_slot, patched), out, true);
    } catch (const std::exception &e) {
        // Team installs report failures with the same text as normal installs.
        return OpResult::failed(msg::install_failed(common::error_text(e)));
    }
}

OpResult uninstall_scheme(const QString &scheme_name, const QString &base_dir,
                          const OperationOptions &options) {
    const common::LogFn log = operation_log(options.log);
    try {
        const auto guard = lock_base_dir(base_dir);
        const QString path = store_path(base_dir, NORMAL_STORE_FILE);
        auto store = load_installed_schemes(path);
        // The name is looked up as given: the list shows store names, and those are what
        // the page sends back.
        const std::string key = common::to_std(scheme_name);
        if (!store.contains(key))
            return OpResult::failed(msg::not_installed(scheme_name));
        log(msg::log_removing(scheme_name));
        store.erase(key);
        save_installed_schemes(path, store);

        const QString out = write_pcode(base_dir, log, msg::LOG_REBUILDING_WITHOUT, true);
        if (!options.do_inject)
            return OpResult::ok(msg::uninstall_written(scheme_name, out), out);

        // An empty method is still injected, so only a reset gives back the original file.
        if (store.empty())
            log(msg::LOG_NOTHING_LEFT);
        log(msg::LOG_REINJECTING);
        QString patched;
        try {
            patched = inject(out, log, options.ffdec_path, options.swf_path, options.class_name);
        } catch (const common::InjectError &e) {
            return OpResult::ok(msg::uninstall_inject_failed(scheme_name, out, e.message()), out);
        }
        return OpResult::ok(msg::uninstall_injected(scheme_name, patched), out, true);
    } catch (const std::exception &e) {
        return OpResult::failed(msg::uninstall_failed(common::error_text(e)));
    }
}

OpResult uninstall_team_scheme(const QString &team_slot, const QString &base_dir,
                               const OperationOptions &options) {
    const common::LogFn log = operation_log(options.log);
    try {
        const auto guard = lock_base_dir(base_dir);
        const QString path = store_path(base_dir, TEAM_STORE_FILE);
        auto store = load_installed_schemes(path);
        const std::string key = common::to_std(team_slot);
        if (!store.contains(key))
            return OpResult::failed(msg::team_not_installed(team_slot));
        log(msg::log_removing_team(team_slot));
        store.erase(key);
        save_installed_schemes(path, store);

        // Same steps as write_pcode with updated set, except that the identifiers heading is not
        // logged. Unlike uninstall_scheme, nothing is logged when the store becomes empty.
        const Identifiers ids = get_identifiers();
        log(msg::LOG_REBUILDING_WITHOUT);
        const QString out = write_combined_pcode(base_dir, ids.cls, ids.vector, ids.array);
        log(msg::log_updated(out));
        if (!options.do_inject)
            return OpResult::ok(msg::team_uninstall_written(team_slot, out), out);

        log(msg::LOG_REINJECTING);
        QString patched;
        try {
            patched = inject(out, log, options.ffdec_path, options.swf_path, options.class_name);
        } catch (const common::InjectError &e) {
            return OpResult::ok(msg::team_uninstall_inject_failed(team_slot, out, e.message()),
                                out);
        }
        return OpResult::ok(msg::team_uninstall_injected(team_slot, patched), out, true);
    } catch (const std::exception &e) {
        return OpResult::failed(msg::team_uninstall_failed(common::error_text(e)));
    }
}

// --- The batch pipeline's folders -------------------------------------------------------

namespace {

QMutex g_paths_mutex;
// Empty until configure_paths is called; engine_paths then falls back to the program folder.
std::optional<QString> g_paths_base;

} // namespace

void configure_paths(const QString &base_dir) {
    QMutexLocker lock(&g_paths_mutex);
    g_paths_base = base_dir;
}

// Copies the base under the lock and builds the paths outside it. For example, base "/b" gives
// "/b/img", "/b/export", "/b/import", "/b/export/" plus the pcode file name, and
// "/b/pushbyte_map.json".
EnginePaths engine_paths() {
    QString base;
    {
        QMutexLocker lock(&g_paths_mutex);
        base = g_paths_base.value_or(common::program_dir());
    }
    const QDir dir(base);
    return {
        base,
        dir.filePath(QStringLiteral("img")),
        dir.filePath(QStringLiteral("export")),
        dir.filePath(QStringLiteral("import")),
        dir.filePath(QStringLiteral("export/") + QLatin1String(PCODE_FILE_NAME)),
        dir.filePath(QStringLiteral("pushbyte_map.json")),
    };
}

} // namespace AppPublic

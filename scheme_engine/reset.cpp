#include "scheme_engine/definitions.h"
#include "scheme_engine/messages.h"
#include "scheme_engine/operations.h"
#include "scheme_engine/operations_internal.h"
#include "scheme_engine/pcode_writer.h"
#include "scheme_engine/stores.h"

#include "common/errors.h"
#include "common/file_io.h"
#include "swf_patch/app_config.h"
#include "swf_patch/ffdec_runner.h"
#include "swf_patch/injector.h"

#include <QDir>
#include <QFileInfo>

namespace AppPublic {

using common::OpResult;

OpResult reset_all_schemes(const QString &base_dir, const std::optional<QString> &ffdec_path,
                           const std::optional<QString> &swf_path, const common::LogFn &log_fn) {
    // Reset always reports its steps, whatever the verbose switch says.
    const common::LogFn log = common::log_or_console(log_fn);
    try {
        const auto guard = lock_base_dir(base_dir);
        log(msg::LOG_LOCATING);
        // FFDec is not needed to restore the file, but a reset without it would leave the
        // user unable to install again, so it is required up front.
        try {
            AppCodeInstaller::find_ffdec(ffdec_path);
        } catch (const common::InjectError &e) {
            return OpResult::brief(false, e.message());
        }

        QString swf;
        if (swf_path && !swf_path->isEmpty()) {
            swf = *swf_path;
        } else if (const auto found = AppConfig::find_brawlhalla_swf();
                   found && !found->isEmpty()) {
            swf = *found;
        } else {
            return OpResult::brief(false, msg::SWF_NOT_FOUND);
        }

        const QDir base(base_dir);
        const QString normal_path = base.filePath(QLatin1String(NORMAL_STORE_FILE));
        const auto normal = load_installed_schemes(normal_path);

        const QString backup = swf + QStringLiteral(".bak");
        const QString backup_name = QFileInfo(backup).fileName();
        if (!QFileInfo(backup).isFile()) {
            if (normal.empty())
                return OpResult::brief(true, msg::NOTHING_TO_RESET);
            return OpResult::brief(false, msg::no_backup(backup_name));
        }

        log(msg::log_restoring(QFileInfo(swf).fileName()));
        // The relinker and the GameBanana profile patch menu files outside this base folder's
        // lock; holding the file keeps a restore from landing in the middle of their patch.
        const AppCodeInstaller::SwfLock swf_lock(swf);
        // Through a temporary file beside the menu file: a crash mid-copy must never leave
        // the game with a truncated menu file.
        common::copy_file_atomic(backup, swf);
        save_installed_schemes(normal_path, common::ordered_json::object());
        common::remove_file_if_exists(
            base.filePath(QStringLiteral("export/") + QLatin1String(PCODE_FILE_NAME)));
        common::remove_file_if_exists(base.filePath(QLatin1String(TEAM_STORE_FILE)));
        common::remove_file_if_exists(
            base.filePath(QStringLiteral("export/") + QLatin1String(TEAM_PCODE_FILE_NAME)));
        log(msg::LOG_RESET_DONE);
        return OpResult::brief(true, msg::reset_done(backup_name));
    } catch (const std::exception &e) {
        return OpResult::brief(false, msg::reset_failed(common::error_text(e)));
    }
}

OpResult reinject_installed(const QString &base_dir, const common::LogFn &log_fn,
                            const std::optional<QString> &ffdec_path,
                            const std::optional<QString> &swf_path,
                            const std::optional<QString> &class_name) {
    const common::LogFn log = internal::operation_log(log_fn);
    try {
        const auto guard = lock_base_dir(base_dir);
        const QString out = internal::write_pcode(base_dir, log, msg::LOG_REBUILDING_SAVED, false);
        log(msg::LOG_INJECTING_SWF);
        try {
            const QString patched = internal::inject(out, log, ffdec_path, swf_path, class_name);
            return OpResult::ok(msg::reinjected(patched), out, true);
        } catch (const common::InjectError &e) {
            // Unlike install, nothing new was saved here, so a failed injection is a failure.
            OpResult result = OpResult::failed(msg::reinject_inject_failed(out, e.message()));
            result.output_path = out;
            return result;
        }
    } catch (const std::exception &e) {
        return OpResult::failed(msg::reinject_failed(common::error_text(e)));
    }
}

} // namespace AppPublic

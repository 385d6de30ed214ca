#include "launcher.h"

#include "app_box.h"
#include "app_paths.h"
#include "engine_loading.h"
#include "fatal_error.h"
#include "main_window.h"
#include "messages.h"
#include "prerequisites.h"
#include "tee_log.h"
#include "window_page_host.h"

#include "common/errors.h"
#include "common/log.h"
#include "common/paths.h"
#include "content/library.h"
#include "content/web_sync.h"
#include "identifier_refresh/update_log.h"
#include "scheme_engine/operations.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QWebEngineProfile>

#include <cstdio>
#include <thread>

namespace AppLauncher {

namespace {

QString with_details(const char *message, const QString &details) {
    return QString::fromUtf8(message) + QStringLiteral("\n\n") + details;
}

// The update log's first line of the run, written through the one writer of update.log.
void write_start_line() {
    const QString path = AppUpdater::LOGFILE();
    QFile probe(path);
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Append)) {
        common::console_log(QString::fromUtf8(msg::LOG_INIT_FAILED).arg(probe.errorString()));
        return;
    }
    probe.close();
    AppUpdater::log(
        QString::fromUtf8(msg::START_LINE)
            .arg(common::is_packaged_run() ? QStringLiteral("True") : QStringLiteral("False"),
                 path));
}

// The web update and the content sync, on a thread of their own that never keeps the
// program open: both may still be downloading when the window closes.
void start_background_tasks(WindowPageHost &host) {
    try {
        std::thread([&host] { AppWebSync::_background_tasks(host); }).detach();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "[!] background tasks: %s\n", e.what());
    }
}

// The second half of start-up, up to the end of the window's life.
int launcher_main(QApplication &app, const EngineCapabilities &capabilities) {
    write_start_line();

    AppPublic::configure_paths(common::get_data_dir());

    try {
        AppWebSync::seed();
    } catch (const std::exception &e) {
        common::console_log(QStringLiteral("[!] web: %1").arg(common::error_text(e)));
    }
    AppLibrary::_seed_bundled_prerenders();
    AppLibrary::_seed_bundled_sprite_types();

    const QString index = resource_path(QStringLiteral("index.html"));
    if (!QFileInfo::exists(index)) {
        common::console_log(QString::fromUtf8(msg::FILE_NOT_FOUND).arg(index));
        return 1;
    }

#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
    AppBox::GuardedApplication::set_callback_guard(true);
    AppBox::_apply_container_webengine_flags();
#endif
    QWebEngineProfile *profile = make_web_profile(&app);
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    allow_page_downloads(profile);
#endif
    {
        MainWindow window(profile, index, capabilities);
#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
        // Saves under the page's suggested name through a save dialog over the window.
        AppBox::install_download_handler(profile, &window);
#endif
        window.showMaximized();
        // The page loads only once the event loop runs, so no load is missed here.
        WindowPageHost &host = window_page_host();
        host.attach(&window);
        QTimer::singleShot(0, &app, [&host] { start_background_tasks(host); });
        app.exec();
        host.detach();
    }
    return 0;
}

} // namespace

std::optional<QString> _toolkit_problem() {
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    return std::nullopt;
#else
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (!platform.isEmpty() || !qEnvironmentVariableIsEmpty("DISPLAY") ||
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return std::nullopt;
    // Without this check QApplication would abort the process with no report at all.
    return QStringLiteral("No hay pantalla disponible (DISPLAY y WAYLAND_DISPLAY vacios).");
#endif
}

EngineCapabilities engine_capabilities() {
    // The engine compiled into this program has team slots and developer mode.
    return EngineCapabilities{true, true};
}

int run(int argc, char **argv) {
    if (common::is_packaged_run())
        _java_runtime_hook();

    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    try {
        if (const auto status = AppBox::_save_box_command(args))
            return *status;
    } catch (const std::exception &e) {
        common::console_log(common::error_text(e));
        return 1;
    }
    if (const auto status = AppBox::relaunch_in_box_if_needed(AppBox::current_program(), args))
        return *status;

    if (const auto problem = _toolkit_problem()) {
        _show_fatal_error(QString::fromUtf8(msg::TITLE_START_ERROR),
                          with_details(msg::TOOLKIT_FAILED, *problem));
        return 1;
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    AppBox::GuardedApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(common::APP_NAME));

    try {
        _load_allinone_module();
    } catch (const std::exception &e) {
        _show_fatal_error(QString::fromUtf8(msg::TITLE_START_ERROR),
                          with_details(msg::ENGINE_FAILED, common::error_text(e)));
        return 1;
    }

    try {
        ensure_prerequisites(_tee_log);
    } catch (...) {
        // Never fatal: whatever needs Java or FFDec says so when it is used.
    }

    const EngineCapabilities capabilities = engine_capabilities();
    try {
        return launcher_main(app, capabilities);
    } catch (const std::exception &e) {
        _show_fatal_error(QString::fromUtf8(msg::TITLE_ERROR),
                          with_details(msg::MAIN_FAILED, common::error_text(e)));
    } catch (const common::Stop &stop) {
        _show_fatal_error(
            QString::fromUtf8(msg::TITLE_ERROR),
            with_details(msg::MAIN_FAILED,
                         QStringLiteral("estado %1 %2").arg(stop.status()).arg(stop.message())));
    }
    return 1;
}

} // namespace AppLauncher

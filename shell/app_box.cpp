/*
 * Decides at start-up whether a Linux run should start itself again inside a distrobox container
 * and, if so, runs it there with the terminal forwarded and returns its exit status. The box comes
 * from the environment, the saved settings or distrobox's own listing. The file also sets web
 * engine flags when a container marker exists, and wraps event delivery so that, once the guard is
 * on, exceptions from callbacks are logged instead of ending the program. Page downloads are
 * routed through a save dialog. The only state shared between calls is the guard flag and the
 * interrupt flag that the SIGINT handler sets.
 */
#include "app_box.h"

#include "tee_log.h"

#include "common/errors.h"
#include "common/log.h"
#include "common/paths.h"
#include "swf_patch/app_config.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

#include <atomic>
#include <csignal>
#include <typeinfo>

#if defined(__GNUG__)
#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#endif

namespace AppBox {

namespace {

constexpr char OPENING[] = "[box] Abriendo '%1' y ejecutando %2 adentro...";
constexpr char CANNOT_OPEN[] = "[box] No pude abrir el box (%1); sigo en el host.";
constexpr char SEVERAL[] = "[box] Hay varios distrobox: %1.";
constexpr char CHOOSE_WITH[] = "[box] Elige uno con:  TESK_BOX=<nombre> %1";
constexpr char OR_SAVE[] = "[box] (o guardalo: %1 %2 <nombre>)";
constexpr char SAVED[] = "[box] Box guardado: %1";
constexpr char UNHANDLED[] = "[!] Excepcion no manejada (ignorada):";
constexpr char DOWNLOAD_FAILED[] = "[!] Fallo al guardar la descarga:";
constexpr char SAVE_TITLE[] = "Guardar archivo";
constexpr char WEBENGINE_FLAGS[] = "QTWEBENGINE_CHROMIUM_FLAGS";
// Applies separately to starting and to finishing the listing, so a hung distrobox can hold
// start-up for up to about a minute before it is killed.
constexpr int LIST_TIMEOUT_MS = 30 * 1000;
// 130 is the usual shell status for a process ended by SIGINT (128 + 2).
constexpr int INTERRUPTED_STATUS = 130;

// Off by default, so events go straight to QApplication::notify until set_callback_guard(true) is
// called.
std::atomic_bool g_guard{false};
// Written only by on_interrupt, which does nothing else because a signal handler may only touch
// such a flag. The wait loop in relaunch_in_box_if_needed polls it.
volatile std::sig_atomic_t g_interrupted = 0;

void on_interrupt(int) {
    g_interrupted = 1;
}

QString text(const char *message) {
    return QString::fromUtf8(message);
}

// The program path as a user would type it in a shell.
QString shell_word(const QString &word) {
    // Words made only of these characters are shown unquoted, e.g. /usr/bin/app stays as it is.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./+=:@%-]+$"));
    if (plain.match(word).hasMatch())
        return word;
    // Otherwise the word is wrapped in single quotes and each embedded quote becomes '\'' (close,
    // escaped quote, reopen), e.g. it's becomes 'it'\''s'.
    QString quoted = word;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString type_name(const std::type_info &type) {
#if defined(__GNUG__)
    int status = 0;
    // __cxa_demangle returns a malloc'd buffer, hence free as the deleter. Any status other than 0
    // falls back to the raw name from type_info.
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    if (status == 0 && name)
        return QString::fromUtf8(name.get());
#endif
    return QString::fromUtf8(type.name());
}

} // namespace

QString current_program() {
#ifdef Q_OS_LINUX
    // /proc/self/exe resolves to the running binary even when it was started through a symlink or
    // a relative path. canonicalFilePath is empty if the link cannot be read, which falls through
    // to Qt's answer.
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (!self.isEmpty())
        return self;
#endif
    // Qt is only asked when an application object exists; otherwise the result is an empty string.
    return QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
}

bool inside_container(const QString &marker) {
    return !qEnvironmentVariableIsEmpty("CONTAINER_ID") || QFileInfo::exists(marker);
}

QStringList list_boxes() {
    const QString distrobox = QStandardPaths::findExecutable(QStringLiteral("distrobox"));
    if (distrobox.isEmpty())
        return {};
    QProcess process;
    process.setProgram(distrobox);
    process.setArguments({QStringLiteral("list"), QStringLiteral("--no-color")});
    // Separate channels keep distrobox's error output out of the text parsed below.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start();
    // A start or finish that runs past the timeout kills the child, waits up to a second for it to
    // end and returns no partial listing.
    if (!process.waitForStarted(LIST_TIMEOUT_MS) || !process.waitForFinished(LIST_TIMEOUT_MS)) {
        process.kill();
        process.waitForFinished(1000);
        return {};
    }
    QStringList boxes;
    const QStringList lines =
        QString::fromLocal8Bit(process.readAllStandardOutput()).split(QLatin1Char('\n'));
    // Rows are split on '|' and the second cell is taken as the name, e.g. "abc | acid | Up | img"
    // gives "acid". Lines with fewer than two cells are skipped, as is the header row, whose cell
    // reads NAME in any case.
    for (const QString &line : lines) {
        const QStringList parts = line.split(QLatin1Char('|'));
        if (parts.size() < 2)
            continue;
        const QString name = parts[1].trimmed();
        if (name.isEmpty() || name.toUpper() == QLatin1String("NAME"))
            continue;
        boxes << name;
    }
    return boxes;
}

std::optional<QString> pick_box(const QString &program) {
    // An explicit TESK_BOX wins over everything and is trimmed. A value of only spaces therefore
    // yields an empty name, which relaunch_in_box_if_needed treats as no box.
    if (qEnvironmentVariableIsSet(ENV_BOX) && !qEnvironmentVariableIsEmpty(ENV_BOX))
        return qEnvironmentVariable(ENV_BOX).trimmed();
    try {
        // A saved name is returned as stored, without checking that the box still exists.
        if (const auto saved = AppConfig::get_box_name())
            return saved;
    } catch (...) {
        // Unreadable settings choose nothing; the listing below still may.
    }
    const QStringList boxes = list_boxes();
    // DEFAULT_BOX is preferred when several boxes exist; with exactly one box, that box is used
    // whatever its name.
    if (boxes.contains(QLatin1String(DEFAULT_BOX)))
        return QString::fromLatin1(DEFAULT_BOX);
    if (boxes.size() == 1)
        return boxes.first();
    // With several boxes and no choice made, the list and both ways to choose are printed. The
    // program path is shell-quoted so it can be pasted.
    if (boxes.size() > 1) {
        common::console_log(text(SEVERAL).arg(boxes.join(QStringLiteral(", "))));
        common::console_log(text(CHOOSE_WITH).arg(shell_word(program)));
        common::console_log(text(OR_SAVE).arg(shell_word(program), text(SAVE_BOX_OPTION)));
    }
    return std::nullopt;
}

std::optional<int> _save_box_command(const QStringList &args) {
    // Needs exactly two arguments with the option first, e.g. `--save-box acid` saves acid and
    // returns 0. `--save-box` alone or with extra words returns nothing, so normal start-up
    // continues.
    if (args.size() != 2 || args[0] != QLatin1String(SAVE_BOX_OPTION))
        return std::nullopt;
    AppConfig::set_box_name(args[1]);
    common::console_log(text(SAVED).arg(args[1].trimmed()));
    return 0;
}

std::optional<int> relaunch_in_box_if_needed(const QString &program, const QStringList &args) {
#ifndef Q_OS_LINUX
    Q_UNUSED(program);
    Q_UNUSED(args);
    return std::nullopt;
#else
    // A packaged run, a non-empty TESK_NO_BOX or already being inside a container all keep
    // start-up on the host.
    if (common::is_packaged_run())
        return std::nullopt;
    if (!qEnvironmentVariableIsEmpty(ENV_SKIP) || inside_container())
        return std::nullopt;
    const QString distrobox = QStandardPaths::findExecutable(QStringLiteral("distrobox"));
    if (distrobox.isEmpty())
        return std::nullopt;
    const auto box = pick_box(program);
    // An empty name, e.g. TESK_BOX set to spaces, counts as no box.
    if (!box || box->isEmpty())
        return std::nullopt;

    common::console_log(text(OPENING).arg(*box, QFileInfo(program).fileName()));
    QProcess process;
    process.setProgram(distrobox);
    // `--` ends distrobox's own options, so the program's arguments pass through as given, e.g.
    // `distrobox enter acid -- /path/app --flag`.
    process.setArguments(QStringList{QStringLiteral("enter"), *box, QStringLiteral("--"), program} +
                         args);
    // Output and the user's typing go straight through this terminal; nothing is read back here.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);

    // Ctrl+C reaches the box too; this process only has to stop waiting and report it.
    g_interrupted = 0;
    // The previous SIGINT action is kept so that every exit path below restores it, including a
    // failed start.
    struct sigaction interrupt = {}, previous = {};
    interrupt.sa_handler = on_interrupt;
    sigemptyset(&interrupt.sa_mask);
    sigaction(SIGINT, &interrupt, &previous);
    process.start();
    // -1 waits without a time limit. A failed start restores the old handler and returns nothing,
    // so the program continues on the host.
    if (!process.waitForStarted(-1)) {
        sigaction(SIGINT, &previous, nullptr);
        common::console_log(text(CANNOT_OPEN).arg(process.errorString()));
        return std::nullopt;
    }
    // Waiting in 100 ms slices lets the loop check the interrupt flag between waits.
    while (!process.waitForFinished(100)) {
        if (g_interrupted) {
            // After an interrupt the child is asked to end and given 3 s, then killed and waited
            // for with no limit, so it has ended before this function returns.
            process.terminate();
            if (!process.waitForFinished(3000)) {
                process.kill();
                process.waitForFinished(-1);
            }
            break;
        }
    }
    sigaction(SIGINT, &previous, nullptr);
    // An interrupt reports 130 even if the child then exited with a code of its own.
    if (g_interrupted)
        return INTERRUPTED_STATUS;
    // distrobox itself dying has no status of its own; it still is a failure.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : 1;
#endif
}

void _apply_container_webengine_flags(const QString &marker) {
    // This only takes effect if it runs before the web engine is initialised, because the engine
    // reads the variable then.
    if (!QFileInfo::exists(marker) || qEnvironmentVariableIsSet(WEBENGINE_FLAGS))
        return;
    qputenv(WEBENGINE_FLAGS, "--no-sandbox --disable-gpu");
}

void GuardedApplication::set_callback_guard(bool on) {
    g_guard = on;
}

bool GuardedApplication::notify(QObject *receiver, QEvent *event) {
    // With the guard off, delivery is not wrapped and an exception escapes as usual.
    if (!g_guard)
        return QApplication::notify(receiver, event);
    QString error;
    try {
        // The try covers the whole delivery, so an exception from any handler run for this event
        // is caught here.
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        error = type_name(typeid(e)) + QStringLiteral(": ") + common::error_text(e);
    } catch (const common::Stop &stop) {
        // Both the status and the message of Stop are kept in the logged line.
        error = QStringLiteral("common::Stop: estado %1 %2").arg(stop.status()).arg(stop.message());
    } catch (...) {
        error = QStringLiteral("error desconocido");
    }
    // No trace survives a C++ exception; where it was delivered is the next best thing.
    const QString where =
        QStringLiteral("  en %1 (evento %2)")
            .arg(receiver ? QString::fromLatin1(receiver->metaObject()->className())
                          : QStringLiteral("?"))
            .arg(event ? int(event->type()) : -1);
    AppLauncher::_tee_log(text(UNHANDLED) + QLatin1Char('\n') + error + QLatin1Char('\n') + where);
    // false reports the event as unhandled; the event loop keeps running.
    return false;
}

QString _download_file_name(const QString &suggested, const QUrl &url) {
    QString name = suggested;
    if (name.isEmpty())
        name = url.path().section(QLatin1Char('/'), -1);
    if (name.isEmpty())
        name = QStringLiteral("download");
    // Each run of forbidden characters collapses into one underscore, e.g. report<>:1.txt becomes
    // report_1.txt.
    static const QRegularExpression unsafe(QStringLiteral("[\\\\/:*?\"<>|]+"));
    return name.replace(unsafe, QStringLiteral("_"));
}

QString _download_start_folder() {
    const QString home = common::home_dir();
    const QString downloads = QDir(home).filePath(QStringLiteral("Downloads"));
    return QFileInfo(downloads).isDir() ? downloads : home;
}

void _handle_download(const PageDownload &download, const SaveDialog &dialog) {
    try {
        QString suggested;
        // The suggestion is read in its own try, so an exception there does not cancel the
        // download.
        try {
            suggested = download.suggested_name();
        } catch (const std::exception &) {
            // An unreadable suggestion falls back to the URL, like an empty one.
        }
        const QString name = _download_file_name(suggested, download.url());
        const QString chosen = dialog(QDir(_download_start_folder()).filePath(name));
        // An empty answer cancels the download rather than leaving it pending.
        if (chosen.isEmpty()) {
            download.cancel();
            return;
        }
        const QFileInfo target(chosen);
        // The request takes folder and name separately, so the chosen path is split. Accept comes
        // only after the target is set.
        download.set_target(target.absolutePath(), target.fileName());
        download.accept();
    } catch (const std::exception &e) {
        AppLauncher::_tee_log(text(DOWNLOAD_FAILED) + QLatin1Char('\n') + type_name(typeid(e)) +
                              QStringLiteral(": ") + common::error_text(e));
        // Cancelling may itself throw; that is swallowed, because this function never throws.
        try {
            download.cancel();
        } catch (...) {
        }
    }
}

void install_download_handler(QWebEngineProfile *profile, QWidget *view) {
    QObject::connect(profile, &QWebEngineProfile::downloadRequested, view,
                     [view](QWebEngineDownloadRequest *request) {
                         // The request is wrapped in plain callables for _handle_download. Each
                         // one captures the raw request pointer and is used only during this call.
                         const PageDownload download{
                             [request] { return request->suggestedFileName(); },
                             [request] { return request->url(); },
                             [request](const QString &folder, const QString &file_name) {
                                 request->setDownloadDirectory(folder);
                                 request->setDownloadFileName(file_name);
                             },
                             [request] { request->accept(); },
                             [request] { request->cancel(); },
                         };
                         _handle_download(download, [view](const QString &proposed) {
                             // The call blocks until the user answers; an empty filter string
                             // means no file type filter.
                             return QFileDialog::getSaveFileName(view, text(SAVE_TITLE), proposed,
                                                                 QString());
                         });
                     });
}

} // namespace AppBox

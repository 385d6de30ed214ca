/*
 * Reports an error that ends the program through a chain of fallbacks, each tried only when the
 * previous one could not show it. The message is first appended to the launcher error log, and the
 * log's path is added to the shown text when that write succeeded. Then comes a native box on
 * Windows, or kdialog and then zenity elsewhere, then a Qt message box, and finally the console.
 * Each step catches its own failures.
 */
#include "fatal_error.h"

#include "app_paths.h"
#include "messages.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>

#include <cstdio>
#include <iostream>
#include <string>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace AppLauncher {

namespace {

// True only once the program was found and started. It then blocks until the dialog process exits.
bool show_with_program(const QString &program, const QStringList &args) {
    const QString found = QStandardPaths::findExecutable(program);
    if (found.isEmpty())
        return false;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(found, args);
    if (!process.waitForStarted())
        return false;
    // The dialog stays up until the user closes it; its exit status says nothing we need.
    process.waitForFinished(-1);
    return true;
}

bool display_available() {
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    return true;
#else
    // Without a display QApplication aborts the process instead of failing.
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#endif
}

bool show_with_qt(const QString &title, const QString &text) {
    try {
        // An existing QApplication is reused; the hidden widget only parents the modal box.
        if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
            QWidget hidden;
            QMessageBox::critical(&hidden, title, text);
            return true;
        }
        // A non-widget application already running, or no display, rules out building a
        // QApplication here.
        if (QCoreApplication::instance() || !display_available())
            return false;
        // Static because QApplication keeps references to argc and argv for its whole life.
        static int argc = 1;
        static char name[] = "ravozovification";
        static char *argv[] = {name, nullptr};
        QApplication app(argc, argv);
        QWidget hidden;
        QMessageBox::critical(&hidden, title, text);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

QString _append_launcher_error_log(const QString &message) {
    try {
        const QString path = launcher_error_log_path();
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            return {};
        // Each entry is a newline, 70 '=' characters, another newline and the message.
        const QByteArray entry =
            "\n" + QByteArray(70, '=') + "\n" + message.toUtf8(); // earlier reports stay
        // A short write counts as failure, so the user is never pointed at an incomplete log.
        if (file.write(entry) != entry.size())
            return {};
        return path;
    } catch (...) {
        return {};
    }
}

void _show_fatal_error(const QString &title, const QString &message) {
    QString text = message;
    const QString log_path = _append_launcher_error_log(message);
    if (!log_path.isEmpty())
        text += QStringLiteral("\n\n") + QString::fromUtf8(msg::SAVED_IN).arg(log_path);

    bool shown = false;
#ifdef Q_OS_WIN
    // A nonzero return means the box was shown; zero falls through to the Qt box.
    shown = MessageBoxW(nullptr, reinterpret_cast<LPCWSTR>(text.utf16()),
                        reinterpret_cast<LPCWSTR>(title.utf16()), 0x10) != 0;
#else
    try {
        // zenity is tried only when kdialog is missing or does not start. --no-markup keeps the
        // message from being parsed as markup.
        shown = show_with_program(QStringLiteral("kdialog"), {QStringLiteral("--title"), title,
                                                              QStringLiteral("--error"), text}) ||
                show_with_program(QStringLiteral("zenity"),
                                  {QStringLiteral("--error"), QStringLiteral("--title"), title,
                                   QStringLiteral("--no-markup"), QStringLiteral("--text"), text});
    } catch (...) {
        shown = false;
    }
#endif
    if (!shown)
        shown = show_with_qt(title, text);
    if (shown)
        return;
    try {
        // Last resort: prints the text and waits for Enter, so a console window stays open long
        // enough to read it.
        std::fputs(text.toUtf8().constData(), stdout);
        std::fputs("\n\n", stdout);
        std::fputs(msg::PRESS_ENTER, stdout);
        std::fflush(stdout);
        std::string line;
        std::getline(std::cin, line); // no console: the read fails at once
    } catch (...) {
    }
}

} // namespace AppLauncher

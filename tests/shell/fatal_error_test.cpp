/*
 * Tests the fatal-error reporter. Each report is appended to launcher_error.log in the program
 * folder and shown through an external dialog program. The fixture makes a temporary bin folder
 * the whole PATH and clears DISPLAY and WAYLAND_DISPLAY. It then installs shell scripts named
 * kdialog or zenity that save their arguments, so each dialog's exact command line can be checked.
 */
#include "test_env.h"

#include "common/paths.h"
#include "shell/fatal_error.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using testing_support::read_all;
using testing_support::ScopedEnv;
using testing_support::TempHome;
using testing_support::write_all;

namespace {

// Dialog programs that record their arguments (NUL-separated) instead of showing anything.
class FatalReport : public ::testing::Test {
protected:
    // home is declared before the ScopedEnv members, so home.path can be used in their
    // initialisers. The exe folder is created, which keeps the log writable by default.
    FatalReport()
        : m_path("PATH", home.path(QStringLiteral("bin")))
        , m_display("DISPLAY", QString())
        , m_wayland("WAYLAND_DISPLAY", QString()) {
        common::set_program_dir(home.path(QStringLiteral("exe")));
        QDir().mkpath(home.path(QStringLiteral("exe")));
    }
    ~FatalReport() override { common::set_program_dir(QStringLiteral(RZ_BIN_DIR)); }

    // Owner read, write and execute permission lets the script be found and run through PATH.
    void fake_dialog(const QString &name, const QByteArray &script) {
        const QString path = home.path(QStringLiteral("bin/") + name);
        write_all(path, script);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // printf '%s\0' writes each argument followed by a NUL into <home>/<name>.args. The file is
    // overwritten on every run, so only the last dialog shown is recorded.
    void recording_dialog(const QString &name) {
        fake_dialog(name, "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"" +
                              home.path(name + QStringLiteral(".args")).toUtf8() + "\"\n");
    }
    QStringList recorded(const QString &name) {
        QStringList args;
        for (const QByteArray &arg :
             read_all(home.path(name + QStringLiteral(".args"))).split('\0'))
            args << QString::fromUtf8(arg);
        // Splitting on NUL leaves an empty element after the final terminator, which is dropped
        // here.
        args.removeLast(); // after the last NUL
        return args;
    }
    QString log_path() const { return home.path(QStringLiteral("exe/launcher_error.log")); }

    TempHome home;

private:
    ScopedEnv m_path;
    ScopedEnv m_display;
    ScopedEnv m_wayland;
};

} // namespace

TEST_F(FatalReport, LogsEachReportAndShowsItWithKdialog) {
    recording_dialog(QStringLiteral("kdialog"));
    const QString title = QString::fromUtf8("Tesk Modification — Error al iniciar");

    AppLauncher::_show_fatal_error(title, QString::fromUtf8("primero ñ\n\ndetalle"));
    AppLauncher::_show_fatal_error(title, QStringLiteral("segundo"));

    // Every report in the log is preceded by a newline, 70 '=' characters and a newline, and the
    // text is stored as UTF-8. The dialog receives only the latest report, with the "(Guardado en:
    // <log>)" suffix.
    const QByteArray separator = "\n" + QByteArray(70, '=') + "\n";
    EXPECT_EQ(read_all(log_path()), separator + QString::fromUtf8("primero ñ\n\ndetalle").toUtf8() +
                                        separator + "segundo");
    EXPECT_EQ(recorded(QStringLiteral("kdialog")),
              QStringList({QStringLiteral("--title"), title, QStringLiteral("--error"),
                           QStringLiteral("segundo\n\n(Guardado en: %1)").arg(log_path())}));
}

TEST_F(FatalReport, FallsBackToZenityWhenKdialogCannotStart) {
    // A script whose interpreter does not exist cannot be started, so the reporter moves on to
    // zenity. zenity gets --no-markup, so the angle brackets are shown literally.
    fake_dialog(QStringLiteral("kdialog"), "#!/nonexistent/interpreter\n");
    recording_dialog(QStringLiteral("zenity"));

    AppLauncher::_show_fatal_error(QStringLiteral("T"), QStringLiteral("<b>no markup</b>"));

    EXPECT_EQ(
        recorded(QStringLiteral("zenity")),
        QStringList({QStringLiteral("--error"), QStringLiteral("--title"), QStringLiteral("T"),
                     QStringLiteral("--no-markup"), QStringLiteral("--text"),
                     QStringLiteral("<b>no markup</b>\n\n(Guardado en: %1)").arg(log_path())}));
}

TEST_F(FatalReport, UnwritableLogLeavesTheSuffixOut) {
    recording_dialog(QStringLiteral("kdialog"));
    // The program folder does not exist, so the log cannot be written, and the dialog gets the
    // bare message without the saved-at suffix.
    common::set_program_dir(home.path(QStringLiteral("missing/folder")));

    AppLauncher::_show_fatal_error(QStringLiteral("T"), QStringLiteral("sin log"));

    EXPECT_EQ(recorded(QStringLiteral("kdialog")).last(), QStringLiteral("sin log"));
}

/*
 * Runs the built AppCodeInstaller program as a child process, with HOME and XDG_DATA_HOME pointing
 * into a TempHome, and checks its exit status and output. Help and a successful injection end with
 * 0. Malformed command lines end with 2 and print usage on the error output. Failures end with 1,
 * including a launcher the system refuses to start, which is reported only on the error output.
 * The injection cases use the ffdec_double menu file and launcher.
 */
#include "fake_swf.h"
#include "test_env.h"

#include <QProcess>

#include <gtest/gtest.h>

using testing_support::TempHome;
using testing_support::write_all;

namespace {

// status stays -1 when the child does not exit normally, so a crash can never look like the 0, 1
// or 2 the tests expect.
struct CommandRun {
    int status = -1;
    QString out, err;
};

// The child's environment copies this process's and sets the two home variables explicitly to the
// TempHome paths.
CommandRun run_command(const TempHome &home, const QStringList &args) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.home());
    env.insert("XDG_DATA_HOME", home.path(".local/share"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(RZ_BIN_DIR "/AppCodeInstaller"), args);
    // Waits at most 60 seconds per run. A timeout only records a failure, and the function still
    // returns whatever status and output are available.
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

} // namespace

TEST(AppCodeInstallerCommand, HelpListsTheOptionsAndEndsWell) {
    TempHome home;
    // All three help flags must print the same option texts and end with status 0.
    for (const char *flag : {"-h", "--help", "--help-all"}) {
        const CommandRun run = run_command(home, {flag});
        EXPECT_EQ(run.status, 0);
        for (const char *text :
             {"Inyecta MultiColorSwap.pcode o TeamColorSwap.pcode en el SWF", "--ffdec", "--swf",
              "Ruta al SWF de entrada", "--mode", "--pcode", "--class-name"})
            EXPECT_TRUE(run.out.contains(QString::fromUtf8(text))) << text;
        // Long help texts wrap; compare them without the line breaks.
        const QString flat = run.out.simplified();
        // These longer texts are matched against the simplified output, where each run of
        // whitespace, including wrapped line breaks, became one blank.
        for (const char *text :
             {"Ruta a ffdec.bat / ffdec.sh / ffdec-cli.exe / ffdec.jar",
              "Clase objetivo (sobreescribe el default del --mode elegido)",
              "\"multicolor\" (default) inyecta MultiColorSwap.pcode en CLASS_NAME; \"team\" "
              "inyecta TeamColorSwap.pcode en TEAM_CLASS_NAME.",
              "Ruta al archivo .pcode de reemplazo (sobreescribe el default del --mode elegido)"})
            EXPECT_TRUE(flat.contains(QString::fromUtf8(text))) << text << "\n"
                                                                << flat.toStdString();
    }
}

TEST(AppCodeInstallerCommand, MalformedCommandLinesEndWithStatusTwoAndUsage) {
    TempHome home;
    // Each line fails differently: an unknown option, an option missing its value, a --mode value
    // that is not accepted, an option with no value at the end, and a stray positional argument.
    const QStringList cases[] = {
        {"--bogus"}, {"--mode"}, {"--mode", "rainbow"}, {"--swf"}, {"extra"}};
    for (const QStringList &args : cases) {
        const CommandRun run = run_command(home, args);
        EXPECT_EQ(run.status, 2) << args.join(' ').toStdString();
        // Usage goes to the error output; an option name it must list shows that it was printed.
        EXPECT_TRUE(run.err.contains("--class-name")) << run.err.toStdString();
    }
}

TEST(AppCodeInstallerCommand, InjectsAndReportsFailuresWithStatusOne) {
    TempHome home;
    const QString swf = home.path("game/UI_MainMenu.swf");
    ASSERT_TRUE(ffdec_double::menu_swf().save(swf));
    const QString pcode = home.path("p/Team.pcode");
    write_all(pcode, "method\ncode\nreturnvoid\nend ; code\nend ; method\n");
    const QString ffdec = ffdec_double::double_path();

    // An empty --class-name still ends with status 0, and the single replacement must come from
    // the given pcode file.
    CommandRun run = run_command(home, {"--ffdec", ffdec, "--swf", swf, "--mode", "team", "--pcode",
                                        pcode, "--class-name", ""});
    EXPECT_EQ(run.status, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("[OK] SWF parcheado (team colors) guardado en: " + swf));
    const auto patched = ffdec_double::FakeSwf::load(swf);
    ASSERT_TRUE(patched);
    ASSERT_EQ(patched->replaced.size(), 1u);
    EXPECT_EQ(patched->replaced[0].file, pcode);

    // The team default P-code is the program folder's export/TeamColorSwap.pcode.
    run = run_command(home, {"--ffdec", ffdec, "--swf", swf, "--mode", "team", "--pcode", ""});
    // An empty --pcode falls back to the mode's default file. That file is not in the build
    // folder, so the run ends with status 1 and names the path it looked for.
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.contains("[!] No se encontró el pcode a inyectar: " RZ_BIN_DIR
                                 "/export/TeamColorSwap.pcode"))
        << run.out.toStdString();

    // An empty --swf asks for the search, which finds nothing in this home.
    run = run_command(home, {"--ffdec", ffdec, "--swf", "", "--pcode", pcode});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.contains("[!] No pude encontrar UI_MainMenu.swf automaticamente"));

    // A class name that is absent from the fake menu file leads to the message that its exported
    // script was not found.
    run = run_command(home,
                      {"--ffdec", ffdec, "--swf", swf, "--pcode", pcode, "--class-name", "Gone"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.contains("[!] No se encontró el .as exportado para la clase Gone"));

    // A launcher the system refuses to start is an unexpected failure: its description goes
    // to the error output, the status is still 1, and the menu file is left as it was.
    const QByteArray before = testing_support::read_all(swf);
    // A text file at the launcher path with no execute permission and no .sh or .jar name, so it
    // is started as it is and the system refuses it.
    const QString dead = home.path("FFDec/ffdec");
    write_all(dead, "not a program");
    run = run_command(home, {"--ffdec", dead, "--swf", swf, "--pcode", pcode});
    EXPECT_EQ(run.status, 1);
    // A start failure prints no '[!] ' line on standard output; it is reported only on the error
    // output.
    EXPECT_FALSE(run.out.contains("[!] "));
    EXPECT_TRUE(run.err.contains(dead)) << run.err.toStdString();
    EXPECT_EQ(testing_support::read_all(swf), before);
}

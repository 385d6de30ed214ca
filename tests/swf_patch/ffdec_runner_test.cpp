/*
 * Tests the launcher helpers in AppCodeInstaller. They cover how a launcher path becomes a command
 * line, when the child environment gets a UTF-8 locale, and how run_ffdec passes arguments,
 * captures output and echoes it to the console. They also cover how _find_ffdec picks an explicit
 * path, a PATH entry or the first existing file from a fixed list of candidates. Launchers are
 * small shell scripts written into a TempHome, with or without the execute bit, and PATH and the
 * locale variables are swapped per case with ScopedEnv.
 */
#include "swf_patch/ffdec_runner.h"

#include "common/errors.h"
#include "test_env.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace AppCodeInstaller;
using testing_support::ScopedEnv;
using testing_support::TempHome;
using testing_support::write_all;

namespace {

// The owner can always read and write the script; owner execute is added only on request. That bit
// decides whether the script is run directly or through bash.
void write_script(const QString &path, const QByteArray &body, bool executable) {
    write_all(path, "#!/bin/sh\n" + body);
    QFile::Permissions perms = QFile::ReadOwner | QFile::WriteOwner;
    if (executable)
        perms |= QFile::ExeOwner;
    QFile::setPermissions(path, perms);
}

} // namespace

TEST(FfdecCommand, LauncherDecidesHowItIsStarted) {
    TempHome home;
    const QString plain_sh = home.path("plain/ffdec.sh");
    const QString exec_sh = home.path("exec/ffdec.sh");
    write_script(plain_sh, "", false);
    write_script(exec_sh, "", true);

    struct Case {
        QString launcher;
        QStringList expected;
    } cases[] = {
        {"/opt/FFDec/FFDEC.JAR", {"java", "-jar", "/opt/FFDec/FFDEC.JAR", "-x"}},
        {plain_sh, {"bash", plain_sh, "-x"}},
        {exec_sh, {exec_sh, "-x"}},
        {"/usr/bin/ffdec", {"/usr/bin/ffdec", "-x"}},
        {"C:/FFDec/ffdec.bat", {"C:/FFDec/ffdec.bat", "-x"}},
    };
    // Worked cases: a .JAR name in capitals still runs through java -jar. A .sh without execute
    // permission runs through bash, and with it runs directly. A name with no extension, or a
    // .bat, runs as given. The extra argument always follows.
    for (const Case &c : cases)
        EXPECT_EQ(_ffdec_command(c.launcher, {"-x"}), c.expected) << c.launcher.toStdString();
}

TEST(FfdecCommand, ChildGetsUtf8LocaleOnlyWhenInheritedOneIsNot) {
    struct Case {
        std::vector<std::pair<QString, QString>> env;
        QString expected_lc_all; // empty: LC_ALL stays unset
    } cases[] = {
        {{}, "C.UTF-8"},
        {{{"LANG", "C"}}, "C.UTF-8"},
        {{{"LANG", "de_DE.utf8"}}, ""},
        {{{"LC_CTYPE", "es_AR.UTF-8"}, {"LANG", "C"}}, ""},
        {{{"LC_ALL", "en_US.UTF-8"}}, "en_US.UTF-8"},
        {{{"LC_ALL", "POSIX"}, {"LANG", "en_US.UTF-8"}}, "C.UTF-8"},
    };
    // The cases show the rule. A UTF-8 LC_ALL is kept. A non-UTF-8 LC_ALL, such as POSIX, is
    // replaced by C.UTF-8 even when LANG is UTF-8. With no LC_ALL, a UTF-8 LC_CTYPE or LANG
    // ("utf8" without the hyphen also counts) leaves LC_ALL unset, and C.UTF-8 is set otherwise.
    // LC_CTYPE outranks a C LANG.
    for (const Case &c : cases) {
        QProcessEnvironment inherited;
        // PATH is present in every case, so the comparison below shows that ordinary variables
        // pass through untouched.
        inherited.insert("PATH", "/usr/bin");
        for (const auto &[k, v] : c.env)
            inherited.insert(k, v);
        const QProcessEnvironment env = _ffdec_environment(inherited);
        EXPECT_EQ(env.value("LC_ALL"), c.expected_lc_all)
            << inherited.toStringList().join(' ').toStdString();
        // Nothing else changes.
        QProcessEnvironment rest = env;
        rest.remove("LC_ALL");
        // LC_ALL is removed from both copies, so the equality covers only the other variables.
        inherited.remove("LC_ALL");
        EXPECT_EQ(rest, inherited);
    }
}

TEST(RunFfdec, PassesArgumentsUnquotedEchoesQuotedAndNormalisesLineBreaks) {
    TempHome home;
    // Not executable: must be run through bash.
    const QString launcher = home.path("tools/ffdec.sh");
    // The script prints each argument in brackets with CRLF endings, then the LC_ALL it received,
    // writes only whitespace to standard error and exits with 3.
    write_script(launcher,
                 "for a in \"$@\"; do printf '[%s]\\r\\n' \"$a\"; done\n"
                 "printf 'LC_ALL=%s\\n' \"$LC_ALL\"\n"
                 "printf '  \\n\\t' >&2\n"
                 "exit 3\n",
                 false);
    // Both LANG and LC_ALL are C, so the child must be given C.UTF-8, as the last output line
    // shows.
    ScopedEnv lang("LANG", "C");
    ScopedEnv lc_all("LC_ALL", "C");

    testing::internal::CaptureStdout();
    // The second argument holds a blank and must arrive as one intact argument.
    const FfdecResult result =
        run_ffdec(launcher, {"-export", "/tmp/Mis Juegos/UI_MainMenu.swf", "§_-9Zz§"});
    const std::string console = testing::internal::GetCapturedStdout();

    EXPECT_EQ(result.exit_code, 3);
    // The script's CRLF endings come back as plain line breaks.
    EXPECT_EQ(result.out, QStringLiteral("[-export]\n[/tmp/Mis Juegos/UI_MainMenu.swf]\n[§_-9Zz§]\n"
                                         "LC_ALL=C.UTF-8\n"));
    EXPECT_EQ(result.err, "  \n\t"); // kept untrimmed ...
    // Worked echo: the script lacks the execute bit, so the command starts with bash. Only the
    // argument containing a blank is quoted, and the others appear as passed. The trimmed standard
    // output follows, and the whitespace-only error output is not printed.
    const QString expected_console = "[*] Ejecutando: bash " + launcher +
                                     " -export \"/tmp/Mis Juegos/UI_MainMenu.swf\" §_-9Zz§\n" +
                                     result.out.trimmed() + "\n";
    EXPECT_EQ(QString::fromStdString(console), expected_console); // ... but not echoed
}

// A launcher path that does not exist must raise ProcessStartError and not common::InjectError, so
// callers can tell a start failure from a patching failure.
TEST(RunFfdec, LauncherThatCannotStartIsNotAnInjectError) {
    TempHome home;
    try {
        run_ffdec(home.path("nowhere/ffdec"), {"-help"});
        FAIL() << "expected a start failure";
    } catch (const common::InjectError &) {
        FAIL() << "a start failure must not read as a patching failure";
    } catch (const ProcessStartError &) {
    }
}

TEST(FindFfdec, ExplicitPathWinsOrFailsWithoutSearching) {
    TempHome home;
    const QString on_path = home.path("bin/ffdec");
    write_script(on_path, "", true);
    ScopedEnv path("PATH", home.path("bin"));

    const QString given = home.path("FFDec/ffdec.jar");
    write_all(given, "jar");
    // An existing explicit path is returned as given, even though a launcher is also on PATH.
    EXPECT_EQ(_find_ffdec(given, {}), given);
    EXPECT_EQ(_find_ffdec(QString(), {}), on_path); // empty means "search"

    const QString missing = home.path("FFDec/missing.jar");
    // A missing explicit path fails at once with its own message instead of falling back to the
    // search.
    try {
        _find_ffdec(missing, {});
        FAIL();
    } catch (const common::InjectError &e) {
        EXPECT_EQ(e.message(), "No se encontró FFDec en la ruta indicada: " + missing);
    }
}

TEST(FindFfdec, SearchesPathByNameOrderThenCandidates) {
    TempHome home;
    const QString bin = home.path("bin");
    write_script(bin + "/ffdec.sh", "", true);
    write_script(bin + "/ffdec", "", false); // not executable: skipped
    ScopedEnv path("PATH", bin);
    // Only bin/ffdec.sh qualifies, because bin/ffdec lacks the execute bit.
    EXPECT_EQ(_find_ffdec(std::nullopt, {}), bin + "/ffdec.sh");

    write_script(home.path("bin2/ffdec"), "", true);
    ScopedEnv path2("PATH", home.path("bin2") + ":" + bin);
    EXPECT_EQ(_find_ffdec(std::nullopt, {}), home.path("bin2/ffdec")); // "ffdec" before "ffdec.sh"

    // PATH now names a folder that does not exist, so only the candidate list can match.
    ScopedEnv empty_path("PATH", home.path("empty"));
    // The list is built before any candidate file exists, so building it does not depend on what
    // is on disk.
    const QStringList candidates = _build_ffdec_candidates();
    write_all(home.path(".local/share/ffdec/ffdec.sh"), "");
    write_all(home.path("ffdec/ffdec.sh"), "");
    // Both files exist; the home's ffdec folder comes before .local/share/ffdec in the candidate
    // order, so it wins.
    EXPECT_EQ(_find_ffdec(std::nullopt, candidates), home.path("ffdec/ffdec.sh"));

    const QString provisioned = home.data_root() + "/prerequisites/ffdec/ffdec.sh";
    write_all(provisioned, "");
    // The copy under the data root's prerequisites folder comes earlier in the list still, so it
    // now wins.
    EXPECT_EQ(_find_ffdec(std::nullopt, candidates), provisioned);
}

TEST(FindFfdec, CandidatesInFixedOrder) {
    TempHome home;
    const QString script_dir = RZ_BIN_DIR;
    // The fixed order is three folders beside the program, then the data root's prerequisites,
    // then two places in the home, then system paths.
    const QStringList expected = {
        script_dir + "/ffdec/ffdec.sh",
        script_dir + "/tools/ffdec/ffdec.sh",
        script_dir + "/prerequisites/ffdec/ffdec.sh",
        home.data_root() + "/prerequisites/ffdec/ffdec.sh",
        home.home() + "/ffdec/ffdec.sh",
        home.home() + "/.local/share/ffdec/ffdec.sh",
        "/opt/ffdec/ffdec.sh",
        "/usr/share/ffdec/ffdec.sh",
        "/usr/local/bin/ffdec",
        "/usr/bin/ffdec",
    };
    EXPECT_EQ(_build_ffdec_candidates(), expected);
}

TEST(FindFfdec, NothingFoundGivesTheInstallHint) {
    TempHome home;
    ScopedEnv path("PATH", home.path("empty"));
    try {
        // Neither candidate exists and PATH holds no launcher, so the error carries the hint to
        // install the tool or pass its path.
        _find_ffdec(std::nullopt, {home.path("a/ffdec.sh"), home.path("b/ffdec")});
        FAIL();
    } catch (const common::InjectError &e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("No pude encontrar FFDec automáticamente (en Linux se busca "
                                 "ffdec.sh / ffdec en el PATH, en la carpeta prerequisites y en "
                                 "~/ffdec). Instálalo o pasa la ruta manualmente (ffdec_path)."));
    }
}

// The engine's operations end to end against the FFDec double: the stores, the P-code file,
// the menu file the double patches and its backup, with FFDec and the game found the way the
// page leaves them to be found (empty paths) or given explicitly.

#include "engine_fixtures.h"

#include "scheme_engine/engine.h"
#include "swf_patch/ffdec_runner.h"
#include "swf_patch/injector.h"

#include "fake_swf.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <map>

using namespace AppPublic;
using common::OpResult;
using engine_testing::EngineTest;
using ffdec_double::FakeSwf;
using testing_support::read_all;
using testing_support::write_all;

namespace {

// The body index that menu_swf() receives. constructor_body() reads the same index back under
// AppCodeInstaller::CLASS_NAME, so both uses must stay equal.
constexpr int kConstructorBody = 5; // where menu_swf() puts the constructor

// The failure text expected when a menu file with replace_no_output set is patched. It appears
// inside every warning and failure message of the failing-run tests.
const QString kNoOutput =
    QStringLiteral("FFDec no generó el archivo de salida. Revisa el log de arriba.");

QString red_scheme() {
    return engine_testing::scheme_xml({{"Hair_Swap", 0xFF0000}, {"Cloth_Swap", 0x00FF00}});
}

QString blue_scheme() {
    return engine_testing::scheme_xml({{"Hair_Swap", 0x0000FF}});
}

// The map OpResult::to_variant() must equal when a result carries an output path and an injection
// flag. brief covers results that carry only success and message.
QVariantMap full(bool success, const QString &message, const QVariant &output_path, bool injected) {
    return {{"success", success},
            {"message", message},
            {"output_path", output_path},
            {"injected", injected}};
}

QVariantMap brief(bool success, const QString &message) {
    return {{"success", success}, {"message", message}};
}

// Every file below a folder with its bytes, to show that an operation changed nothing.
std::map<QString, QByteArray> snapshot(const QString &folder) {
    std::map<QString, QByteArray> files;
    // Hidden files are included so that dot-folders, such as the Steam tree under .local, are
    // compared as well.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[path] = read_all(path);
    }
    return files;
}

// Each test starts with a menu file written by the double under a Steam-like game folder. Its
// unpatched bytes are kept in original, and the backup and restore checks compare against them.
class InjectRoundtrip : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The game where Steam puts it under the private home, so the discovery finds it.
        game_dir = m_home.path(".local/share/Steam/steamapps/common/Brawlhalla");
        swf = game_dir + "/UI_MainMenu.swf";
        write_menu(ffdec_double::menu_swf(kConstructorBody));
        // Read back after saving, so it holds exactly the bytes the double wrote rather than a
        // value rebuilt in the test.
        original = read_all(swf);
    }

    QString pcode() const { return file("export/MultiColorSwap.pcode"); }
    QString pcode_text() const { return QString::fromUtf8(read_all(pcode())); }

    void write_menu(const FakeSwf &menu) { ASSERT_TRUE(menu.save(swf)); }
    // If the double cannot load the file, the expectation fails and an empty FakeSwf is returned,
    // so the test still reaches its other checks.
    FakeSwf menu() const {
        const auto loaded = FakeSwf::load(swf);
        EXPECT_TRUE(loaded) << "not a menu file the double wrote: " << swf.toStdString();
        return loaded.value_or(FakeSwf{});
    }
    // The P-code the double recorded for the constructor body, or nullopt. Tests compare it with
    // pcode_text() to show that the injected text is exactly the file the engine wrote.
    std::optional<QString> constructor_body() const {
        return menu().body_pcode(AppCodeInstaller::CLASS_NAME, kConstructorBody);
    }
    // A menu file on which the replacement "succeeds" without writing its output.
    void make_replace_fail() {
        FakeSwf broken = ffdec_double::menu_swf(kConstructorBody);
        broken.faults.replace_no_output = true;
        write_menu(broken);
        // original is refreshed because the broken menu file replaces the one SetUp wrote; later
        // checks expect this new file to stay untouched.
        original = read_all(swf);
    }

    // Both given, as the tests of the injector's own defaults do not need to be repeated.
    OperationOptions explicit_paths() const {
        OperationOptions options;
        options.ffdec_path = ffdec_double::double_path();
        options.swf_path = swf;
        return options;
    }
    // What the page sends when the user left both fields blank.
    static OperationOptions blank_paths() {
        OperationOptions options;
        options.ffdec_path = QString();
        options.swf_path = QString();
        return options;
    }

    QString game_dir, swf;
    QByteArray original;
};

} // namespace

TEST_F(InjectRoundtrip, InstallInjectsTheWrittenPcodeAndBacksUpOnce) {
    // Needed here because blank_paths() leaves FFDec to be found on PATH.
    put_ffdec_on_path();
    const OpResult first =
        install_scheme_and_inject(red_scheme(), "Rojo:1", 33, base(), blank_paths());
    EXPECT_EQ(first.to_variant(),
              full(true, "\"Rojo:1\" instalado e inyectado en " + swf + ".", pcode(), true));
    EXPECT_EQ(constructor_body(), pcode_text());
    // The block marker reads "Rojo1": the colon is dropped from the block name, while the result
    // message keeps the name as given.
    EXPECT_TRUE(pcode_text().contains("; ---- Rojo1"));
    // After the first patch the backup holds the unpatched bytes.
    EXPECT_EQ(read_all(swf + ".bak"), original);

    // The menu file is patched now; the backup must still be the file as it was at first.
    const OpResult second = install_team_scheme_and_inject(blue_scheme(), "Azul", "TeamBlue2",
                                                           base(), explicit_paths());
    // This second run uses explicit paths, while the first used blank ones, so both ways of
    // finding the menu file lead to the same file.
    EXPECT_EQ(
        second.to_variant(),
        full(true, "\"Azul\" instalado en TeamBlue2 e inyectado en " + swf + ".", pcode(), true));
    EXPECT_EQ(constructor_body(), pcode_text());
    EXPECT_TRUE(pcode_text().contains("; ---- TeamBlue2"));
    // Rewriting the P-code for the team install keeps the earlier normal scheme's block next to
    // the new team block.
    EXPECT_TRUE(pcode_text().contains("; ---- Rojo1"));
    EXPECT_EQ(read_all(swf + ".bak"), original);

    const FakeSwf patched = menu();
    // One replacement is recorded per operation. The second took the current P-code file into the
    // constructor body.
    ASSERT_EQ(patched.replaced.size(), 2u);
    EXPECT_EQ(patched.replaced[1].file, pcode());
    EXPECT_EQ(patched.replaced[1].body_index, kConstructorBody);
    // After a successful run, no temporary patched copy is left next to the game file.
    EXPECT_FALSE(QFileInfo::exists(game_dir + "/UI_MainMenu_tmp_patched.swf"));
}

TEST_F(InjectRoundtrip, UninstallReinjectsDownToHeaderAndFooter) {
    ASSERT_TRUE(
        install_scheme_and_inject(red_scheme(), "Rojo", 33, base(), explicit_paths()).injected);
    ASSERT_TRUE(
        install_team_scheme_and_inject(blue_scheme(), "Azul", "TeamRed1", base(), explicit_paths())
            .injected);
    // The steps run in order on shared state: the second step works on the stores and menu file
    // the first one left.
    struct Step {
        const char *what;
        std::function<OpResult()> run;
        QString message;
        bool team_block_left;
        int lines;
    };
    // The 39 lines of the last step equal what the empty-store reinjection test expects. Once the
    // team scheme is gone, only the surrounding text of the method remains.
    const std::vector<Step> steps = {
        // The last normal scheme goes: the method keeps the header, the team block, the footer.
        {"last normal scheme", [&] { return uninstall_scheme("Rojo", base(), explicit_paths()); },
         "\"Rojo\" quitado y reinyectado en " + swf + ".", true, 34 + 45 + 5},
        {"last team scheme",
         [&] { return uninstall_team_scheme("TeamRed1", base(), explicit_paths()); },
         "\"TeamRed1\" vaciado y reinyectado en " + swf + ".", false, 39},
    };
    for (const Step &step : steps) {
        const OpResult result = step.run();
        EXPECT_EQ(result.to_variant(), full(true, step.message, pcode(), true)) << step.what;
        const QString text = pcode_text();
        EXPECT_EQ(constructor_body(), text) << step.what;
        EXPECT_EQ(text.contains("; ---- TeamRed1"), step.team_block_left) << step.what;
        EXPECT_FALSE(text.contains("; ---- Rojo")) << step.what;
        // The count is taken by splitting on CRLF, the line separator the written P-code uses.
        EXPECT_EQ(text.split("\r\n").size(), step.lines) << step.what;
    }
    // Stores emptied by uninstalling are written as "{}" rather than deleted.
    EXPECT_EQ(read_all(file("installed_schemes.json")), "{}");
    EXPECT_EQ(read_all(file("installed_team_schemes.json")), "{}");
    // The backup keeps the unpatched bytes through both reinjections.
    EXPECT_EQ(read_all(swf + ".bak"), original);
}

TEST_F(InjectRoundtrip, FailedInjectionStillSucceedsWithAWarning) {
    // Every run in this test hits the double's no-output replacement. Each operation saves its
    // store change and then reports a warning instead of a failure.
    make_replace_fail();
    const QString out = pcode();
    const QString hand = QStringLiteral(" Podes inyectarlo a mano con FFDec.");
    struct Case {
        const char *what;
        std::function<OpResult()> run;
        QString message;
    };
    const std::vector<Case> cases = {
        {"install",
         [&] { return install_scheme_and_inject(red_scheme(), "Rojo", 33, base(), blank_paths()); },
         "\"Rojo\" agregado y pcode generado en " + out +
             ", pero la inyeccion automatica fallo: " + kNoOutput + hand},
        {"team install",
         [&] {
             return install_team_scheme_and_inject(blue_scheme(), "Azul", "TeamRed1", base(),
                                                   explicit_paths());
         },
         "\"Azul\" instalado en TeamRed1 y pcode generado en " + out +
             ", pero la inyeccion automatica fallo: " + kNoOutput + hand},
        {"uninstall", [&] { return uninstall_scheme("Rojo", base(), explicit_paths()); },
         "\"Rojo\" quitado y pcode actualizado en " + out +
             ", pero la reinyeccion automatica fallo: " + kNoOutput + hand},
        {"team uninstall",
         [&] { return uninstall_team_scheme("TeamRed1", base(), explicit_paths()); },
         "\"TeamRed1\" vaciado y pcode actualizado en " + out +
             ", pero la reinyeccion automatica fallo: " + kNoOutput + hand},
    };
    // FFDec goes on PATH before any case runs. The install with blank paths therefore finds it,
    // and the failure comes from the replacement, not from the lookup.
    put_ffdec_on_path();
    for (const Case &c : cases) {
        // success stays true and injected false, and the P-code path is still reported so the user
        // can inject it by hand.
        EXPECT_EQ(c.run().to_variant(), full(true, c.message, out, false)) << c.what;
        // The stores took the change; the menu file was left as it was.
        EXPECT_EQ(read_all(swf), original) << c.what;
    }
    // The two uninstall cases undo the two installs, which leaves both stores empty.
    EXPECT_EQ(read_all(file("installed_schemes.json")), "{}");
    EXPECT_EQ(read_all(file("installed_team_schemes.json")), "{}");
    // The backup is made before the replacement runs, so it exists all the same.
    EXPECT_EQ(read_all(swf + ".bak"), original);
}

TEST_F(InjectRoundtrip, ResetRestoresTheBackupAndClearsTheStores) {
    put_ffdec_on_path();
    ASSERT_TRUE(
        install_scheme_and_inject(red_scheme(), "Rojo", 33, base(), blank_paths()).injected);
    ASSERT_TRUE(
        install_team_scheme_and_inject(blue_scheme(), "Azul", "TeamRed1", base(), blank_paths())
            .injected);
    // A leftover team P-code file, to show that the reset removes it as well.
    write_all(file("export/TeamColorSwap.pcode"), "left from earlier use");
    // Precondition: both injections really changed the menu file, so the restore has something to
    // undo.
    ASSERT_NE(read_all(swf), original);
    const QString backup = swf + ".bak";
    // The restore is expected to carry over the backup's modification time, so the time is taken
    // before the reset for the comparison below.
    const QDateTime backup_time = QFileInfo(backup).lastModified();

    QStringList lines;
    // Blank paths as the page sends them: FFDec from PATH, the menu file from the discovery.
    const OpResult result = reset_all_schemes(base(), QString(), QString(),
                                              [&](const QString &line) { lines << line; });
    EXPECT_EQ(result.to_variant(),
              brief(true, "Swf restaurado a su version original desde UI_MainMenu.swf.bak."));
    EXPECT_EQ(lines, (QStringList{"--- Ubicando el swf y su backup ---",
                                  "--- Restaurando UI_MainMenu.swf desde el backup ---",
                                  "--- Todos los colores fueron reseteados ---"}));
    EXPECT_EQ(read_all(swf), original);
    // Restoring carries over both the modification time and the permissions of the backup.
    EXPECT_EQ(QFileInfo(swf).lastModified(), backup_time);
    EXPECT_EQ(QFileInfo(swf).permissions(), QFileInfo(backup).permissions());
    // The normal store is reset to "{}", while the team store and both P-code files are deleted.
    EXPECT_EQ(read_all(file("installed_schemes.json")), "{}");
    for (const char *gone : {"installed_team_schemes.json", "export/MultiColorSwap.pcode",
                             "export/TeamColorSwap.pcode"})
        EXPECT_FALSE(QFileInfo::exists(file(gone))) << gone;
    EXPECT_EQ(read_all(backup), original);

    // The next install finds the backup and leaves it as it is.
    ASSERT_TRUE(
        install_scheme_and_inject(blue_scheme(), "Azul", 40, base(), blank_paths()).injected);
    EXPECT_EQ(constructor_body(), pcode_text());
    EXPECT_EQ(read_all(backup), original);
    EXPECT_EQ(QFileInfo(backup).lastModified(), backup_time);
}

TEST_F(InjectRoundtrip, ResetRecreatesAMissingMenuFileFromItsBackup) {
    ASSERT_TRUE(
        install_scheme_and_inject(red_scheme(), "Rojo", 33, base(), explicit_paths()).injected);
    QFile::remove(swf);
    // The restore needs only the backup; a missing menu file is created again from it.
    const OpResult result = reset_all_schemes(base(), ffdec_double::double_path(), swf);
    EXPECT_EQ(result.to_variant(),
              brief(true, "Swf restaurado a su version original desde UI_MainMenu.swf.bak."));
    EXPECT_EQ(read_all(swf), original);
    EXPECT_EQ(read_all(file("installed_schemes.json")), "{}");
}

// Every refusal leaves every file of the home (stores, P-code, menu file, backup) as it was.
TEST_F(InjectRoundtrip, ResetRefusalsChangeNothing) {
    put_ffdec_on_path();
    const QString missing_ffdec = m_home.path("nowhere/ffdec.sh");
    // Minimal store contents. Only the presence of an entry matters to the reset's checks.
    const QString scheme_store = R"({"Rojo": {"colors": [1, 2], "pushbyte": 33}})";
    const QString team_store = R"({"TeamRed1": {"colors": [3], "scheme_name": "Azul"}})";
    struct Case {
        const char *what;
        std::function<void()> prepare;
        std::optional<QString> ffdec;
        std::optional<QString> swf;
        QVariantMap expected;
    };
    // The cases share the home and run in order. The third moves the menu file away, which is why
    // the fourth finds no game; the first shows that team entries alone count as nothing to reset.
    const std::vector<Case> cases = {
        {"no backup, empty store, team schemes present, FFDec searched",
         [&] { write_all(file("installed_team_schemes.json"), team_store.toUtf8()); },
         {},
         swf,
         brief(true, "No hay ningun color instalado, nada que resetear.")},
        {"no backup, one scheme installed",
         [&] { write_all(file("installed_schemes.json"), scheme_store.toUtf8()); },
         ffdec_double::double_path(), QString(),
         brief(false, "No encontre el backup (UI_MainMenu.swf.bak). Sin el backup no puedo "
                      "garantizar restaurar el swf original; no se toco nada.")},
        // FFDec is looked for first: neither the missing game nor the backup is reached.
        {"explicit FFDec path missing",
         [&] {
             write_all(swf + ".bak", original);
             QFile::rename(swf, swf + ".moved");
         },
         missing_ffdec,
         {},
         brief(false, "No se encontró FFDec en la ruta indicada: " + missing_ffdec)},
        {"no game found",
         [] {},
         {},
         {},
         brief(false, "No pude encontrar UI_MainMenu.swf automaticamente. Indica la ruta de "
                      "instalacion de Brawlhalla a mano.")},
    };
    for (const Case &c : cases) {
        c.prepare();
        // Taken after prepare, so only the reset itself is judged.
        const auto before = snapshot(m_home.home());
        EXPECT_EQ(reset_all_schemes(base(), c.ffdec, c.swf).to_variant(), c.expected) << c.what;
        EXPECT_EQ(snapshot(m_home.home()), before) << c.what;
    }
}

TEST_F(InjectRoundtrip, ResetWithNoFfdecAnywhereFailsFirst) {
    // Candidates under the private home are under the test's control. An FFDec elsewhere on the
    // machine would be found and change the outcome, so the test is skipped then.
    for (const QString &fixed : AppCodeInstaller::_build_ffdec_candidates())
        if (!fixed.startsWith(m_home.home()) && QFileInfo::exists(fixed))
            GTEST_SKIP() << "this machine has an FFDec at " << fixed.toStdString();
    // A store entry and a backup are in place, so the refusal can only come from the FFDec lookup.
    write_all(file("installed_schemes.json"), R"({"Rojo": {"colors": [1], "pushbyte": 33}})");
    write_all(swf + ".bak", "backup");
    const auto before = snapshot(m_home.home());
    // With only the base given, both FFDec and the menu file are left to discovery.
    EXPECT_EQ(reset_all_schemes(base()).to_variant(),
              brief(false, "No pude encontrar FFDec automáticamente (en Linux se busca ffdec.sh / "
                           "ffdec en el PATH, en la carpeta prerequisites y en ~/ffdec). "
                           "Instálalo o pasa la ruta manualmente (ffdec_path)."));
    EXPECT_EQ(snapshot(m_home.home()), before);
}

TEST_F(InjectRoundtrip, ReinjectOfEmptyStoresInjectsHeaderAndFooter) {
    put_ffdec_on_path();
    // The FFDec path is empty, so the double is found on PATH; the menu file is given.
    const OpResult result = reinject_installed(base(), {}, QString(), swf);
    EXPECT_EQ(result.to_variant(),
              full(true, "Colores ya guardados reinyectados en " + swf + ".", pcode(), true));
    EXPECT_EQ(constructor_body(), pcode_text());
    EXPECT_EQ(pcode_text().split("\r\n").size(), 39);
    // Reinjecting from empty stores creates no store files.
    EXPECT_FALSE(QFileInfo::exists(file("installed_schemes.json")));
    EXPECT_FALSE(QFileInfo::exists(file("installed_team_schemes.json")));
}

TEST_F(InjectRoundtrip, ReinjectWithAFailingRunIsAFailureAndKeepsTheStores) {
    ASSERT_TRUE(
        install_scheme_and_inject(red_scheme(), "Rojo", 33, base(), explicit_paths()).injected);
    ASSERT_TRUE(
        install_team_scheme_and_inject(blue_scheme(), "Azul", "TeamRed1", base(), explicit_paths())
            .injected);
    make_replace_fail();
    const QByteArray normal = read_all(file("installed_schemes.json"));
    const QByteArray team = read_all(file("installed_team_schemes.json"));
    // Removed so the checks below show that reinject_installed writes the P-code again from the
    // stores.
    QFile::remove(pcode());

    const OpResult result =
        reinject_installed(base(), {}, ffdec_double::double_path(), swf, QString());
    // Here the failed run makes success false, while install and uninstall report success with a
    // warning.
    EXPECT_EQ(result.to_variant(), full(false,
                                        "Pcode reconstruido en " + pcode() +
                                            ", pero la reinyeccion automatica fallo: " + kNoOutput +
                                            " Podes inyectarlo a mano con FFDec.",
                                        pcode(), false));
    EXPECT_EQ(read_all(file("installed_schemes.json")), normal);
    EXPECT_EQ(read_all(file("installed_team_schemes.json")), team);
    EXPECT_EQ(read_all(swf), original);
    // The P-code file is rebuilt from the stores and stays for injecting by hand.
    EXPECT_TRUE(pcode_text().contains("; ---- Rojo"));
    EXPECT_TRUE(pcode_text().contains("; ---- TeamRed1"));
}

TEST_F(InjectRoundtrip, ASchemeNameCannotAddCodeToTheMethod) {
    // A name from an imported file: its line break must not start an instruction line.
    const QString name = "Rojo\n            returnvoid\r\nX\u2028Y";
    const OpResult result =
        install_scheme_and_inject(red_scheme(), name, 33, base(), explicit_paths());
    EXPECT_TRUE(result.injected) << result.message.toStdString();
    const QString text = pcode_text();
    EXPECT_EQ(constructor_body(), text);
    EXPECT_EQ(text.split("\r\n").size(), 34 + 46 + 5);
    // Each break character became one space: "\n" turns into 1 space and "\r\n" into 2, so
    // "returnvoid" stays inside the comment line.
    EXPECT_TRUE(text.contains(
        "\r\n            ; ---- Rojo             returnvoid  X Y (pushbyte 33) ----\r\n"))
        << text.toStdString();
    // Exactly two occurrences means the name added no instruction of its own.
    EXPECT_EQ(text.count("returnvoid"), 2); // the comment and the footer's own
    // The store keeps the name as it was cleaned, so removing it by that name still works.
    EXPECT_TRUE(
        load_installed_schemes(file("installed_schemes.json")).contains(name.toStdString()));
}

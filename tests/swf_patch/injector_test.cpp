/*
 * Tests inject_multicolor_swap, inject_team_color_swap and get_method_body_index against the fake
 * launcher and menu files from ffdec_double. InjectorTest builds a menu file in a game folder
 * whose path holds a blank, an accent and a literal %2, plus a pcode file and options that collect
 * log lines. An injection finds the constructor's method body index in the exported script, makes
 * a backup once, has the launcher write a temporary patched file and puts it in place of the menu
 * file. The tests check the log, the backup, temporary-file cleanup, the message for each expected
 * failure and concurrent injections into one file.
 */
#include "swf_patch/injector.h"

#include "swf_patch/app_config.h"

#include "common/errors.h"
#include "fake_swf.h"
#include "test_env.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace AppCodeInstaller;
using ffdec_double::FakeSwf;
using testing_support::read_all;
using testing_support::TempHome;
using testing_support::write_all;

namespace {

// A method body as the program writes it, that the real FFDec accepted.
const QString SAMPLE_PCODE =
    QStringLiteral(RZ_SOURCE_DIR "/tests/swf_patch/data/sample_input.pcode");

// A small P-code body with CRLF line endings and a marker comment. A test can then see which body
// ended up in the menu file and that the text passed through byte for byte.
QByteArray pcode_text(const QString &marker) {
    return "method\r\n  body\r\n    code\r\n      getlocal0\r\n      pushscope\r\n"
           "      ; " +
           marker.toUtf8() +
           "\r\n      returnvoid\r\n    end ; code\r\n"
           "  end ; body\r\nend ; method\r\n";
}

class InjectorTest : public testing::Test {
protected:
    void SetUp() override {
        // A blank and an accent in the path: FFDec must get it as one intact argument. The
        // "%2" must come back unchanged in messages that fill several placeholders.
        game_dir = home.path("Steam Library/Brawlhallá %2");
        swf = game_dir + "/UI_MainMenu.swf";
        write_menu(ffdec_double::menu_swf());
        pcode = home.path("export/MultiColorSwap.pcode");
        write_all(pcode, pcode_text("first"));
        // Mounted drives are searched under the test home, so the case with no menu path given
        // finds nothing there.
        AppConfig::_set_mount_root(home.path("mounts"));
    }
    void TearDown() override { AppConfig::_set_mount_root({}); }

    void write_menu(const FakeSwf &menu) { ASSERT_TRUE(menu.save(swf)); }
    // A load failure is recorded and an empty FakeSwf is returned, so the calling test can carry
    // on.
    FakeSwf menu() const {
        auto loaded = FakeSwf::load(swf);
        EXPECT_TRUE(loaded);
        return loaded.value_or(FakeSwf{});
    }
    // Options that use the fake launcher and this fixture's menu file, with every log line
    // appended to log.
    InjectOptions options() {
        InjectOptions o;
        o.ffdec_path = ffdec_double::double_path();
        o.swf_path = swf;
        o.log = [this](const QString &line) { log << line; };
        return o;
    }

    TempHome home;
    QString game_dir, swf, pcode;
    QStringList log;
};

} // namespace

TEST_F(InjectorTest, ReplacesConstructorBodyAndKeepsTheFirstBackupForever) {
    const QByteArray original = read_all(swf);

    // On success the patched menu file's path is returned.
    EXPECT_EQ(inject_multicolor_swap(pcode, options()), swf);
    const FakeSwf patched = menu();
    ASSERT_EQ(patched.replaced.size(), 1u);
    EXPECT_EQ(patched.replaced[0].target, "a_BattlePassSplashArtButton");
    // 5 is the constructor body index the fake menu file reports, and the replacement must target
    // exactly that body.
    EXPECT_EQ(patched.replaced[0].body_index, 5);
    EXPECT_EQ(patched.body_pcode(CLASS_NAME, 5), QString::fromUtf8(pcode_text("first")));
    // The backup holds the file exactly as it was before patching.
    EXPECT_EQ(read_all(swf + ".bak"), original);
    // No temporary output remains next to the menu file after success.
    EXPECT_FALSE(QFileInfo::exists(game_dir + "/UI_MainMenu_tmp_patched.swf"));
    const QStringList expected_log = {
        "[*] SWF objetivo:   " + swf,
        "[*] pcode fuente:   " + pcode,
        "[*] Clase objetivo: a_BattlePassSplashArtButton",
        "[*] Detectando method body index del constructor...",
        "[*] method body index encontrado: 5",
        "[*] Backup creado: " + swf + ".bak",
        "[*] Reemplazando pcode del constructor...",
        "[OK] SWF parcheado guardado en: " + swf,
    };
    EXPECT_EQ(log, expected_log);

    // The game updates its file; the backup still holds the very first one.
    FakeSwf updated = ffdec_double::menu_swf(9, 8);
    // menu_swf(9, 8) gives a changed file whose constructor reports index 9, as the log checks
    // below confirm.
    write_menu(updated);
    log.clear();
    write_all(pcode, pcode_text("second"));
    inject_multicolor_swap(pcode, options());
    // An existing backup is never overwritten, so it still holds the first original and not the
    // updated file.
    EXPECT_EQ(read_all(swf + ".bak"), original);
    EXPECT_TRUE(log.contains("[*] Backup ya existía, no se sobrescribe: " + swf + ".bak"));
    EXPECT_TRUE(log.contains("[*] method body index encontrado: 9"));
    EXPECT_EQ(menu().body_pcode(CLASS_NAME, 9), QString::fromUtf8(pcode_text("second")));
}

TEST_F(InjectorTest, TeamVariantUsesItsOwnTemporaryNameAndLines) {
    // Left behind by an earlier run that failed; must not become the menu file.
    const QString stale = game_dir + "/UI_MainMenu_tmp_team_patched.swf";
    write_all(stale, "stale output");
    InjectOptions o = options();
    // With make_backup off, no .bak file may appear.
    o.make_backup = false;
    inject_team_color_swap(pcode, o);

    EXPECT_FALSE(QFileInfo::exists(swf + ".bak"));
    // The stale file is cleared before the launcher writes, and the new output is moved over the
    // menu file, so nothing is left at that path.
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_EQ(menu().body_pcode(TEAM_CLASS_NAME, 5), QString::fromUtf8(pcode_text("first")));
    EXPECT_TRUE(log.contains("[*] Reemplazando pcode del constructor (team colors)..."));
    EXPECT_EQ(log.last(), "[OK] SWF parcheado (team colors) guardado en: " + swf);
}

TEST_F(InjectorTest, FallsBackToFullExportWhenTargetedExportMisses) {
    FakeSwf shy = ffdec_double::menu_swf();
    // The targeted export of the class yields nothing, so the injector must fall back to exporting
    // all scripts to find the constructor.
    shy.classes[0].selectclass_misses = true;
    write_menu(shy);
    inject_multicolor_swap(pcode, options());
    EXPECT_EQ(menu().body_pcode(CLASS_NAME, 5), QString::fromUtf8(pcode_text("first")));
}

TEST_F(InjectorTest, RealPcodeSampleGoesThroughUnchanged) {
    inject_multicolor_swap(SAMPLE_PCODE, options());
    // A real sample body must land in the file byte for byte, with no change to spacing or line
    // endings.
    EXPECT_EQ(menu().body_pcode(CLASS_NAME, 5), QString::fromUtf8(read_all(SAMPLE_PCODE)));
}

TEST_F(InjectorTest, StaleTemporaryOutputIsRemovedBeforeReplacing) {
    // FFDec "succeeds" without writing: the old temporary file must not pass for its output.
    const QString stale = game_dir + "/UI_MainMenu_tmp_patched.swf";
    write_all(stale, "stale output");
    FakeSwf lazy = ffdec_double::menu_swf();
    // The replace step reports success but writes no output file.
    lazy.faults.replace_no_output = true;
    write_menu(lazy);
    const QByteArray before = read_all(swf);
    try {
        inject_multicolor_swap(pcode, options());
        FAIL();
    } catch (const common::InjectError &e) {
        EXPECT_EQ(e.message(), "FFDec no generó el archivo de salida. Revisa el log de arriba.");
    }
    // The stale file is deleted before the replace. With no new output, the menu file stays as it
    // was.
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_EQ(read_all(swf), before);
}

TEST_F(InjectorTest, ExpectedFailuresAreInjectErrorsAndLeaveTheMenuFileAlone) {
    const QString missing_pcode = home.path("export/none.pcode");
    const QString missing_ffdec = home.path("FFDec/ffdec.sh");
    const QString missing_swf = home.path("elsewhere/UI_MainMenu.swf");
    const QString bad_pcode = home.path("export/bad.pcode");
    // A body with an op code the fake launcher rejects.
    write_all(bad_pcode, "method\r\n  code\r\n    bogusop 1\r\n  end ; code\r\nend ; method");

    // The shared ending of not-found messages when no similar class exists and the launcher
    // printed nothing.
    const QString silent_tail = "No hay ninguna clase parecida: el juego pudo haber "
                                "renombrado/quitado la clase (actualizá con 'Update Color "
                                "Values'). FFDec no imprimió nada (¿Java instalado / SWF válido?).";
    struct Case {
        const char *name;
        std::function<void(FakeSwf &, QString &pcode_path, InjectOptions &)> setup;
        QString message; // the whole text, or its start when it ends in "*"
    } cases[] = {
        {"pcode missing, reported before FFDec is looked for",
         [&](FakeSwf &, QString &p, InjectOptions &o) {
             // The pcode check runs first, so the missing launcher must not be the error reported.
             p = missing_pcode;
             o.ffdec_path = missing_ffdec;
         },
         "No se encontró el pcode a inyectar: " + missing_pcode},
        {"explicit FFDec missing",
         [&](FakeSwf &, QString &, InjectOptions &o) { o.ffdec_path = missing_ffdec; },
         "No se encontró FFDec en la ruta indicada: " + missing_ffdec},
        {"menu file missing",
         [&](FakeSwf &, QString &, InjectOptions &o) { o.swf_path = missing_swf; },
         "No se encontró el SWF: " + missing_swf},
        {"no menu file given and none found",
         [&](FakeSwf &, QString &, InjectOptions &o) { o.swf_path = QString(); },
         "No pude encontrar UI_MainMenu.swf automaticamente (Steam/Epic). Indica la ruta de "
         "instalacion de Brawlhalla a mano."},
        {"class gone, similar names listed with FFDec's last lines",
         [&](FakeSwf &, QString &, InjectOptions &o) { o.class_name = "a_Renamed"; },
         "No se encontró el .as exportado para la clase a_Renamed (SWF: " + swf +
             ", scripts exportados: 2, código FFDec: 0). Clases parecidas: "
             "a_BattlePassSplashArtButton. Salida de FFDec: ------------------------------------\n"
             "Exporting scripts...\nExported script 1/2 a_BattlePassSplashArtButton, 00:00.001\n"
             "Exported script 2/2 ui.menu.MenuScreen, 00:00.001\n"
             "Export finished. Total export time: 00:00.001\nOK"},
        {"class gone, nothing similar, FFDec silent",
         [&](FakeSwf &m, QString &, InjectOptions &) {
             // Without the first class, with a quiet export and exit code 3, the message must show
             // one exported script and code 3.
             m.classes.erase(m.classes.begin());
             m.faults.export_quiet = true;
             m.faults.export_exit = 3;
         },
         "No se encontró el .as exportado para la clase a_BattlePassSplashArtButton (SWF: " + swf +
             ", scripts exportados: 1, código FFDec: 3). " + silent_tail},
        {"FFDec crashes while exporting",
         [&](FakeSwf &m, QString &, InjectOptions &) { m.faults.crash_on = {"export"}; },
         "No se encontró el .as exportado para la clase a_BattlePassSplashArtButton (SWF: " + swf +
             ", scripts exportados: 0, código FFDec: -1). " + silent_tail},
        {"exported class without its constructor",
         [&](FakeSwf &m, QString &, InjectOptions &) {
             // An exported script that has the class but no constructor signature.
             m.classes[0].as_text =
                 "package\n{\n   public class a_BattlePassSplashArtButton\n   {\n   }\n}\n";
         },
         "No se encontró el constructor 'public function a_BattlePassSplashArtButton(' en el .as "
         "exportado."},
        {"method body comment too far from the constructor",
         [&](FakeSwf &m, QString &, InjectOptions &) {
             // 380 two-byte characters push the comment past the window after the signature.
             // MethodBodyIndex shows that window: 370 characters are still found, 401 are not.
             m.classes[0].as_text = "public function a_BattlePassSplashArtButton()\n{\n// " +
                                    QString(380, QChar(u'é')) + "\n// method body index: 5\n}\n";
         },
         "No se encontró el comentario 'method body index' cerca del constructor."},
        {"FFDec rejects the P-code", [&](FakeSwf &, QString &p, InjectOptions &) { p = bad_pcode; },
         "FFDec devolvió un error al reemplazar el pcode."},
        {"FFDec crashes while replacing",
         [&](FakeSwf &m, QString &, InjectOptions &) { m.faults.crash_on = {"replace"}; },
         "FFDec devolvió un error al reemplazar el pcode."},
        {"menu file FFDec cannot read",
         [&](FakeSwf &, QString &, InjectOptions &o) {
             // A file the launcher cannot read as a menu file; only the message start is compared
             // because the launcher's output follows it.
             write_all(home.path("junk/UI_MainMenu.swf"), "CWS\x0a not a real one");
             o.swf_path = home.path("junk/UI_MainMenu.swf");
         },
         "No se encontró el .as exportado para la clase a_BattlePassSplashArtButton (SWF: " +
             home.path("junk/UI_MainMenu.swf") +
             ", scripts exportados: 0, código FFDec: 1). No hay ninguna clase parecida*"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeSwf m = ffdec_double::menu_swf();
        QString p = pcode;
        InjectOptions o = options();
        // Each case edits a fresh menu description, pcode path and options before the menu file is
        // written.
        c.setup(m, p, o);
        write_menu(m);
        const QString target = o.swf_path.value_or(QString());
        // The target's content before the call, kept only when it exists, so a failure can be
        // shown to leave it unchanged.
        const QByteArray before = QFileInfo::exists(target) ? read_all(target) : QByteArray();
        try {
            inject_multicolor_swap(p, o);
            ADD_FAILURE() << "no failure";
        } catch (const common::InjectError &e) {
            if (c.message.endsWith('*'))
                EXPECT_TRUE(e.message().startsWith(c.message.chopped(1)))
                    << e.message().toStdString();
            else
                EXPECT_EQ(e.message().toStdString(), c.message.toStdString());
        }
        // Where the target existed, a failure must leave it byte for byte as it was.
        if (!before.isEmpty()) {
            EXPECT_EQ(read_all(target), before);
        }
        // No temporary output may remain, whichever step failed.
        EXPECT_FALSE(QFileInfo::exists(game_dir + "/UI_MainMenu_tmp_patched.swf"));
    }
}

TEST_F(InjectorTest, BackupExistsEvenWhenTheReplacementFails) {
    const QByteArray original = read_all(swf);
    // This op is rejected by the fake launcher, so the replace step fails after the backup step
    // has run.
    write_all(pcode, "method\ncode\nnosuchop\nend ; code\nend ; method\n");
    EXPECT_THROW(inject_multicolor_swap(pcode, options()), common::InjectError);
    // The backup is made before the replace, so it exists and holds the original even though the
    // injection throws.
    EXPECT_EQ(read_all(swf + ".bak"), original);
}

TEST(MethodBodyIndex, SimilarClassNamesAreSortedDedupedAndCapped) {
    TempHome home;
    FakeSwf swf;
    for (const char *name : {"zSplashArt", "BattlePassTab", "Splashart_b", "aSPLASHART", "Other",
                             "BattlePass1", "BattlePass2", "BattlePass3", "BattlePass4",
                             "BattlePass5", "BattlePass6", "BattlePass7", "Capital"}) {
        ffdec_double::ClassDef cls;
        cls.name = name;
        swf.classes.push_back(cls);
    }
    ffdec_double::ClassDef twin; // the same name in another package is listed once
    twin.name = "BattlePassTab";
    twin.package = "ui";
    swf.classes.push_back(twin);
    // A quiet export makes the message end with the note that the launcher printed nothing.
    swf.faults.export_quiet = true;
    const QString path = home.path("m.swf");
    ASSERT_TRUE(swf.save(path));
    try {
        get_method_body_index(ffdec_double::double_path(), path, "Missing");
        FAIL();
    } catch (const common::InjectError &e) {
        // From the expected text: the 14 exported scripts include the twin, whose name is listed
        // once. Names are in code-point order with capitals first, and the list stops at 10 names,
        // leaving out zSplashArt, which sorts last.
        EXPECT_TRUE(e.message().contains(
            "scripts exportados: 14, código FFDec: 0). Clases parecidas: BattlePass1, BattlePass2, "
            "BattlePass3, BattlePass4, BattlePass5, BattlePass6, BattlePass7, BattlePassTab, "
            "Splashart_b, aSPLASHART. FFDec no imprimió nada"))
            << e.message().toStdString();
    }
}

TEST(MethodBodyIndex, CommentCountsCharactersWithinTheWindow) {
    TempHome home;
    struct Case {
        int filler; // characters between the signature's start and the comment
        int expected;
    } cases[] = {{0, 7}, {370, 7}, {401, -1}};
    for (const Case &c : cases) {
        FakeSwf swf = ffdec_double::menu_swf();
        const QString signature = "public function a_BattlePassSplashArtButton()";
        // Two-byte characters: the window counts characters, not bytes.
        const QString padding = QString(std::max(0, c.filler - int(signature.size())), QChar(u'ñ'));
        swf.classes[0].as_text = signature + padding + "// method body index: 7 method index: 1\n";
        const QString path = home.path("m.swf");
        ASSERT_TRUE(swf.save(path));
        // A negative expected value marks the case that must throw.
        if (c.expected >= 0)
            EXPECT_EQ(get_method_body_index(ffdec_double::double_path(), path, CLASS_NAME),
                      c.expected);
        else
            EXPECT_THROW(get_method_body_index(ffdec_double::double_path(), path, CLASS_NAME),
                         common::InjectError);
    }
}

TEST_F(InjectorTest, ConcurrentInjectionsIntoOneFileRunOneAfterAnother) {
    constexpr int threads = 3, rounds = 3;
    std::vector<std::thread> workers;
    // Failures in the workers are counted and checked once, after all threads have joined.
    std::atomic<int> failures{0};
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (int r = 0; r < rounds; ++r) {
                // Each worker writes its own pcode file, using the file's path as the marker, so
                // every body is distinct.
                const QString own = home.path(QStringLiteral("export/p%1_%2.pcode").arg(t).arg(r));
                write_all(own, pcode_text(own));
                InjectOptions o = options();
                o.log = {};
                o.log = [](const QString &) {};
                try {
                    // All nine injections target the same menu file and temporary name.
                    inject_multicolor_swap(own, o);
                } catch (...) {
                    ++failures;
                }
            }
        });
    for (auto &w : workers)
        w.join();
    // With 3 threads × 3 rounds, all 9 injections must succeed.
    EXPECT_EQ(failures, 0);
    // Each replacement started from the file the previous one wrote: none was lost.
    EXPECT_EQ(menu().replaced.size(), size_t(threads * rounds));
}

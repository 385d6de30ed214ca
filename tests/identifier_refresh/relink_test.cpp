/*
 * Tests the relinker end to end. exported_block passes an injected method through a menu file and
 * the FFDec double's class export. relink_identifiers renames its identifiers and checks team
 * blocks against the installed store. update_color_values and update_color_values_gamebanana run
 * from the game SWF to a rewritten definitions file and a reinjected menu. Injections are read
 * back through FakeSwf::load's `replaced` list, one entry per injection.
 */
#include "refresh_env.h"

#include "identifier_refresh/relink.h"
#include "identifier_refresh/update_log.h"

#include "common/errors.h"
#include "common/json_files.h"
#include "scheme_engine/definitions.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace refresh_testing;
using testing_support::read_all;
using testing_support::write_all;

namespace {

// Appends each logged line to `lines`, which must outlive the returned function.
common::LogFn into(QStringList &lines) {
    return [&lines](const QString &line) { lines << line; };
}

// The new names. injected_method's defaults are the old ones: "_-31J", "_-gQ" and "_-Qv".
const QString kCls = QStringLiteral("_-Nw1");
const QString kVec = QStringLiteral("_-Vv2");
const QString kArr = QStringLiteral("_-Ar3");

// The injected method as FFDec's class export shows it again.
QString exported_block(const QString &method) {
    // A throwaway environment; the method text is extracted before it is torn down on return.
    RefreshEnv env;
    const QString menu = env.write_menu_swf(method);
    const QString text = AppRelinker::export_class_pcode(
        ffdec_double::double_path(), menu, QStringLiteral("a_BattlePassSplashArtButton"),
        env.path(QStringLiteral("out")));
    return AppRelinker::find_injected_method_block(text);
}

std::vector<ffdec_double::Replacement> replacements(const QString &menu) {
    const auto swf = ffdec_double::FakeSwf::load(menu);
    EXPECT_TRUE(swf.has_value());
    // An empty list after a failed expectation when the file does not load.
    return swf ? swf->replaced : std::vector<ffdec_double::Replacement>{};
}

} // namespace

TEST(RelinkIdentifiers, CountsEveryIdentifierAndRelinksTeamBlocksLastFirst) {
    // Three normal colour blocks plus two team blocks.
    const QString block = exported_block(
        injected_method({3, 10, 40}, {QStringLiteral("TeamRed1"), QStringLiteral("TeamBlue2")}));
    QStringList lines;
    const auto result = AppRelinker::relink_identifiers(
        block, kCls, kVec, kArr, ffdec_double::default_team_props(),
        {QStringLiteral("TeamRed1"), QStringLiteral("TeamBlue2")}, into(lines));
    // 12 = 1 header class + 1 header vector + 3 class references (one per normal block) + 5 array
    // references (one per block, team blocks included) + 2 team properties.
    EXPECT_EQ(result.count, 12);
    // Team blocks are reported from the last (#2) to the first (#1).
    EXPECT_EQ(lines,
              (QStringList{
                  QStringLiteral("  - ColorSwapClass (header pushstring): 1 reemplazo"),
                  QStringLiteral("  - ColorSwapVector (header getproperty): 1 reemplazo"),
                  QStringLiteral("  - ColorSwapClass (por bloque de color normal): 3 reemplazo(s)"),
                  QStringLiteral("  - ColorSwapArray (por bloque de color): 5 reemplazo(s)"),
                  QStringLiteral(
                      "  - team color \"TeamBlue2\" (bloque #2): \"_-oldTeamBlue2\" -> \"_-tB2\""),
                  QStringLiteral(
                      "  - team color \"TeamRed1\" (bloque #1): \"_-oldTeamRed1\" -> \"_-tR1\""),
              }));
    // Only identifiers change: the new text is the method written with the new names.
    QString expected = block;
    for (const auto &[from, to] :
         {std::pair{QStringLiteral("\"_-31J\""), QStringLiteral("\"_-Nw1\"")},
          std::pair{QStringLiteral("\"_-gQ\""), QStringLiteral("\"_-Vv2\"")},
          std::pair{QStringLiteral("\"_-Qv\""), QStringLiteral("\"_-Ar3\"")},
          std::pair{QStringLiteral("\"_-oldTeamRed1\""), QStringLiteral("\"_-tR1\"")},
          std::pair{QStringLiteral("\"_-oldTeamBlue2\""), QStringLiteral("\"_-tB2\"")}})
        expected.replace(from, to);
    // The expected text is a plain replace of the five quoted old names, so any other change to
    // the text fails.
    EXPECT_EQ(result.text, expected);
}

TEST(RelinkIdentifiers, HeaderOnlyMethodAndCrLfExport) {
    QString block = exported_block(injected_method({}, {}));
    // A header-only method with CRLF ends: only the 2 header identifiers change, and the CRLF
    // after the vector line survives.
    block.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    const auto result =
        AppRelinker::relink_identifiers(block, kCls, kVec, kArr, {}, {}, common::silent_log);
    EXPECT_EQ(result.count, 2);
    EXPECT_TRUE(result.text.contains(QStringLiteral("pushstring \"_-Nw1\"")));
    EXPECT_TRUE(result.text.contains(QStringLiteral("\"_-Vv2\")\r\n")));
}

TEST(RelinkIdentifiers, RefusesWhenTheStoreAndTheMethodDisagree) {
    const QString block = exported_block(
        injected_method({3}, {QStringLiteral("TeamRed1"), QStringLiteral("TeamBlue2")}));
    struct Case {
        QStringList store;
        AppUpdater::TeamMap team;
        QString message_start;
    };
    // Three disagreements, each a refusal: no store file while the method has 2 team blocks, a
    // store naming 3 slots, and a team map without TeamBlue2.
    const Case cases[] = {
        {{},
         ffdec_double::default_team_props(),
         QStringLiteral("El metodo tiene 2 bloque(s) de team color instalado(s) en el swf, pero no "
                        "encontre installed_team_schemes.json")},
        {{QStringLiteral("TeamRed1"), QStringLiteral("TeamRed2"), QStringLiteral("TeamBlue2")},
         ffdec_double::default_team_props(),
         QStringLiteral("El metodo tiene 2 bloque(s) de team color en el swf, pero "
                        "installed_team_schemes.json dice que deberian ser 3 (TeamRed1, TeamRed2, "
                        "TeamBlue2).")},
        {{QStringLiteral("TeamRed1"), QStringLiteral("TeamBlue2")},
         {{QStringLiteral("TeamRed1"), QStringLiteral("_-tR1")}},
         QStringLiteral("Hay un bloque de team color instalado (\"TeamBlue2\") pero no tengo un "
                        "identificador nuevo para el")},
    };
    for (const Case &c : cases) {
        try {
            AppRelinker::relink_identifiers(block, kCls, kVec, kArr, c.team, c.store,
                                            common::silent_log);
            ADD_FAILURE() << "no refusal for " << c.message_start.toStdString();
        } catch (const common::InjectError &e) {
            EXPECT_TRUE(e.message().startsWith(c.message_start)) << e.message().toStdString();
        }
    }
    // Text with no method carrying the fingerprints is refused too.
    EXPECT_THROW(AppRelinker::relink_identifiers(QStringLiteral("method\nend ; method"), kCls, kVec,
                                                 kArr, {}, {}, common::silent_log),
                 common::InjectError);
}

TEST(FindInjectedMethodBlock, TakesTheFirstMethodWithBothFingerprints) {
    // The first method has neither fingerprint. The second has both. The third, written with
    // "end;method", also has both but comes later, so it must not be chosen.
    const QString text = QStringLiteral(
        "method\n name null\n code\n returnvoid\n end ; code\nend ; method\n"
        "method\n pushstring \"first\"\n callproperty \"hasDefinition\"\n callproperty "
        "\"getDefinition\"\nend ; method\n"
        "method\n pushstring \"second\"\n \"hasDefinition\" \"getDefinition\"\nend;method\n");
    const QString block = AppRelinker::find_injected_method_block(text);
    EXPECT_TRUE(block.contains(QStringLiteral("first")));
    EXPECT_FALSE(block.contains(QStringLiteral("second")));
    // When no method matches, the error names the class that was searched.
    try {
        AppRelinker::find_injected_method_block(
            QStringLiteral("method\n returnvoid\nend ; method"));
        FAIL() << "no InjectError";
    } catch (const common::InjectError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral(
            "No se encontro ningun metodo con el patron de RavoZov dentro de la clase "
            "(a_BattlePassSplashArtButton).")));
    }
}

TEST(LoadTeamSlotOrder, FollowsTheFixedSlotOrderNotTheStoreOrder) {
    RefreshEnv env;
    // Without a store the order is empty. A store listing TeamBlue2 before TeamRed1 still comes
    // back as TeamRed1, TeamBlue2.
    EXPECT_EQ(AppRelinker::_load_team_slot_order(env.home()), QStringList());
    write_team_store(env.home(), {QStringLiteral("TeamBlue2"), QStringLiteral("TeamRed1")});
    EXPECT_EQ(AppRelinker::_load_team_slot_order(env.home()),
              (QStringList{QStringLiteral("TeamRed1"), QStringLiteral("TeamBlue2")}));
}

// Members are initialized in declaration order: env first, then ids, then game and defs, which use
// both. `lines` is read only when run is called, after construction is done.
class UpdateColorValues : public ::testing::Test {
protected:
    RefreshEnv env;
    ffdec_double::GameIds ids{kCls, kVec, kArr, {}, 16, true, true};
    QString game = env.write_game_swf(ids);
    QString defs = env.write_definitions();

    // base_dir is the home folder, where write_team_store puts installed_team_schemes.json.
    common::OpResult run(const QString &menu) {
        AppRelinker::UpdateColorValuesOptions options;
        options.brawlhalla_air_swf_path = game;
        options.mainmenu_swf_path = menu;
        options.allinone_path = defs;
        options.ffdec_path = ffdec_double::double_path();
        options.base_dir = env.home();
        options.log = into(lines);
        return AppRelinker::update_color_values(options);
    }
    QStringList lines;
};

TEST_F(UpdateColorValues, RewritesTheDefinitionsRelinksAndInjectsAgainTwice) {
    write_team_store(env.home(), {QStringLiteral("TeamRed1"), QStringLiteral("TeamBlue2")});
    const QString menu = env.write_menu_swf(
        injected_method({3, 10, 40}, {QStringLiteral("TeamRed1"), QStringLiteral("TeamBlue2")}));

    // The second round starts with definitions that already match and a menu already carrying the
    // new names. It must still report 12 and inject again, leaving two entries.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const auto result = run(menu);
        EXPECT_TRUE(result.success) << result.message.toStdString();
        EXPECT_EQ(result.message,
                  QStringLiteral("Listo: AppAllInOne y UI_MainMenu.swf quedaron al día con los "
                                 "identificadores nuevos (12 actualizados en el swf). Los colores "
                                 "ya instalados no se tocaron."));
        const auto done = replacements(menu);
        ASSERT_EQ(done.size(), size_t(round + 1));
        EXPECT_TRUE(done.back().text.contains(QStringLiteral("pushstring \"_-Nw1\"")));
        EXPECT_TRUE(done.back().text.contains(QStringLiteral("\"_-tB2\"")));
        EXPECT_FALSE(done.back().text.contains(QStringLiteral("_-31J")));
        // The injected text uses CRLF line ends.
        EXPECT_TRUE(done.back().text.contains(QStringLiteral("\r\n")));
    }
    const auto parsed = AppPublic::parse_definitions(QString::fromUtf8(read_all(defs)));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->cls, kCls);
    EXPECT_EQ(parsed->team_props, ffdec_double::default_team_props());
    EXPECT_TRUE(lines.contains(QStringLiteral("AppAllInOne ya estaba al dia, sin cambios.")));
    EXPECT_TRUE(
        lines.contains(QStringLiteral("Team colors instalados (orden): TeamRed1, TeamBlue2")));
    // After an injection the menu has a .bak copy and the debug pcode file exists.
    EXPECT_TRUE(QFileInfo::exists(menu + QStringLiteral(".bak")));
    EXPECT_TRUE(QFileInfo::exists(AppRelinker::debug_pcode_path()));
}

TEST_F(UpdateColorValues, NothingInjectedStillRewritesTheDefinitions) {
    // No method is injected. The definitions are still rewritten, but the result is a failure that
    // points to the debug pcode file, and nothing is injected.
    const QString menu = env.write_menu_swf(ffdec_double::default_constructor_pcode());
    const auto result = run(menu);
    EXPECT_FALSE(result.success);
    EXPECT_EQ(
        result.message,
        QStringLiteral("AppAllInOne se actualizó, pero UI_MainMenu.swf no tiene nada inyectado "
                       "todavía (nada que relinkear), o el patrón cambió. Revisa ") +
            AppRelinker::debug_pcode_path() + QStringLiteral("."));
    EXPECT_TRUE(replacements(menu).empty());
    EXPECT_TRUE(
        QString::fromUtf8(read_all(defs)).contains(QStringLiteral("DEFAULT_CLASS = \"_-Nw1\"")));
}

// No store is written, yet the method has 2 team blocks. The refusal comes before any backup or
// injection, so no .bak appears.
TEST_F(UpdateColorValues, TeamBlocksThatDisagreeWithTheStoreInjectNothing) {
    const QString menu = env.write_menu_swf(
        injected_method({3}, {QStringLiteral("TeamRed1"), QStringLiteral("TeamBlue2")}));
    const auto result = run(menu);
    EXPECT_FALSE(result.success);
    EXPECT_TRUE(result.message.startsWith(QStringLiteral(
        "AppAllInOne se actualizó, pero falló el relink del swf: El metodo tiene 2 bloque(s)")))
        << result.message.toStdString();
    EXPECT_TRUE(replacements(menu).empty());
    EXPECT_FALSE(QFileInfo::exists(menu + QStringLiteral(".bak")));
}

TEST_F(UpdateColorValues, FailuresBeforeTheRelinkAreReportedNotRaised) {
    const QString menu = env.write_menu_swf(injected_method({3}, {}));
    // A definitions file missing two keys: the UpdateError text ends up in the result message
    // instead of escaping as an exception.
    write_all(defs, "DEFAULT_CLASS = \"a\"\n");
    auto result = run(menu);
    EXPECT_FALSE(result.success);
    EXPECT_TRUE(result.message.startsWith(
        QStringLiteral("Fallo actualizando AppAllInOne: no encontre "
                       "DEFAULT_CLASS/DEFAULT_VECTOR/DEFAULT_ARRAY en ")));
    EXPECT_TRUE(replacements(menu).empty());

    // 15 slots stop discovery with status 2. The message points to the log, and short_form is set.
    ids.team_slots = 15;
    game = env.write_game_swf(ids);
    result = run(menu);
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message,
              QStringLiteral("No se pudieron extraer los identificadores nuevos desde "
                             "BrawlhallaAir.swf. Revisa el log en: ") +
                  AppUpdater::LOGFILE());
    EXPECT_TRUE(
        env.log_text().contains(QStringLiteral("find_new_identifiers se detuvo con codigo 2")));
    EXPECT_TRUE(result.short_form);
}

// The menu in the game folder is patched, and its .bak holds an uninjected class. The build folder
// holds an old copy, an old backup and a store with scheme "Night" at pushbyte 32 with 35 colours.
TEST(GameBananaRefresh, RebuildsTheCopyFromTheGameBackupAndReinjectsTheSavedColours) {
    RefreshEnv env;
    const ffdec_double::GameIds ids{kCls, kVec, kArr, {}, 16, true, true};
    const QString game = env.write_game_swf(ids);
    const QString defs = env.write_definitions(QStringLiteral("AppPublic"));
    // Loads the shipped definitions into the engine, so the later check shows the refresh changed
    // them.
    ASSERT_TRUE(AppPublic::load_definitions(defs));

    // The game's menu file is patched; its backup is the untouched one.
    const QString menu = env.write_menu_swf(injected_method({3}, {}));
    auto untouched = ffdec_double::menu_swf();
    untouched.classes[0].name = QStringLiteral("a_BattlePassSplashArtButton");
    ASSERT_TRUE(untouched.save(menu + QStringLiteral(".bak")));

    const QString build = QDir(env.data_root()).filePath(QStringLiteral("GameBananaBuild"));
    const QString build_swf = QDir(build).filePath(QStringLiteral("UI_MainMenu.swf"));
    write_all(build_swf, "old copy");
    write_all(build_swf + QStringLiteral(".bak"), "old backup");
    common::ordered_json store;
    store["Night"] = {{"colors", common::ordered_json::array()}, {"pushbyte", 32}};
    std::vector<unsigned> colors(35, 0x445566);
    store["Night"]["colors"] = colors;
    common::save_json_file(QDir(build).filePath(QStringLiteral("installed_schemes.json")), store,
                           common::JsonLayout::Store);

    AppRelinker::GameBananaRefreshOptions options;
    options.build_dir = build;
    options.build_swf = build_swf;
    options.brawlhalla_air_swf_path = game;
    options.ffdec_path = ffdec_double::double_path();
    options.swf_path = menu;
    // On success the engine reports the new class, the build copy is injected once with the saved
    // pushbyte 32, the game's .bak is not injected, and the build's old backup is replaced.
    const auto result = AppRelinker::update_color_values_gamebanana(options);
    EXPECT_TRUE(result.success) << result.message.toStdString();
    EXPECT_TRUE(result.message.startsWith(QStringLiteral(
        "Identificadores actualizados y build de GameBanana regenerado desde cero. ")));

    // The engine already names the new identifiers, and the copy was injected with them.
    EXPECT_EQ(AppPublic::get_identifiers().cls, kCls);
    const auto done = replacements(build_swf);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_TRUE(done[0].text.contains(QStringLiteral("pushstring \"_-Nw1\"")));
    EXPECT_TRUE(done[0].text.contains(QStringLiteral("pushbyte 32")));
    EXPECT_TRUE(replacements(menu + QStringLiteral(".bak")).empty());
    EXPECT_NE(read_all(build_swf + QStringLiteral(".bak")), QByteArray("old backup"));
}

TEST(GameBananaRefresh, AStoppedDiscoveryReportsTheLogAndTouchesNothing) {
    RefreshEnv env;
    const QString build = env.path(QStringLiteral("gb"));
    write_all(build + QStringLiteral("/UI_MainMenu.swf"), "copy");
    AppRelinker::GameBananaRefreshOptions options;
    options.build_dir = build;
    options.build_swf = build + QStringLiteral("/UI_MainMenu.swf");
    // The game file does not exist, so discovery stops before anything in the build folder is
    // written.
    options.brawlhalla_air_swf_path = env.path(QStringLiteral("missing.swf"));
    const auto result = AppRelinker::update_color_values_gamebanana(options);
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message,
              QStringLiteral("No se pudieron extraer los identificadores nuevos desde "
                             "BrawlhallaAir.swf. Revisa el log en: ") +
                  AppUpdater::LOGFILE());
    EXPECT_EQ(read_all(build + QStringLiteral("/UI_MainMenu.swf")), QByteArray("copy"));
}

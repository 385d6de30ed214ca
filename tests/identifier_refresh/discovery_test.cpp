/*
 * Tests discovery on FFDec output. find_target_as_file picks the .as file importing exactly four
 * haxe maps. find_values and find_team_values read the colour-scheme class's names and team
 * properties from its text. find_new_identifiers runs that chain on a game SWF through the fake
 * java. The finder calls report through a LogFn collected into a list. find_new_identifiers writes
 * the update log and signals failure by throwing Stop, which stop_status turns into a status.
 */
#include "refresh_env.h"

#include "identifier_refresh/discovery.h"
#include "identifier_refresh/update_log.h"

#include "common/errors.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace refresh_testing;
using testing_support::write_all;

namespace {

common::LogFn into(QStringList &lines) {
    return [&lines](const QString &line) { lines << line; };
}

// A file head with CRLF ends: package, brace, the four imports and a whitespace-only line, 7 lines
// in all. Tests append a body after it.
const char kFourImports[] =
    "package\r\n{\r\n   import haxe.IMap;\r\n   import haxe.ds.EnumValueMap;\r\n"
    "   import haxe.ds.IntMap;\r\n   import haxe.ds.StringMap;\r\n   \r\n";

// Text of the class sample in the test data folder, read through the updater's own reader.
QString sample_class_text() {
    return AppUpdater::read_text_dropping_invalid(
        QStringLiteral(REFRESH_TEST_DATA "/colour_scheme_class.as"));
}

// Gives the Stop status, or 0 when `run` returns normally. Any other exception escapes to the
// test.
int stop_status(const std::function<void()> &run) {
    try {
        run();
    } catch (const common::Stop &stop) {
        return stop.status();
    }
    return 0;
}

} // namespace

TEST(FindTargetAsFile, OnlyAFileImportingExactlyTheFourMapsQualifies) {
    RefreshEnv env;
    const QString dir = env.path(QStringLiteral("export/scripts"));
    const QByteArray body = "   public class X\r\n   {\r\n   }\r\n}\r\n";
    // Each file below fails one rule. Fifth has a fifth import, Three has three, Twice has four
    // import lines but only three distinct names, and Late has an import after the class body.
    write_all(dir + QStringLiteral("/haxe/ds/Fifth.as"),
              QByteArray(kFourImports) + "   import haxe.ds.TreeNode;\r\n" + body);
    write_all(dir + QStringLiteral("/Three.as"),
              "package\r\n{\r\n   import haxe.IMap;\r\n   import haxe.ds.IntMap;\r\n   import "
              "haxe.ds.StringMap;\r\n" +
                  body);
    write_all(dir + QStringLiteral("/Twice.as"),
              "package\r\n{\r\n   import haxe.IMap;\r\n   import haxe.IMap;\r\n   import "
              "haxe.ds.IntMap;\r\n   import haxe.ds.StringMap;\r\n" +
                  body);
    // A later import line inside the class still counts: the file imports five.
    write_all(dir + QStringLiteral("/Late.as"),
              QByteArray(kFourImports) + body + "   import flash.display.Sprite;\r\n");
    // The extension is not .as, so the four imports do not matter.
    write_all(dir + QStringLiteral("/Ignored.txt"), kFourImports);
    // Indented imports in another order, ending without a line break.
    write_all(dir + QStringLiteral("/§_-9Zz§.as"),
              "package\n{\n\t\timport haxe.ds.StringMap;\n  import haxe.ds.IntMap;\n import "
              "haxe.IMap;\n   import haxe.ds.EnumValueMap;\n   public class X {}\n}");

    QStringList lines;
    const auto found =
        AppUpdater::find_target_as_file(env.path(QStringLiteral("export")), into(lines));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(QFileInfo(*found).fileName(), QStringLiteral("§_-9Zz§.as"));
    // The count is 8 because the file ends without a line break: 7 newlines plus the final line.
    EXPECT_EQ(lines, QStringList{QStringLiteral("Clase encontrada: §_-9Zz§.as (8 lineas)")});
}

TEST(FindTargetAsFile, TwoCandidatesAreListedAndTheSmallerInBytesWins) {
    RefreshEnv env;
    const QString dir = env.path(QStringLiteral("export/scripts"));
    // Both files qualify. A has 7 + 2 = 9 lines and B has 7 + 1 = 8, and B is also fewer bytes.
    write_all(dir + QStringLiteral("/A.as"),
              QByteArray(kFourImports) + "   // a longer one\r\n}\r\n");
    write_all(dir + QStringLiteral("/B.as"), QByteArray(kFourImports) + "}\r\n");
    QStringList lines;
    const auto found =
        AppUpdater::find_target_as_file(env.path(QStringLiteral("export")), into(lines));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(QFileInfo(*found).fileName(), QStringLiteral("B.as"));
    // With more than one candidate, a warning lists each full path with its line count before the
    // chosen one is announced.
    EXPECT_EQ(lines, (QStringList{
                         QStringLiteral("ATENCION: se encontraron 2 clases candidatas (antes solo "
                                        "habia 1). Usando la mas pequena por defecto:"),
                         QStringLiteral("   - %1/A.as (9 lineas)").arg(dir),
                         QStringLiteral("   - %1/B.as (8 lineas)").arg(dir),
                         QStringLiteral("Clase encontrada: B.as (8 lineas)"),
                     }));
}

TEST(FindTargetAsFile, NoCandidateGivesNothing) {
    RefreshEnv env;
    write_all(env.path(QStringLiteral("export/scripts/Main.as")), "package\r\n{\r\n}\r\n");
    QStringList lines;
    // No file has the imports, so the result is empty.
    EXPECT_FALSE(AppUpdater::find_target_as_file(env.path(QStringLiteral("export")), into(lines)));
}

TEST(FindValues, ReadsTheNamesOfRealFfdecOutput) {
    QStringList lines;
    const QString text = sample_class_text();
    const auto values = AppUpdater::find_values(text, into(lines));
    ASSERT_TRUE(values.has_value());
    EXPECT_EQ(values->cls, QStringLiteral("_-9Zz"));
    EXPECT_EQ(values->vector, QStringLiteral("_-hR"));
    EXPECT_EQ(values->array, QStringLiteral("_-Wq"));
    // The summary is the last log line: 28 fields, 1 static vector and 1 array.
    EXPECT_EQ(lines.last(), QStringLiteral("find_values: 28 campos, 1 vectores static, 1 arrays"));

    const auto team = AppUpdater::find_team_values(text, into(lines));
    ASSERT_TRUE(team.has_value());
    // Team pairs come in slot order, from TeamRed1 to TeamPurple4.
    ASSERT_EQ(team->size(), 16u);
    EXPECT_EQ(team->front(), std::make_pair(QStringLiteral("TeamRed1"), QStringLiteral("_-5Fk")));
    EXPECT_EQ(team->back(), std::make_pair(QStringLiteral("TeamPurple4"), QStringLiteral("_-Dj9")));
}

TEST(FindValues, TheLastVectorAndTheLastNonStaticArrayCount) {
    // The first class has a static vector but no marker, so it is ignored. In the marked class _-b
    // is the later of two static vectors. _-s is a static Array. _-c has an initializer, _-d spans
    // a line break and _-e is Array.<int>. The marker sits inside a nested block of a function, so
    // the class body counts nested braces.
    const QString text =
        QStringLiteral("class Other { public static var v:Vector.<int>; }\n"
                       "public class §_-31J§ extends Object\n{\n"
                       "   public static var §_-a§:Vector.<§_-31J§>;\n"
                       "   public static var §_-b§:Vector.<int>;\n"
                       "   public static var §_-s§:Array;\n"
                       "   public var §_-c§:Array = [];\n"
                       "   public var §_-d§:Array\n      ;\n"
                       "   public var §_-e§:Array.<int>;\n"
                       "   function f() { if (x) { trace(\"NO_COLOR_SCHEME\"); } }\n}\n");
    QStringList lines;
    const auto values = AppUpdater::find_values(text, into(lines));
    ASSERT_TRUE(values.has_value());
    EXPECT_EQ(values->cls, QStringLiteral("_-31J"));
    // The later of the two static vectors wins.
    EXPECT_EQ(values->vector, QStringLiteral("_-b"));
    // _-d is chosen: the static _-s does not count, and the typed _-e is not counted as an Array.
    EXPECT_EQ(values->array, QStringLiteral("_-d"));
}

TEST(FindValues, RefusesWhatLacksTheClassOrItsFields) {
    struct Case {
        QString text;
        QString log_line;
    } cases[] = {
        {QStringLiteral("class A { public var x:Array; }"),
         QStringLiteral("find_values: ninguna clase contiene NO_COLOR_SCHEME")},
        {QStringLiteral("class A { public var x:Array; var n = \"NO_COLOR_SCHEME\"; }"),
         QStringLiteral("find_values: faltan campos (vector=(ninguno), array=x)")},
        // A brace inside a string ends the body before the marker.
        {QStringLiteral("class A { public static var v:Vector.<A>; var s = \"}\"; var n = "
                        "\"NO_COLOR_SCHEME\"; public var x:Array; }"),
         QStringLiteral("find_values: ninguna clase contiene NO_COLOR_SCHEME")},
    };
    // Every case yields no values, and the last log line says why.
    for (const Case &c : cases) {
        QStringList lines;
        EXPECT_FALSE(AppUpdater::find_values(c.text, into(lines))) << c.text.toStdString();
        EXPECT_EQ(lines.last(), c.log_line);
    }
}

TEST(FindTeamValues, FifteenSlotsNameTheMissingOne) {
    ffdec_double::GameIds ids;
    ids.team_slots = 15;
    QStringList lines;
    EXPECT_FALSE(
        AppUpdater::find_team_values(ffdec_double::colour_scheme_class_as(ids), into(lines)));
    // With 15 slots only the last one in slot order is absent, and its name is the only log line.
    EXPECT_EQ(lines, QStringList{QStringLiteral("find_team_values: no encontre TeamPurple4")});
}

TEST(FindNewIdentifiers, DecompilesTheMainFileThroughJavaAndReadsTheNames) {
    RefreshEnv env;
    ffdec_double::GameIds ids;
    ids.cls = QStringLiteral("_-Nw1");
    ids.vector = QStringLiteral("_-Vv2");
    ids.array = QStringLiteral("_-Ar3");
    // The game file goes through the fake java to the FFDec double, and the names come back
    // through the same finders tested above.
    const auto result = AppUpdater::find_new_identifiers(env.write_game_swf(ids));
    EXPECT_EQ(result.cls, ids.cls);
    EXPECT_EQ(result.vector, ids.vector);
    EXPECT_EQ(result.array, ids.array);
    EXPECT_EQ(result.team, ffdec_double::default_team_props());
    const QString log = env.log_text();
    EXPECT_TRUE(log.contains(QStringLiteral("Decompilados 3 scripts."))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Clase encontrada: §_-Nw1§.as (")));
    EXPECT_TRUE(log.contains(QStringLiteral("frozen=False SCRIPT_DIR=") + env.program_dir()));
}

TEST(FindNewIdentifiers, BadInputStopsWithItsStatus) {
    struct Case {
        const char *name;
        std::function<QString(RefreshEnv &)> prepare;
        int status;
        QString error;
    };
    const Case cases[] = {
        {"swf_path_is_a_folder",
         [](RefreshEnv &env) {
             const QString dir = env.path(QStringLiteral("game/BrawlhallaAir.swf"));
             QDir().mkpath(dir);
             return dir;
         },
         1, QStringLiteral("ERROR: No se encontro BrawlhallaAir.swf en '")},
        {"decompilation_fails",
         [](RefreshEnv &env) {
             write_all(env.path(QStringLiteral("game/BrawlhallaAir.swf")), "not a swf");
             return env.path(QStringLiteral("game/BrawlhallaAir.swf"));
         },
         1, QStringLiteral("ERROR: revisa el log de arriba")},
        {"no_candidate",
         [](RefreshEnv &env) {
             ffdec_double::GameIds ids;
             ids.with_imports = false;
             return env.write_game_swf(ids);
         },
         2, QStringLiteral("ERROR: No se encontro ninguna clase con exactamente esos 4 imports.")},
        {"class_without_fields",
         [](RefreshEnv &env) {
             ffdec_double::GameIds ids;
             ids.with_fields = false;
             return env.write_game_swf(ids);
         },
         2,
         QStringLiteral(
             "ERROR: no se encontro la clase con \"NO_COLOR_SCHEME\" (o sus campos) en ")},
        {"fifteen_team_slots",
         [](RefreshEnv &env) {
             ffdec_double::GameIds ids;
             ids.team_slots = 15;
             return env.write_game_swf(ids);
         },
         2, QStringLiteral("ERROR: no se encontraron los 16 identificadores de team colors en ")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh environment per case, so the update log holds only that case's run.
        RefreshEnv env;
        const QString swf = c.prepare(env);
        EXPECT_EQ(stop_status([&] { AppUpdater::find_new_identifiers(swf); }), c.status);
        EXPECT_TRUE(env.log_text().contains(c.error)) << env.log_text().toStdString();
    }
}

/*
 * Checks the definitions-file rewriters and patch_allinone by writing byte-exact input and reading
 * the file back. write_identifiers_to_allinone and write_team_identifiers_to_allinone return true
 * only when they rewrote the file, log one line per step, and throw UpdateError without writing
 * when their key is absent. patch_allinone reads the names from a class source and, on failure,
 * throws Stop with status 2 after writing the error to the update log.
 */
#include "refresh_env.h"

#include "identifier_refresh/definitions_rewrite.h"

#include "common/errors.h"
#include "scheme_engine/definitions.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace refresh_testing;
using testing_support::read_all;
using testing_support::write_all;

namespace {

// Appends every logged line to `lines`. The lambda captures the list by reference, so the list
// must outlive every call of the returned function.
common::LogFn into(QStringList &lines) {
    return [&lines](const QString &line) { lines << line; };
}

// Returns the 16 slots, TeamRed1 through TeamPurple4, mapped to "_-tR1" through "_-tP4", as the
// expected text below spells out.
AppUpdater::TeamMap new_team() {
    return ffdec_double::default_team_props();
}

} // namespace

TEST(DefinitionsRewrite, WritesBothPartsInTheirLayoutAndNothingElse) {
    RefreshEnv env;
    const QString file = env.path(QStringLiteral("AppAllInOne"));
    // The input covers the layout rules: CRLF line ends, a duplicated DEFAULT_CLASS, a value on
    // the line after its key, a trailing comment, an indented key and a team block with only two
    // entries.
    write_all(file, "# engine definitions\r\n"
                    "DEFAULT_CLASS = \"_-31J\"\r\n"
                    "DEFAULT_CLASS = \"second\"\r\n"
                    "DEFAULT_VECTOR=\r\n  \"_-gQ\"  # the vector\r\n"
                    "  DEFAULT_ARRAY = \"indented\"\r\n"
                    "DEFAULT_ARRAY = \"_-Qv\"\r\n"
                    "DEFAULT_TEAM_PROPS = {\r\n"
                    "    \"TeamRed1\": \"_-X18\",\r\n"
                    "    \"TeamRed2\": \"_-n2I\",\r\n"
                    "}  # end\r\n"
                    "tail = 1\r\n");
    QStringList lines;
    EXPECT_TRUE(
        AppUpdater::write_identifiers_to_allinone(QStringLiteral("_-Nw1"), QStringLiteral("_-Vv2"),
                                                  QStringLiteral("_-Ar3"), file, into(lines)));
    EXPECT_TRUE(AppUpdater::write_team_identifiers_to_allinone(new_team(), file, into(lines)));
    // Line ends come back as LF. Only the first column-0 DEFAULT_CLASS changes and "second" is
    // kept. The split DEFAULT_VECTOR becomes one `KEY = "value"` line that keeps its comment. The
    // indented DEFAULT_ARRAY is skipped and the column-0 one is rewritten. The team block is
    // rebuilt with four entries per line, one line per colour, keeping the comment after the
    // closing brace. `tail = 1` is untouched.
    EXPECT_EQ(read_all(file), "# engine definitions\n"
                              "DEFAULT_CLASS = \"_-Nw1\"\n"
                              "DEFAULT_CLASS = \"second\"\n"
                              "DEFAULT_VECTOR = \"_-Vv2\"  # the vector\n"
                              "  DEFAULT_ARRAY = \"indented\"\n"
                              "DEFAULT_ARRAY = \"_-Ar3\"\n"
                              "DEFAULT_TEAM_PROPS = {\n"
                              "    \"TeamRed1\": \"_-tR1\", \"TeamRed2\": \"_-tR2\", \"TeamRed3\": "
                              "\"_-tR3\", \"TeamRed4\": \"_-tR4\",\n"
                              "    \"TeamBlue1\": \"_-tB1\", \"TeamBlue2\": \"_-tB2\", "
                              "\"TeamBlue3\": \"_-tB3\", \"TeamBlue4\": \"_-tB4\",\n"
                              "    \"TeamYellow1\": \"_-tY1\", \"TeamYellow2\": \"_-tY2\", "
                              "\"TeamYellow3\": \"_-tY3\", \"TeamYellow4\": \"_-tY4\",\n"
                              "    \"TeamPurple1\": \"_-tP1\", \"TeamPurple2\": \"_-tP2\", "
                              "\"TeamPurple3\": \"_-tP3\", \"TeamPurple4\": \"_-tP4\",\n"
                              "}  # end\n"
                              "tail = 1\n");
    // Each call logs two lines: a summary, then the file it wrote. The team summary counts 16
    // slots.
    EXPECT_EQ(lines,
              (QStringList{
                  QStringLiteral("ColorSwapClass=\"_-Nw1\" Vector=\"_-Vv2\" Array=\"_-Ar3\""),
                  QStringLiteral("AppAllInOne actualizado: ") + file,
                  QStringLiteral("DEFAULT_TEAM_PROPS actualizado (16 slots)"),
                  QStringLiteral("AppAllInOne (team colors) actualizado: ") + file,
              }));
}

TEST(DefinitionsRewrite, AFileAlreadyUpToDateIsNotTouched) {
    RefreshEnv env;
    const QString file = env.path(QStringLiteral("AppAllInOne"));
    // The shipped text with CRLF ends: a rewrite would turn these into LF, as the test above
    // shows, so unchanged bytes and modification time prove that nothing was written.
    QByteArray crlf = shipped_definitions();
    crlf.replace("\n", "\r\n");
    write_all(file, crlf);
    const auto stamp = QFileInfo(file).lastModified();

    const auto shipped = AppPublic::parse_definitions(QString::fromUtf8(shipped_definitions()));
    ASSERT_TRUE(shipped.has_value());
    QStringList lines;
    // Passing back exactly the parsed values makes both rewriters find nothing to change and
    // return false.
    EXPECT_FALSE(AppUpdater::write_identifiers_to_allinone(shipped->cls, shipped->vector,
                                                           shipped->array, file, into(lines)));
    EXPECT_FALSE(
        AppUpdater::write_team_identifiers_to_allinone(shipped->team_props, file, into(lines)));
    EXPECT_EQ(read_all(file), crlf);
    EXPECT_EQ(QFileInfo(file).lastModified(), stamp);
    EXPECT_TRUE(lines.contains(QStringLiteral("AppAllInOne ya estaba al dia, sin cambios.")));
    EXPECT_TRUE(
        lines.contains(QStringLiteral("DEFAULT_TEAM_PROPS ya estaba al dia, sin cambios.")));
}

TEST(DefinitionsRewrite, MissingDefinitionsRaiseUpdateErrorAndLeaveTheFile) {
    RefreshEnv env;
    const QString file = env.path(QStringLiteral("AppAllInOne"));
    // This file lacks DEFAULT_ARRAY and DEFAULT_TEAM_PROPS, so both rewriters must throw.
    const QByteArray without_array = "DEFAULT_CLASS = \"a\"\nDEFAULT_VECTOR = \"b\"\n";
    write_all(file, without_array);
    try {
        AppUpdater::write_identifiers_to_allinone(QStringLiteral("x"), QStringLiteral("y"),
                                                  QStringLiteral("z"), file, common::silent_log);
        FAIL() << "no UpdateError";
    } catch (const common::UpdateError &e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("no encontre DEFAULT_CLASS/DEFAULT_VECTOR/DEFAULT_ARRAY en ") +
                      file);
    }
    // Although DEFAULT_CLASS and DEFAULT_VECTOR were present, neither was rewritten: the check for
    // all three keys comes before any write.
    EXPECT_EQ(read_all(file), without_array);

    try {
        AppUpdater::write_team_identifiers_to_allinone(new_team(), file, common::silent_log);
        FAIL() << "no UpdateError";
    } catch (const common::UpdateError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("no encontre DEFAULT_TEAM_PROPS en ") + file);
    }
    EXPECT_EQ(read_all(file), without_array);
}

TEST(PatchAllinone, StopsWithTwoWhenTheSourceOrTheFileLacksTheNames) {
    RefreshEnv env;
    const QString source = env.path(QStringLiteral("S.as"));
    // With default GameIds the generated class is named "_-9Zz", and patch_allinone must copy that
    // name into the definitions file.
    write_all(source, ffdec_double::colour_scheme_class_as({}).toUtf8());
    const QString defs = env.write_definitions();
    AppUpdater::patch_allinone(source, defs);
    const auto parsed = AppPublic::parse_definitions(QString::fromUtf8(read_all(defs)));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->cls, QStringLiteral("_-9Zz"));

    // A definitions file with only DEFAULT_CLASS makes patch_allinone stop with status 2.
    write_all(defs, "DEFAULT_CLASS = \"a\"\n");
    try {
        AppUpdater::patch_allinone(source, defs);
        FAIL() << "no stop";
    } catch (const common::Stop &stop) {
        EXPECT_EQ(stop.status(), 2);
    }
    // A source with no NO_COLOR_SCHEME class also stops with 2. Its logged error names the source
    // path, which the check below reads from the update log.
    write_all(source, "class A {}");
    try {
        AppUpdater::patch_allinone(source, defs);
        FAIL() << "no stop";
    } catch (const common::Stop &stop) {
        EXPECT_EQ(stop.status(), 2);
    }
    EXPECT_TRUE(env.log_text().contains(
        QStringLiteral(
            "ERROR: no se encontro la clase con \"NO_COLOR_SCHEME\" (o sus campos) en ") +
        source));
}

/*
 * Tests parse_definitions against the delivered resources/AppPublic file, read once into
 * kCanonical, and against edited copies of it. It then checks that engine load and reload keep
 * their held values when a file is bad. A parsed result holds class, vector and array identifiers
 * plus team_props, an ordered list of slot and property pairs.
 */
#include "engine_fixtures.h"

#include "scheme_engine/engine.h"

using namespace AppPublic;
using engine_testing::EngineTest;
using testing_support::read_all;
using testing_support::write_all;

namespace {

const QString kCanonical = QString::fromUtf8(read_all(RZ_SOURCE_DIR "/resources/AppPublic"));

} // namespace

TEST(Definitions, TheDeliveredFileHoldsTheDefaults) {
    const auto defs = parse_definitions(kCanonical);
    ASSERT_TRUE(defs);
    EXPECT_EQ(defs->cls, "_-31J");
    EXPECT_EQ(defs->vector, "_-gQ");
    EXPECT_EQ(defs->array, "_-Qv");
    ASSERT_EQ(defs->team_props.size(), 16u);
    EXPECT_EQ(defs->team_props.front(), (std::pair<QString, QString>{"TeamRed1", "_-X18"}));
    EXPECT_EQ(defs->team_props[10], (std::pair<QString, QString>{"TeamYellow3", "_-Kg"}));
    EXPECT_EQ(defs->team_props.back(), (std::pair<QString, QString>{"TeamPurple4", "_-865"}));
    // The delivered block lists all 16 slots in exactly the order of TEAM_SLOT_ORDER.
    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ(defs->team_props[i].first, TEAM_SLOT_ORDER()[qsizetype(i)]);
}

// CRLF or lone CR line endings, extra spaces and tabs around =, and a trailing # comment must all
// parse to the delivered values.
TEST(Definitions, LayoutVariantsReadTheSame) {
    QString crlf = kCanonical;
    crlf.replace("\n", "\r\n");
    QString cr = kCanonical;
    cr.replace("\n", "\r");
    QString spaced = kCanonical;
    spaced.replace(" = ", "   =\t ");
    QString trailing = kCanonical;
    trailing.replace("\"_-gQ\"", "\"_-gQ\"   # vector of schemes");
    // A leading comment line, no spaces around =, and a team block of only two pairs split over
    // lines.
    const QString compact = "# header comment\nDEFAULT_CLASS=\"_-31J\"\nDEFAULT_VECTOR =\"_-gQ\"\n"
                            "DEFAULT_ARRAY= \"_-Qv\"\nDEFAULT_TEAM_PROPS={\"TeamRed1\":\"_-X18\",\n"
                            "  \"TeamRed2\" :  \"_-n2I\"\n}\n";

    const auto reference = parse_definitions(kCanonical);
    ASSERT_TRUE(reference);
    for (const QString &text : {crlf, cr, spaced, trailing}) {
        const auto defs = parse_definitions(text);
        ASSERT_TRUE(defs) << text.toStdString();
        EXPECT_EQ(defs->cls, reference->cls);
        EXPECT_EQ(defs->vector, reference->vector);
        EXPECT_EQ(defs->array, reference->array);
        EXPECT_EQ(defs->team_props, reference->team_props);
    }

    // A shorter block is accepted: the missing slots simply have no property.
    const auto short_block = parse_definitions(compact);
    ASSERT_TRUE(short_block);
    EXPECT_EQ(short_block->vector, "_-gQ");
    EXPECT_EQ(short_block->team_props, (TeamProps{{"TeamRed1", "_-X18"}, {"TeamRed2", "_-n2I"}}));
}

TEST(Definitions, AMissingDefinitionFails) {
    // Each text drops or breaks one required piece: the team block, its closing brace, the array
    // line, the exact class key, or the quotes around a value. Empty text fails too.
    QString no_block = kCanonical.left(kCanonical.indexOf("DEFAULT_TEAM_PROPS"));
    QString unclosed = kCanonical;
    unclosed.replace("\n}", "\n ]");
    QString no_array = kCanonical;
    no_array.replace("DEFAULT_ARRAY =", "# DEFAULT_ARRAY =");
    QString other_name = kCanonical;
    other_name.replace("DEFAULT_CLASS =", "DEFAULT_CLASSES =");
    QString unquoted = kCanonical;
    unquoted.replace("\"_-gQ\"", "_-gQ");
    for (const QString &text : {no_block, unclosed, no_array, other_name, unquoted, QString()})
        EXPECT_FALSE(parse_definitions(text)) << text.toStdString();
}

TEST_F(EngineTest, ReloadKeepsTheHeldValuesOnFailure) {
    const QString path = file("engine/AppPublic");
    QString renamed = kCanonical;
    // The changed values show that load_definitions takes identifiers from the file, not from
    // defaults.
    renamed.replace("_-31J", "_-NEW").replace("_-Kg", "_-K9");
    write_all(path, renamed.toUtf8());
    ASSERT_TRUE(load_definitions(path));
    EXPECT_EQ(definitions_path(), path);
    EXPECT_EQ(get_identifiers().cls, "_-NEW");
    EXPECT_EQ(team_property("TeamYellow3"), "_-K9");

    // A file with only a class line is incomplete, so reload fails and the earlier class and all
    // 16 team pairs stay.
    write_all(path, "DEFAULT_CLASS = \"_-BROKEN\"\n");
    EXPECT_FALSE(reload_definitions());
    EXPECT_EQ(get_identifiers().cls, "_-NEW");
    EXPECT_EQ(get_team_identifiers().size(), 16u);

    // A missing file fails both reload, which rereads definitions_path, and a fresh load, and the
    // held values are left untouched.
    QFile::remove(path);
    EXPECT_FALSE(reload_definitions());
    EXPECT_FALSE(load_definitions(path));
    EXPECT_EQ(get_identifiers().cls, "_-NEW");

    write_all(path, kCanonical.toUtf8());
    EXPECT_TRUE(reload_definitions());
    EXPECT_EQ(get_identifiers().cls, "_-31J");
    EXPECT_EQ(team_property("TeamYellow3"), "_-Kg");
    EXPECT_FALSE(team_property("TeamGreen1"));
}

/*
 * Tests how the scheme stores become the combined pcode text and the file
 * export/MultiColorSwap.pcode. Normal and team entries are given as ordered JSON objects and
 * passed to the build functions, and the result is compared with golden files byte for byte. The
 * block comment lines are pulled out so the tests can check which blocks are written and in what
 * order. Other tests cover store entries of the wrong shape and an export folder that cannot be
 * made.
 */
#include "engine_fixtures.h"

#include "scheme_engine/engine.h"

#include <QRegularExpression>

using namespace AppPublic;
using common::ordered_json;
using engine_testing::EngineTest;
using testing_support::read_all;
using testing_support::write_all;

namespace {

// Reads an expected output from the golden folder in the source tree. Tests compare against it
// byte for byte, so any change to the writer's text must also be made in the golden file.
QByteArray golden(const char *name) {
    return read_all(QStringLiteral(RZ_SOURCE_DIR "/tests/scheme_engine/golden/") +
                    QLatin1String(name));
}

// A normal store entry: 35 copies of one colour and the given pushbyte. The colour value shows
// which entry produced a block.
ordered_json entry(qint64 pushbyte, quint32 colour) {
    return {{"colors", ordered_json(std::vector<quint32>(35, colour))}, {"pushbyte", pushbyte}};
}

// A team store entry with 35 copies of one colour. It has a scheme_name and no pushbyte.
ordered_json team_entry(quint32 colour) {
    return {{"colors", ordered_json(std::vector<quint32>(35, colour))}, {"scheme_name", "x"}};
}

// The comment lines of the blocks, in text order.
QStringList block_comments(const QString &text) {
    // MultilineOption lets ^ and $ match at each line. Only lines indented by exactly 12 spaces
    // and wrapped in "; ---- ... ----" count, and capture 1 is the block's label.
    static const QRegularExpression comment(QStringLiteral("^ {12}; ---- (.*) ----$"),
                                            QRegularExpression::MultilineOption);
    QStringList found;
    auto it = comment.globalMatch(text);
    while (it.hasNext())
        found << it.next().captured(1);
    return found;
}

} // namespace

TEST_F(EngineTest, EmptyStoresGiveHeaderAndFooterOnly) {
    // With no stores, the writer still produces a whole method and returns the path it wrote.
    const QString path = write_combined_pcode(base(), "_-31J", "_-gQ", "_-Qv");
    EXPECT_EQ(path, file("export/MultiColorSwap.pcode"));
    const QByteArray bytes = read_all(path);
    EXPECT_EQ(bytes.size(), 1109);
    EXPECT_EQ(bytes.count("\r\n"), 38);
    // 38 CRLF pairs and 38 LF bytes in total means every line break is CRLF.
    EXPECT_EQ(bytes.count('\n'), 38); // no bare LF
    EXPECT_TRUE(bytes.startsWith("\r\nmethod\r\n"));
    // The file has no final line break after the footer.
    EXPECT_TRUE(bytes.endsWith("\r\nend ; method"));
    EXPECT_EQ(bytes, golden("empty.pcode"));
}

TEST_F(EngineTest, OneNormalAndOneTeamSchemeMatchTheGoldenFile) {
    // Colours chosen so that each entry of the table differs; 0 and 22-25 stay 0.
    const QString normal = engine_testing::full_scheme_xml([](int i) { return i * 0x010101u; });
    const QString team = engine_testing::full_scheme_xml([](int) { return 0xFF0000u; });
    OperationOptions file_only;
    // With injection off, install only updates the store and rewrites the pcode, so no FFDec is
    // needed.
    file_only.do_inject = false;
    ASSERT_TRUE(install_scheme_and_inject(normal, "Café Noir", 40, base(), file_only).success);
    ASSERT_TRUE(
        install_team_scheme_and_inject(team, "Red", "TeamBlue2", base(), file_only).success);

    const QByteArray bytes = read_all(file("export/MultiColorSwap.pcode"));
    // Splitting on CRLF gives one more piece than there are breaks, so 130 pieces means 129
    // breaks.
    EXPECT_EQ(QString::fromUtf8(bytes).split("\r\n").size(), 130);
    EXPECT_EQ(bytes, golden("normal_and_team.pcode"));
}

TEST_F(EngineTest, BlocksFollowPushbyteThenTeamSlotOrder) {
    ordered_json normal = ordered_json::object();
    normal["forty"] = entry(40, 1);
    normal["thirty-two"] = entry(32, 2);
    normal["fifty-one"] = entry(51, 3);
    normal["also-forty"] = entry(40, 4); // equal pushbytes keep the store's order
    ordered_json team = ordered_json::object();
    team["TeamBlue2"] = team_entry(5);
    team["NotASlot"] = team_entry(6);
    team["TeamRed1"] = team_entry(7);

    // The store order is forty, thirty-two, fifty-one, also-forty for normal entries and
    // TeamBlue2, NotASlot, TeamRed1 for team entries. The expected output differs from both.
    const QString text = build_combined_pcode("C", "V", "A", normal, team);
    // Normal blocks are sorted by pushbyte, 32 < 40 = 40 < 51, and ties keep store order. Team
    // blocks come after all normal blocks. TeamRed1 comes before TeamBlue2 even though the store
    // lists TeamBlue2 first.
    EXPECT_EQ(block_comments(text),
              (QStringList{"thirty-two (pushbyte 32)", "forty (pushbyte 40)",
                           "also-forty (pushbyte 40)", "fifty-one (pushbyte 51)",
                           "TeamRed1 (_-X18) \u2014 acceso directo por nombre, no por indice",
                           "TeamBlue2 (_-x5p) \u2014 acceso directo por nombre, no por indice"}));
    // NotASlot is not a team slot, so its colour 6 is never written and it gets no block.
    EXPECT_FALSE(text.contains("pushuint 6"));

    // The narrower variants: normal blocks only, and team blocks behind the team header.
    const QString merged = build_merged_pcode("C", "V", "A", normal);
    EXPECT_EQ(block_comments(merged).size(), 4);
    // The merged variant has no team block, so the TeamRed1 property lookup is absent.
    EXPECT_FALSE(merged.contains("getlocal 5\n            getproperty QName(PackageNamespace"
                                 "(\"\",\"4\"),\"_-X18\")"));
    const QString merged_team = build_merged_team_pcode("C", "A", team);
    EXPECT_TRUE(merged_team.startsWith(build_team_header("C")));
    EXPECT_FALSE(merged_team.contains("setlocal 7"));
    EXPECT_EQ(block_comments(merged_team).size(), 2);
    // The line count is a sum with one 45-line term for each of the two team blocks.
    EXPECT_EQ(merged_team.split('\n').size(), 31 + 45 + 45 + 5);
}

TEST_F(EngineTest, SlotWithoutPropertyIsSkipped) {
    QString defs = QString::fromUtf8(read_all(RZ_SOURCE_DIR "/resources/AppPublic"));
    // Removes the TeamRed1 mapping and blanks TeamBlue2's property in a copy of the definitions,
    // then loads that copy.
    defs.replace("\"TeamRed1\": \"_-X18\", ", "").replace("\"_-x5p\"", "\"\"");
    write_all(file("engine/AppPublic"), defs.toUtf8());
    ASSERT_TRUE(load_definitions(file("engine/AppPublic")));

    ordered_json team = ordered_json::object();
    team["TeamRed1"] = team_entry(1);
    team["TeamBlue2"] = team_entry(2);
    team["TeamPurple4"] = team_entry(3);
    const QString text = build_combined_pcode("C", "V", "A", ordered_json::object(), team);
    // Both slots that lost their property are skipped without an error, which leaves TeamPurple4
    // alone.
    EXPECT_EQ(block_comments(text),
              QStringList{"TeamPurple4 (_-865) \u2014 acceso directo por nombre, no por indice"});
    // Same layout as the merged team text: a header, one 45-line block and the footer.
    EXPECT_EQ(text.split('\n').size(), 34 + 45 + 5);
}

TEST(PcodeWriter, MalformedStoreEntriesAreErrors) {
    const ordered_json empty = ordered_json::object();
    const std::vector<ordered_json> bad_normal = {
        {{"n", {{"colors", {1, 2}}}}},
        {{"n", {{"pushbyte", 32}}}},
        {{"n", {{"colors", {1}}, {"pushbyte", "32"}}}},
        {{"n", {{"colors", {-1}}, {"pushbyte", 32}}}},
        {{"n", {{"colors", {"#FF0000"}}, {"pushbyte", 32}}}},
        {{"n", 5}},
    };
    // Bad shapes: no pushbyte, no colors, a pushbyte given as a string, a negative colour, a
    // colour given as a string, and an entry that is not an object. Each one must throw rather
    // than be skipped.
    for (const auto &normal : bad_normal)
        EXPECT_THROW(build_combined_pcode("C", "V", "A", normal, empty), std::exception)
            << normal.dump();
    // A team entry without colors is an error as well, even for a valid slot.
    EXPECT_THROW(build_combined_pcode("C", "V", "A", empty, {{"TeamRed1", {{"scheme_name", "x"}}}}),
                 std::exception);
}

TEST_F(EngineTest, WritingFailsWhenTheExportFolderCannotBeMade) {
    // A plain file named export stands where the folder must be created, so the write throws.
    write_all(file("export"), "a file where the folder should be");
    EXPECT_THROW(write_combined_pcode(base(), "C", "V", "A"), std::exception);
}

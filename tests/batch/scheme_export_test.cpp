/*
 * Checks the colour-scheme side of the batch tool: scheme XML is parsed into ColorSchemeType
 * values of 35 colours, each value renders to P-code text, and the import step turns a folder of
 * sheets and scheme files into P-code files and palette images. The only_scheme helper parses one
 * fixture and expects exactly one scheme in it. Colour decoding is checked twice for each case:
 * against a fixed number and against the engine's own decoder on the same element, so the batch
 * reader and the engine cannot drift apart. Pipeline tests run inside a PipelineDir and inspect
 * the export and img folders left behind.
 */
#include "batch/scheme_export.h"

#include "batch_test_support.h"
#include "common/errors.h"
#include "common/xml_value.h"
#include "scheme_engine/scheme_tables.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace batch_testing;
using AppBatch::ColorSchemeType;

namespace {

// Needs a file with at least one scheme, because front() on an empty result is undefined. With
// several schemes the count check fails, but the first scheme is still returned.
ColorSchemeType only_scheme(const QByteArray &file) {
    const auto schemes = AppBatch::GenerateColorSchemes(common::parse_xml(QString::fromUtf8(file)));
    EXPECT_EQ(schemes.size(), 1u);
    return schemes.front();
}

} // namespace

// The golden file was written from the documented 82-line layout, not from this code.
TEST(PerSchemePCode, MatchesTheKnownSchemeByteForByte) {
    const ColorSchemeType scheme = only_scheme(fixture("known_scheme.xml"));
    EXPECT_EQ(scheme.name, "Known");
    // CLS, VEC and ARR come from the shared test support, and the same three are passed to every
    // writer and pipeline call below.
    const QString text = scheme.ExportToPCode(CLS, VEC, ARR);
    EXPECT_EQ(text.toUtf8(), fixture("known_scheme.pcode"));
    // The 82 lines are separated by 81 breaks, so the final line carries no trailing break.
    EXPECT_EQ(text.count('\n'), 81);
}

// 34 and 36 test one entry short and one entry over the required table size.
TEST(PerSchemePCode, NeedsExactly35Colours) {
    const AppBatch::PCode writer(CLS, VEC, ARR);
    EXPECT_THROW(writer.Generate(AppPublic::ColorTable(34, 0)), common::AppError);
    EXPECT_THROW(writer.Generate(AppPublic::ColorTable(36, 0)), common::AppError);
}

// Colour texts as a designer writes them, and what each reads as; always the engine's
// own decoding of the same element.
TEST(SchemeColours, ReadEachSwapLikeTheEngine) {
    // swaps is the text put inside the scheme, key is the slot that is read back, and expected is
    // the number it must decode to. The rows show several results. FF8800 reads as 16746496
    // (0xFF8800). A #0x prefix, blanks between byte pairs and a 0X prefix are all accepted. Five
    // bytes, three digits, a non-hex digit, a bare #, an empty element, an attribute or a repeated
    // element all read as 0. A WeaponDk_Swap never fills the WeaponAcc_Swap slot.
    struct Case {
        QString swaps;
        QString key;
        quint32 expected;
    } cases[] = {
        {"<Hair_Swap>FF8800</Hair_Swap>", "Hair_Swap", 16746496},
        {"<Hair_Swap>#0x00FF</Hair_Swap>", "Hair_Swap", 255},
        {"<Hair_Swap>FFFFFFFF</Hair_Swap>", "Hair_Swap", 4294967295u},
        {"<Hair_Swap>0102030405</Hair_Swap>", "Hair_Swap", 0},
        {"<Hair_Swap>ff 88 00</Hair_Swap>", "Hair_Swap", 0xFF8800},
        {"<Hair_Swap>0X0a0B0c</Hair_Swap>", "Hair_Swap", 0x0A0B0C},
        {"<Hair_Swap>FFF</Hair_Swap>", "Hair_Swap", 0},
        {"<Hair_Swap>GG0000</Hair_Swap>", "Hair_Swap", 0},
        {"<Hair_Swap>#</Hair_Swap>", "Hair_Swap", 0},
        {"<Hair_Swap/>", "Hair_Swap", 0},
        {"<Hair_Swap a=\"1\">FF0000</Hair_Swap>", "Hair_Swap", 0},
        {"<Hair_Swap>FF0000</Hair_Swap><Hair_Swap>00FF00</Hair_Swap>", "Hair_Swap", 0},
        {"<WeaponDk_Swap>010203</WeaponDk_Swap>", "WeaponAcc_Swap", 0},
        {"<WeaponAcc_Swap>010203</WeaponAcc_Swap>", "WeaponAcc_Swap", 0x010203},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.swaps.toStdString());
        const QByteArray file = scheme_file("S", c.swaps);
        const ColorSchemeType scheme = only_scheme(file);
        // Every scheme has 35 colours, even one built from a single swap element.
        ASSERT_EQ(scheme.colors.size(), 35u);
        const auto &map = AppPublic::SWAP_KEY_TO_INDEX();
        // The key is found by a linear search over the key/index pairs, and that index gives the
        // slot to read.
        const auto entry =
            std::find_if(map.begin(), map.end(), [&](const auto &kv) { return kv.first == c.key; });
        ASSERT_NE(entry, map.end());
        EXPECT_EQ(scheme.colors[size_t(entry->second)], c.expected);
        // The file is parsed again so the decoder gets the raw element. In the WeaponDk row no
        // WeaponAcc_Swap element exists, and both sides must still agree on 0.
        const common::XmlValue element = common::parse_xml(QString::fromUtf8(file))
                                             .value("ColorSchemeTypes")
                                             .value("ColorSchemeType")
                                             .value(c.key);
        EXPECT_EQ(scheme.colors[size_t(entry->second)], AppPublic::_decode_swap_hex(element));
    }
}

// Every mapped key gets FFFFFF, and an unmapped Extra_Swap is added. Indices 0 and 22 to 25 have
// no key, and exactly 30 slots take the value, so Extra_Swap lands in no slot.
TEST(SchemeColours, UnmappedEntriesStayZero) {
    QString all;
    for (const auto &[key, index] : AppPublic::SWAP_KEY_TO_INDEX())
        all += QStringLiteral("<%1>FFFFFF</%1>").arg(key);
    all += "<Extra_Swap>123456</Extra_Swap>";
    const ColorSchemeType scheme = only_scheme(scheme_file("S", all));
    for (const int index : {0, 22, 23, 24, 25})
        EXPECT_EQ(scheme.colors[size_t(index)], 0u) << index;
    EXPECT_EQ(std::count(scheme.colors.begin(), scheme.colors.end(), 0xFFFFFFu), 30);
}

TEST(SchemeFiles, GenerateOneSchemePerElementOrFail) {
    const auto two = AppBatch::GenerateColorSchemes(common::parse_xml(
        "<ColorSchemeTypes><ColorSchemeType ColorSchemeName=\"A\"/>"
        "<ColorSchemeType ColorSchemeName=\"B\"><Hair_Swap>010101</Hair_Swap></ColorSchemeType>"
        "</ColorSchemeTypes>"));
    // Schemes come back in document order, and an element with no swaps still becomes a scheme.
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].name, "A");
    EXPECT_EQ(two[1].name, "B");
    // B's Hair_Swap maps to index 2.
    EXPECT_EQ(two[1].colors[2], 0x010101u);

    // Each of these is refused: a wrong root, a wrong child, a ColorSchemeType without
    // ColorSchemeName, another nameless scheme holding a short value, and a lone ColorSchemeType
    // with no wrapper.
    for (const char *bad : {"<Other/>", "<ColorSchemeTypes><X/></ColorSchemeTypes>",
                            "<ColorSchemeTypes><ColorSchemeType/></ColorSchemeTypes>",
                            "<ColorSchemeTypes><ColorSchemeType><Hair_Swap>01</Hair_Swap>"
                            "</ColorSchemeType></ColorSchemeTypes>",
                            "<ColorSchemeType ColorSchemeName=\"A\"/>"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(AppBatch::GenerateColorSchemes(common::parse_xml(bad)), common::AppError);
    }
    // An unreadable file reads as an empty map, which then lacks ColorSchemeTypes.
    PipelineDir dir;
    dir.write("broken.xml", "<ColorSchemeTypes><oops></ColorSchemeTypes>");
    EXPECT_THROW(AppBatch::GenerateColorSchemes(AppBatch::LoadXML(dir.path("broken.xml"))),
                 common::AppError);
    // A missing file also gives an empty map instead of throwing.
    EXPECT_TRUE(AppBatch::LoadXML(dir.path("missing.xml")).keys().isEmpty());
}

// Step 2 over a whole import folder: sheets become scheme files, every scheme gets its
// P-code file and palette image, and a bad file is skipped without stopping the rest.
TEST(ExecutePipeline, ProcessesEveryFileAndSkipsBadOnes) {
    PipelineDir dir;
    dir.write("import/Sheet.svg",
              "<svg><g/><g><rect id=\"Hair_Swap\" style=\"fill:#ff8800\"/></g></svg>");
    // The broken file sits among good ones, so the outputs for After show that work went on past
    // the failure.
    dir.write("import/1-broken.xml", "<ColorSchemeTypes><oops></ColorSchemeTypes>");
    // One file holds two schemes both named Twin, plus a Solo with no swaps.
    dir.write("import/two.xml",
              "<ColorSchemeTypes><ColorSchemeType ColorSchemeName=\"Twin\">"
              "<Hair_Swap>111111</Hair_Swap></ColorSchemeType>"
              "<ColorSchemeType ColorSchemeName=\"Twin\"><Hair_Swap>222222</Hair_Swap>"
              "</ColorSchemeType><ColorSchemeType ColorSchemeName=\"Solo\"/></ColorSchemeTypes>");
    // The upper-case .XML suffix is not picked up, as the check on Upper.pcode below shows.
    dir.write("import/upper.XML", scheme_file("Upper", ""));
    dir.write("import/escape.xml", scheme_file("../Escaped", "") + "");
    dir.write("import/z-after.xml", scheme_file("After", ""));

    // Sheet.svg is first converted into Sheet.xml beside it, and that file is then exported like
    // any scheme file.
    AppBatch::run_execute_pipeline(CLS, VEC, ARR, dir.path("import"));

    EXPECT_TRUE(dir.exists("import/Sheet.xml"));
    for (const char *name : {"Sheet", "Twin", "Solo", "After"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(dir.exists(QStringLiteral("export/%1.pcode").arg(name)));
        // Every palette image is 500 by 500 pixels.
        EXPECT_EQ(QImage(dir.path(QStringLiteral("img/%1.png").arg(name))).size(), QSize(500, 500));
    }
    // fill:#ff8800 becomes pushuint 16746496, which is 0xFF8800 in decimal.
    EXPECT_TRUE(dir.read("export/Sheet.pcode").contains("pushuint 16746496\n"));
    // Same name twice: the second scheme replaces the first.
    EXPECT_TRUE(dir.read("export/Twin.pcode").contains("pushuint 2236962\n"));
    EXPECT_FALSE(dir.exists("export/Upper.pcode"));
    // A name that would leave the export folder writes nothing anywhere.
    EXPECT_FALSE(dir.exists("Escaped.pcode"));
    EXPECT_FALSE(dir.exists("Escaped.png"));
}

// An absent import folder is created, and the run stops before making export or img.
TEST(ExecutePipeline, CreatesAMissingImportFolderAndStops) {
    PipelineDir dir;
    AppBatch::run_execute_pipeline(CLS, VEC, ARR, dir.path("import"));
    EXPECT_TRUE(dir.exists("import"));
    EXPECT_FALSE(dir.exists("export"));
    EXPECT_FALSE(dir.exists("img"));
}

TEST(ExecutePipeline, ExportWritesPlatformLineBreaks) {
    PipelineDir dir;
    // ExportColorSchemes takes no target folder, yet its file appears as export/Known.pcode inside
    // the PipelineDir.
    AppBatch::ExportColorSchemes({only_scheme(fixture("known_scheme.xml"))}, CLS, VEC, ARR);
#ifdef Q_OS_WIN
    // On Windows every LF of the fixture is written as CRLF; on other platforms the bytes match
    // the fixture exactly.
    EXPECT_EQ(dir.read("export/Known.pcode"), fixture("known_scheme.pcode").replace("\n", "\r\n"));
#else
    EXPECT_EQ(dir.read("export/Known.pcode"), fixture("known_scheme.pcode"));
#endif
}

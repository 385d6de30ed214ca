/*
 * Checks the conversion of SVG colour sheets into scheme XML. parse_svg reads the second <g> of a
 * sheet. It turns each <rect> id and the fill of its style into one swap element of a single
 * ColorSchemeType named after the file. It writes the result beside the sheet and returns that
 * path, or throws an AppError and writes nothing. The rect and svg helpers build sheets from
 * fragments, and ConversionCase pairs each sheet with either the exact expected bytes or part of
 * the refusal text. convert_all_svgs applies the same conversion to a whole folder.
 */
#include "batch/svg_import.h"

#include "batch_test_support.h"
#include "common/errors.h"

#include <gtest/gtest.h>

using namespace batch_testing;

namespace {

// Every rect has the same fixed 10 by 10 size, so only id and style vary between sheets.
QString rect(const QString &id, const QString &style) {
    return QStringLiteral("<rect id=\"%1\" style=\"%2\" width=\"10\" height=\"10\"/>")
        .arg(id, style);
}

// Wraps the fragments in a complete document with an XML declaration and the SVG namespace.
QByteArray svg(const QString &groups) {
    return (QStringLiteral(
                "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\">\n") +
            groups + QStringLiteral("\n</svg>\n"))
        .toUtf8();
}

struct ConversionCase {
    const char *label;
    QString groups;
    QByteArray expected_xml; // empty: the sheet must be refused
    QString error_part;      // part of the refusal's text
};

} // namespace

// Each sheet is converted beside itself; the output is compared byte for byte.
TEST(SvgImport, ConvertsSheetsOrRefusesThem) {
    // The fill comes first in one style and last in the other, and both must be found.
    const QString body = rect("Hair_Swap", "fill:#112233;stroke:none") +
                         rect("Body1_Swap", "stroke:none;fill:#AABBCC");
    // The output has no declaration and no line breaks. It holds one scheme named Sheet after the
    // file, and each fill is copied with its '#'.
    const QByteArray two_swaps = "<ColorSchemeTypes><ColorSchemeType ColorSchemeName=\"Sheet\">"
                                 "<Hair_Swap>#112233</Hair_Swap><Body1_Swap>#AABBCC</Body1_Swap>"
                                 "</ColorSchemeType></ColorSchemeTypes>";
    // Sheets with fewer than two groups are refused with their total group count. A second group
    // that is empty or has no rect is also refused. So are a trailing semicolon, a style without
    // fill, a rect without id, and an id that cannot be an element name. Fill text is copied
    // verbatim after "fill:". An empty fill gives a self-closing element, and an ampersand is
    // escaped again on output.
    const ConversionCase cases[] = {
        {"three groups use the second",
         "<g><rect id=\"Skip_Swap\" style=\"fill:#000001\"/></g><g>" + body +
             "</g><g><rect id=\"Also_Swap\" style=\"fill:#000002\"/></g>",
         two_swaps,
         {}},
        {"one group", "<g>" + body + "</g>", {}, "(tiene 1 grupo(s) <g> en total)"},
        {"one empty group", "<g/>", {}, "(tiene 1 grupo(s) <g> en total)"},
        {"no group",
         "<rect id=\"Hair_Swap\" style=\"fill:#112233\"/>",
         {},
         "(tiene 0 grupo(s) <g> en total)"},
        {"empty second group", "<g/><g></g>", {}, "no tiene ningun <rect> dentro del segundo <g>."},
        {"second group without rects",
         "<g/><g><circle r=\"1\"/></g>",
         {},
         "no tiene ningun <rect>"},
        {"trailing semicolon", "<g/><g>" + rect("Hair_Swap", "fill:#112233;") + "</g>", {}, ""},
        {"style without fill", "<g/><g>" + rect("Hair_Swap", "stroke:none") + "</g>", {}, ""},
        {"rect without id", "<g/><g><rect style=\"fill:#112233\"/></g>", {}, ""},
        {"fill with a blank is kept as written",
         "<g/><g>" + rect("Hair_Swap", "fill: #112233") + "</g>",
         "<ColorSchemeTypes><ColorSchemeType ColorSchemeName=\"Sheet\">"
         "<Hair_Swap> #112233</Hair_Swap></ColorSchemeType></ColorSchemeTypes>",
         {}},
        {"empty fill uses the short form",
         "<g/><g>" + rect("Hair_Swap", "fill:") + rect("Hair_Swap", "fill:a&amp;b") + "</g>",
         "<ColorSchemeTypes><ColorSchemeType ColorSchemeName=\"Sheet\">"
         "<Hair_Swap/><Hair_Swap>a&amp;b</Hair_Swap></ColorSchemeType></ColorSchemeTypes>",
         {}},
        {"id that is no element name", "<g/><g>" + rect("a b", "fill:#112233") + "</g>", {}, ""},
    };
    for (const ConversionCase &c : cases) {
        SCOPED_TRACE(c.label);
        PipelineDir dir;
        dir.write("Sheet.svg", svg(c.groups));
        // An empty expected_xml marks a case that must be refused.
        if (c.expected_xml.isEmpty()) {
            try {
                AppBatch::parse_svg(dir.path("Sheet.svg"));
                ADD_FAILURE() << "accepted";
            } catch (const common::AppError &e) {
                // Every string contains the empty string, so rows with no error_part only check
                // that an AppError was thrown.
                EXPECT_TRUE(e.message().contains(c.error_part)) << e.message().toStdString();
                if (!c.error_part.isEmpty()) {
                    // Where text is given, the message must also begin with the sheet's path in
                    // quotes.
                    EXPECT_TRUE(e.message().startsWith("\"" + dir.path("Sheet.svg") + "\""));
                }
            }
            // A refused sheet must leave no XML behind.
            EXPECT_FALSE(dir.exists("Sheet.xml"));
        } else {
            // The returned path is the XML file beside the sheet.
            EXPECT_EQ(AppBatch::parse_svg(dir.path("Sheet.svg")), dir.path("Sheet.xml"));
            EXPECT_EQ(dir.read("Sheet.xml"), c.expected_xml);
        }
    }
}

// The scheme name comes from the file's base name, and the ó (code point 243) goes out as &#243;.
TEST(SvgImport, WritesNonAsciiAsCharacterReferences) {
    PipelineDir dir;
    dir.write(QStringLiteral("Colección.svg"),
              svg("<g/><g>" + rect("Hair_Swap", QStringLiteral("fill:#ff8800")) + "</g>"));
    AppBatch::parse_svg(dir.path(QStringLiteral("Colección.svg")));
    EXPECT_EQ(dir.read(QStringLiteral("Colección.xml")),
              "<ColorSchemeTypes><ColorSchemeType ColorSchemeName=\"Colecci&#243;n\">"
              "<Hair_Swap>#ff8800</Hair_Swap></ColorSchemeType></ColorSchemeTypes>");
}

TEST(SvgImport, RefusesPathsWithoutSvgSuffix) {
    PipelineDir dir;
    // The suffix check is case-sensitive, and the refusal text has a fixed wording that does not
    // name the path.
    dir.write("Sheet.SVG", svg("<g/><g>" + rect("Hair_Swap", "fill:#112233") + "</g>"));
    try {
        AppBatch::parse_svg(dir.path("Sheet.SVG"));
        FAIL() << "accepted";
    } catch (const common::AppError &e) {
        EXPECT_EQ(e.message(), "File must be an SVG file");
    }
}

// The folder pass converts every good sheet, goes on after a bad one and leaves sheets
// whose suffix is not exactly ".svg" alone.
TEST(SvgImport, ConvertsAFolderSkippingBadSheets) {
    PipelineDir dir;
    const QByteArray good = svg("<g/><g>" + rect("Hair_Swap", "fill:#112233") + "</g>");
    dir.write("import/a.svg", good);
    // b.svg has only one group, so its conversion fails between two good sheets.
    dir.write("import/b.svg", svg("<g/>"));
    dir.write("import/c.svg", good);
    dir.write("import/Upper.SVG", good);
    // A folder named sub.svg holds a good sheet. Neither the folder nor its content is converted,
    // so the pass does not descend into subfolders.
    dir.write("import/sub.svg/inner.svg", good);
    AppBatch::convert_all_svgs(dir.path("import"));
    EXPECT_TRUE(dir.exists("import/a.xml"));
    EXPECT_FALSE(dir.exists("import/b.xml"));
    EXPECT_TRUE(dir.exists("import/c.xml"));
    EXPECT_FALSE(dir.exists("import/Upper.xml"));
    EXPECT_FALSE(dir.exists("import/sub.svg/inner.xml"));
}

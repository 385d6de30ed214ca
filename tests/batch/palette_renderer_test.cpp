#include "batch/palette_renderer.h"

#include "batch_test_support.h"
#include "common/errors.h"
#include "common/xml_value.h"
#include "scheme_engine/scheme_tables.h"
#include "test_env.h"

#include <QDir>
#include <QFontInfo>
#include <QImage>

#include <gtest/gtest.h>

using namespace batch_testing;
using AppBatch::PaletteRenderer;

namespace {

const QRgb GREY = qRgb(155, 155, 155);

common::XmlValue scheme_element(const QString &name, const QString &swaps) {
    return common::parse_xml(QString::fromUtf8(scheme_file(name, swaps)))
        .value("ColorSchemeTypes")
        .value("ColorSchemeType");
}

QString all_swaps(const QString &colour) {
    QString swaps;
    for (const auto &[key, index] : AppPublic::SWAP_KEY_TO_INDEX())
        swaps += QStringLiteral("<%1>%2</%1>").arg(key, colour);
    return swaps;
}

QImage render(const PipelineDir &dir, const QString &name, const QString &swaps) {
    PaletteRenderer renderer(scheme_element(name, swaps));
    renderer.Render(dir.path("img/" + name + ".png"));
    return QImage(dir.path("img/" + name + ".png")).convertToFormat(QImage::Format_RGB32);
}

// Top left corner of the square of grid cell (column x, row y).
QPoint corner(int x, int y) {
    return {150 + 57 * x, 90 + 57 * y};
}

} // namespace

// All 30 swaps white: a white square with a black one-pixel border wherever the grid has
// a swap, background everywhere else, and the last square ending at (485, 425).
TEST(PaletteRenderer, DrawsSquaresWhereTheGridHasSwaps) {
    PipelineDir dir;
    const QImage img = render(dir, "White", all_swaps("#FFFFFF"));
    ASSERT_EQ(img.size(), QSize(500, 500));

    const bool empty_cell[6][6] = {
        {true, false, false, false, true, true},    {false, false, false, false, false, false},
        {false, false, false, false, false, false}, {false, false, false, false, false, false},
        {false, false, false, false, true, true},   {false, false, false, false, true, false},
    };
    int squares = 0;
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6; ++x) {
            SCOPED_TRACE(testing::Message() << "row " << y << " column " << x);
            const QPoint c = corner(x, y);
            if (empty_cell[y][x]) {
                EXPECT_EQ(img.pixel(c), GREY);
                EXPECT_EQ(img.pixel(c + QPoint(25, 25)), GREY);
                continue;
            }
            ++squares;
            EXPECT_EQ(img.pixel(c), qRgb(0, 0, 0));
            EXPECT_EQ(img.pixel(c + QPoint(50, 50)), qRgb(0, 0, 0));
            EXPECT_EQ(img.pixel(c + QPoint(1, 1)), qRgb(255, 255, 255));
            EXPECT_EQ(img.pixel(c + QPoint(49, 49)), qRgb(255, 255, 255));
            EXPECT_EQ(img.pixel(c + QPoint(51, 51)), GREY); // the gap between squares
            EXPECT_EQ(img.pixel(c - QPoint(1, 1)), GREY);
        }
    }
    EXPECT_EQ(squares, 30);
    EXPECT_EQ(img.pixel(485, 425), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(486, 425), GREY);
    EXPECT_EQ(img.pixel(485, 426), GREY);
}

TEST(PaletteRenderer, CellColoursFollowTheSwapValues) {
    struct Case {
        QString value;
        QRgb fill; // GREY: no square
        QRgb border;
    } cases[] = {
        {"#000000", GREY, GREY},
        {"#010101", qRgb(1, 1, 1), qRgb(254, 254, 254)},
        {"#FF8800", qRgb(255, 136, 0), qRgb(0, 119, 255)},
        {"AA112233", qRgb(17, 34, 51), qRgb(238, 221, 204)},
        {"not a colour", GREY, GREY},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        PipelineDir dir;
        const QImage img = render(dir, "S", "<Body1_Swap>" + c.value + "</Body1_Swap>");
        const QPoint at = corner(2, 1);
        EXPECT_EQ(img.pixel(at + QPoint(25, 25)), c.fill);
        EXPECT_EQ(img.pixel(at), c.border);
        EXPECT_EQ(img.pixel(corner(1, 1) + QPoint(25, 25)), GREY); // a missing key
    }
}

// The title is white text outlined in black at the top; the labels are black text left
// of the squares. Text pixels are only counted, since glyph shapes depend on the font.
TEST(PaletteRenderer, DrawsTitleAndLabels) {
    PipelineDir dir;
    const QImage img = render(dir, "Title", "");
    int white = 0, black = 0;
    for (int y = 0; y < 85; ++y)
        for (int x = 0; x < 500; ++x) {
            white += img.pixel(x, y) == qRgb(255, 255, 255);
            black += img.pixel(x, y) == qRgb(0, 0, 0);
        }
    EXPECT_GT(white, 50);
    EXPECT_GT(black, 50);

    for (int row = 0; row < 6; ++row) {
        int dark = 0;
        for (int y = 90 + 57 * row; y < 90 + 57 * row + 40; ++y)
            for (int x = 0; x < 148; ++x)
                dark += qGray(img.pixel(x, y)) < 60;
        EXPECT_GT(dark, 20) << "label of row " << row;
    }
}

TEST(PaletteRenderer, SavesAndRefusesLikeTheDocumentSays) {
    PipelineDir dir;
    PaletteRenderer renderer(scheme_element("S", ""));
    renderer.SaveAs(dir.path("deep/er/out.png"));
    EXPECT_FALSE(QImage(dir.path("deep/er/out.png")).isNull());
    renderer.Save();
    EXPECT_FALSE(QImage(dir.path("img/output.png")).isNull());
    EXPECT_THROW(renderer.SaveAs(dir.path("deep")), common::AppError); // a folder
    EXPECT_THROW(PaletteRenderer(common::XmlValue::map()), common::AppError);
}

// With no arial.ttf anywhere the built-in font is used for both texts and the image is
// still made; an arial.ttf in the working folder is found first.
TEST(PaletteRenderer, FallsBackToTheBuiltInFont) {
    PipelineDir dir;
    const QString old_cwd = QDir::currentPath();
    QDir::setCurrent(dir.path());
    PaletteRenderer::_reset_fonts();
    if (!AppBatch::_find_font_file("arial.ttf").isEmpty()) {
        QDir::setCurrent(old_cwd);
        GTEST_SKIP() << "this machine has arial.ttf";
    }
    const QImage img = render(dir, "NoArial", all_swaps("#123456"));
    EXPECT_EQ(img.size(), QSize(500, 500));
    EXPECT_EQ(QFontInfo(PaletteRenderer::title_font()).family(), "DejaVu Sans");
    EXPECT_EQ(PaletteRenderer::title_font().pixelSize(), 46);
    EXPECT_EQ(PaletteRenderer::body_font().pixelSize(), 28);

    testing_support::write_all(dir.path("arial.ttf"), "not really a font");
    EXPECT_EQ(AppBatch::_find_font_file("arial.ttf"), dir.path("arial.ttf"));
    PaletteRenderer::_reset_fonts(); // an arial.ttf that does not load is no font either
    EXPECT_FALSE(render(dir, "BadArial", "").isNull());
    EXPECT_EQ(QFontInfo(PaletteRenderer::body_font()).family(), "DejaVu Sans");
    QDir::setCurrent(old_cwd);
    PaletteRenderer::_reset_fonts();
}

/*
 * Draws one 500 x 500 palette image per colour scheme: the scheme name as an outlined title, six
 * row labels, and a square for each swap named in GRID, with colours read from the scheme's XML
 * element. Fonts are found once per process and shared by every renderer behind a mutex: arial.ttf
 * from the working folder or the system font folders, else a bundled DejaVu Sans resource, else
 * Qt's default family. Render paints and then saves through SaveAs, which writes through
 * QSaveFile, so a failed write leaves no partial image.
 */
#include "palette_renderer.h"

#include "console.h"
#include "messages.h"
#include "scheme_export.h"

#include "common/errors.h"
#include "scheme_engine/operations.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QMutex>
#include <QPainter>
#include <QSaveFile>
#include <QStandardPaths>

#include <array>
#include <optional>

namespace AppBatch {

namespace {

using common::AppError;
using common::XmlValue;

constexpr int TITLE_PIXELS = 46;
constexpr int BODY_PIXELS = 28;
// One square plus one gap; squares are drawn 51 pixels wide, so 6 pixels of background remain
// between them.
constexpr int STEP = PaletteRenderer::rect_size + PaletteRenderer::margin; // 57
// Squares start right of the labels drawn at x=10 and below the title.
constexpr int GRID_LEFT = 150;
constexpr int GRID_TOP = 90;
const QColor BACKGROUND(155, 155, 155);

// Which swap each cell of the 6 x 6 grid shows ("" = no square), by body part.
const std::array<std::array<const char *, 6>, 6> GRID = {{
    {"", "HairLt", "Hair", "HairDk", "", ""},
    {"Body1VL", "Body1Lt", "Body1", "Body1Dk", "Body1VD", "Body1Acc"},
    {"Body2VL", "Body2Lt", "Body2", "Body2Dk", "Body2VD", "Body2Acc"},
    {"SpecialVL", "SpecialLt", "Special", "SpecialDk", "SpecialVD", "SpecialAcc"},
    {"ClothVL", "ClothLt", "Cloth", "ClothDk", "", ""},
    {"WeaponVL", "WeaponLt", "Weapon", "WeaponDk", "", "WeaponAcc"},
}};
// One label per GRID row, drawn at that row's top.
const std::array<const char *, 6> ROW_LABELS = {"Hair",    "Body",  "Body2",
                                                "Special", "Cloth", "Weapon"};

// Fonts are looked up once per run: walking the system font folders is slow.
struct Fonts {
    QFont title, body;
};
// Guards g_fonts, which fonts() fills and _reset_fonts clears.
QMutex g_fonts_mutex;
std::optional<Fonts> g_fonts;

QStringList font_folders() {
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::FontsLocation);
#if defined(Q_OS_WIN)
    // WINDIR is used when set; otherwise C:/Windows is assumed.
    folders << qEnvironmentVariable("WINDIR", QStringLiteral("C:/Windows")) + "/Fonts";
#elif defined(Q_OS_MACOS)
    folders << QStringLiteral("/Library/Fonts") << QStringLiteral("/System/Library/Fonts")
            << QDir::homePath() + QStringLiteral("/Library/Fonts");
#else
    folders << QStringLiteral("/usr/share/fonts") << QStringLiteral("/usr/local/share/fonts")
            << QDir::homePath() + QStringLiteral("/.fonts")
            << QDir::homePath() + QStringLiteral("/.local/share/fonts");
#endif
    // The standard locations may already hold folders added above.
    folders.removeDuplicates();
    return folders;
}

// The family of a font file registered with the application, or nothing.
std::optional<QString> register_font(const QString &path) {
    if (path.isEmpty())
        return std::nullopt;
    // A negative id means the file could not be loaded as a font.
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0)
        return std::nullopt;
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty())
        return std::nullopt;
    return families.first();
}

QFont font_of(const QString &family, int pixels) {
    QFont font(family);
    font.setPixelSize(pixels);
    return font;
}

const Fonts &fonts() {
    QMutexLocker lock(&g_fonts_mutex);
    if (!g_fonts) {
        // Without arial.ttf both texts use the font built into the program, so images come
        // out the same on a machine with no fonts at all.
        std::optional<QString> family = register_font(_find_font_file(QStringLiteral("arial.ttf")));
        if (!family)
            family = register_font(QStringLiteral(":/batch/fonts/DejaVuSans.ttf"));
        // When neither file loads, the family of a default QFont is used.
        const QString name = family.value_or(QFont().family());
        // Title and body share one family and differ only in pixel size.
        g_fonts = Fonts{font_of(name, TITLE_PIXELS), font_of(name, BODY_PIXELS)};
    }
    return *g_fonts;
}

// Text with its top left corner at (x, y).
void draw_text_at(QPainter &painter, int x, int y, const QString &text) {
    // drawText takes the baseline, so adding the ascent puts the text's top at y.
    painter.drawText(QPointF(x, y + QFontMetrics(painter.font()).ascent()), text);
}

} // namespace

QString _find_font_file(const QString &file_name) {
    // The working folder is tried before any system folder.
    const QFileInfo local(QDir::current().filePath(file_name));
    if (local.isFile())
        return local.absoluteFilePath();
    for (const QString &folder : font_folders()) {
        // Each folder is searched recursively and the first match is returned; folders are tried
        // in font_folders order.
        QDirIterator it(folder, {file_name}, QDir::Files, QDirIterator::Subdirectories);
        if (it.hasNext())
            return it.next();
    }
    // An empty result makes register_font return nothing, so fonts() moves on to the bundled file.
    return {};
}

PaletteRenderer::PaletteRenderer(const XmlValue &element)
    : img(img_size, img_size, QImage::Format_RGB32)
    , xml_dict(element) {
    const XmlValue &name = element.value(QStringLiteral("@ColorSchemeName"));
    if (!name.is_text())
        throw AppError(text(msg::NO_SCHEME_NAME));
    title = name.as_text();
    // Loaded here, so the first renderer pays for the font search before any painting.
    fonts();
    img.fill(BACKGROUND);
}

QFont PaletteRenderer::title_font() {
    return fonts().title;
}
QFont PaletteRenderer::body_font() {
    return fonts().body;
}

void PaletteRenderer::_reset_fonts() {
    QMutexLocker lock(&g_fonts_mutex);
    g_fonts.reset();
}

QColor PaletteRenderer::_cell_color(int row, int column) const {
    // An empty GRID entry means no square, and the cell reports black.
    const QString swap = QString::fromLatin1(GRID[size_t(row)][size_t(column)]);
    if (swap.isEmpty())
        return Qt::black;
    const QString key = swap + QStringLiteral("_Swap");
    // A missing key is logged and treated as no square.
    if (!xml_dict.contains(key)) {
        _dbg(text(msg::KEY_MISSING_PALETTE).arg(key, title));
        return Qt::black;
    }
    const XmlValue &value = xml_dict.value(key);
    // A decoding error is only logged, and the colour still comes from color.value: 0x12345678
    // gives red 0x34, green 0x56, blue 0x78.
    const SwapColor color = _read_swap_color(value);
    if (color.error) {
        _dbg(text(msg::COLOR_DECODE_FAILED).arg(_display_value(value), title));
        _dbg(*color.error);
    }
    // Only the low 24 bits are a colour; anything above them is ignored.
    return QColor(int((color.value >> 16) & 0xFF), int((color.value >> 8) & 0xFF),
                  int(color.value & 0xFF));
}

void PaletteRenderer::Render(const QString &path) {
    {
        // The painter lives in this block, so painting ends when it is destroyed, before SaveAs
        // reads the image.
        QPainter painter(&img);
        painter.setFont(title_font());
        // A one-pixel black outline under white text keeps the title readable on any grey.
        painter.setPen(Qt::black);
        // Four black copies, one pixel left, right, above and below (10, 10), form the outline.
        for (const QPoint at : {QPoint(9, 10), QPoint(11, 10), QPoint(10, 9), QPoint(10, 11)})
            draw_text_at(painter, at.x(), at.y(), title);
        painter.setPen(Qt::white);
        draw_text_at(painter, 10, 10, title);

        painter.setFont(body_font());
        painter.setPen(Qt::black);
        // Labels sit at GRID_TOP + 57 * i, e.g. the Body2 label at y = 204.
        for (int i = 0; i < 6; ++i)
            draw_text_at(painter, 10, GRID_TOP + STEP * i,
                         QString::fromLatin1(ROW_LABELS[size_t(i)]));

        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 6; ++x) {
                const QColor fill = _cell_color(y, x);
                // An exact black swap colour is skipped just like a missing one.
                if (fill == QColor(Qt::black))
                    continue;
                // The border is the inverse colour, e.g. fill (255, 0, 0) gets border (0, 255,
                // 255).
                const QColor border(255 - fill.red(), 255 - fill.green(), 255 - fill.blue());
                // Both corners belong to the square: 51 pixels a side, border included.
                const QRect square(GRID_LEFT + STEP * x, GRID_TOP + STEP * y, rect_size + 1,
                                   rect_size + 1);
                // The whole square is painted in the border colour first; the inner 49 x 49 fill
                // then leaves a one-pixel edge. Cell (row 0, column 1) starts at (207, 90).
                painter.fillRect(square, border);
                painter.fillRect(square.adjusted(1, 1, -1, -1), fill);
            }
        }
    }
    SaveAs(path);
}

void PaletteRenderer::SaveAs(const QString &path) const {
    const QString folder = QFileInfo(path).absolutePath();
    // A folder that cannot be created is only logged; nothing is saved and nothing is thrown.
    if (!QDir(folder).exists() && !QDir().mkpath(folder)) {
        _dbg(text(msg::EXPORT_DIR_FAILED));
        _dbg(text(msg::CANNOT_CREATE_DIR).arg(folder));
        return;
    }
    QSaveFile file(path);
    // The extension picks the format, e.g. "png" for a .png path.
    const QByteArray format = QFileInfo(path).suffix().toLatin1();
    // Open, encode and commit must all succeed; without commit, QSaveFile discards what was
    // written.
    if (!file.open(QIODevice::WriteOnly) || !img.save(&file, format.constData()) || !file.commit())
        throw AppError(text(msg::IMAGE_SAVE_FAILED).arg(path));
}

void PaletteRenderer::Save() const {
    SaveAs(AppPublic::engine_paths().img + QStringLiteral("/output.png"));
}

void RenderColorSchemes(const std::vector<ColorSchemeType> &schemes) {
    const QString img_dir = AppPublic::engine_paths().img;
    for (const ColorSchemeType &scheme : schemes) {
        PaletteRenderer renderer(scheme.xml_dict);
        // Images are written in vector order; an exception from one scheme stops the ones after
        // it.
        renderer.Render(_target_in_folder(img_dir, scheme.name, QStringLiteral(".png")));
    }
}

} // namespace AppBatch

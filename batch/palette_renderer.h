#pragma once

#include "common/xml_value.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

#include <vector>

namespace AppBatch {

class ColorSchemeType;

// The palette image of one scheme: its name as a title, six row labels and one square per
// colour swap, laid out by body part. Needs a QGuiApplication for its fonts.
class PaletteRenderer {
public:
    static constexpr int img_size = 500;
    static constexpr int rect_size = 50;
    static constexpr int margin = 7;

    // Throws common::AppError when the element has no ColorSchemeName.
    explicit PaletteRenderer(const common::XmlValue &element);

    // Draws title, labels and squares, then saves to `path`.
    void Render(const QString &path);
    // Saves the image (format from the extension), creating the folder. Throws
    // common::AppError when the image cannot be written.
    void SaveAs(const QString &path) const;
    // Saves to output.png in the image folder.
    void Save() const;

    // The colour of one grid cell: black (the "no square" colour) for cells without a
    // swap key and for colours that are missing or unreadable.
    QColor _cell_color(int row, int column) const;

    const QImage &image() const { return img; }

    // The fonts all renderers share, loaded by the first one.
    static QFont title_font();
    static QFont body_font();
    // Forgets the loaded fonts so the next renderer looks for them again.
    static void _reset_fonts();

    QImage img;
    common::XmlValue xml_dict;
    QString title;
};

// "arial.ttf" (or another file name) in the working folder or the system font folders.
QString _find_font_file(const QString &file_name);

// One palette image per scheme, <img>/<name>.png, in order. Throws on a refused name or a
// failed write.
void RenderColorSchemes(const std::vector<ColorSchemeType> &schemes);

} // namespace AppBatch

#pragma once

#include "common/xml_value.h"
#include "scheme_engine/scheme_tables.h"

#include <QString>

#include <optional>
#include <vector>

namespace AppBatch {

// The per-scheme P-code writer: one stand-alone method body that overwrites the colours
// of the game's scheme number 1.
class PCode {
public:
    PCode(QString class_name, QString cst_vector, QString u32_array);
    // The 82-line text, "\n" between lines and none after the last. Throws
    // common::AppError unless there are exactly 35 colours.
    QString Generate(const AppPublic::ColorTable &colors) const;

    QString ClassName, CstVector, U32Array;
};

// One scheme element of a batch scheme file.
class ColorSchemeType {
public:
    // Throws common::AppError when the element has no ColorSchemeName. Missing or
    // unreadable colours become 0 (verbose lines tell which).
    explicit ColorSchemeType(const common::XmlValue &element);

    QString ExportToPCode(const QString &class_name, const QString &cst_vector,
                          const QString &u32_array) const;

    common::XmlValue xml_dict;
    QString name;
    AppPublic::ColorTable colors;
};

// How one swap element's value reads as a colour: the value the engine's decoding gives,
// and why it is not a colour when it is not one.
struct SwapColor {
    quint32 value = 0;
    std::optional<QString> error;
};
SwapColor _read_swap_color(const common::XmlValue &value);
// A reader value as it is shown in a "Failed Decoding Color" line.
QString _display_value(const common::XmlValue &value);

// The scheme name must name a file directly in `folder`; returns folder/name+suffix or
// throws common::AppError when the name carries a path separator.
QString _target_in_folder(const QString &folder, const QString &name, const QString &suffix);

// Reads a batch scheme file; an empty map when it cannot be opened or parsed (verbose).
common::XmlValue LoadXML(const QString &path);

// One scheme per ColorSchemeType element, in document order. Throws common::AppError
// when ColorSchemeTypes, ColorSchemeType or a ColorSchemeName is missing.
std::vector<ColorSchemeType> GenerateColorSchemes(const common::XmlValue &tree);

// Writes <export>/<name>.pcode for each scheme. Throws on a name or write that fails.
void ExportColorSchemes(const std::vector<ColorSchemeType> &schemes, const QString &class_name,
                        const QString &cst_vector, const QString &u32_array);

// Step 2: colour sheets to scheme files, scheme files to per-scheme P-code files and
// palette images. A file that fails is skipped; never throws.
void run_execute_pipeline(const QString &class_name, const QString &cst_vector,
                          const QString &u32_array, const QString &import_dir);

// Text as the platform writes text files: CR LF on Windows, LF elsewhere.
QByteArray _platform_text(const QString &text);

} // namespace AppBatch

/*
 * Turns batch colour-scheme XML files into per-scheme P-code method texts in the export folder,
 * and drives the whole batch step. run_execute_pipeline first converts every SVG sheet in the
 * import folder into scheme XML. Then, for each .xml file, it runs LoadXML, GenerateColorSchemes,
 * ExportColorSchemes and RenderColorSchemes in that order. Each ColorSchemeType reads its swap
 * keys through _read_swap_color into a fixed-size colour table. PCode::Generate emits that table
 * as one pushuint per entry. A failure inside one file is caught and logged, so the remaining
 * files still run.
 */
#include "scheme_export.h"

#include "console.h"
#include "messages.h"
#include "palette_renderer.h"
#include "svg_import.h"

#include "common/errors.h"
#include "common/file_io.h"
#include "scheme_engine/operations.h"

#include <QDir>

namespace AppBatch {

namespace {

using common::AppError;
using common::XmlValue;

bool is_ascii_space(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f';
}

bool is_hex_digit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Why a colour text (prefixes removed) is no colour: pairs of hex digits with ASCII white
// space around (not inside) them, at most four bytes since the game's values are 32 bits.
std::optional<QString> hex_pairs_problem(const QString &s) {
    // Walks the text one character at a time, skipping white space and taking two hex digits per
    // byte. For example, "12 34" passes as two bytes, "123" fails at the lone "3", and "1 2" fails
    // because the space splits a pair. A fifth pair gives COLOR_TOO_WIDE. An empty or all-space
    // text reports no problem, which leaves it to the engine's decoding.
    qsizetype i = 0;
    int bytes = 0;
    while (i < s.size()) {
        if (is_ascii_space(s[i])) {
            ++i;
            continue;
        }
        if (i + 1 >= s.size() || !is_hex_digit(s[i]) || !is_hex_digit(s[i + 1]))
            return text(msg::NOT_HEX_PAIRS);
        if (++bytes > 4)
            return text(msg::COLOR_TOO_WIDE);
        i += 2;
    }
    return std::nullopt;
}

// The prefixes are tried in turn and each one can be removed, so "#0x1A" becomes "1A". Only a
// leading prefix is ever touched.
QString strip_color_prefixes(QString s) {
    for (const char *prefix : {"#", "0x", "0X"})
        if (s.startsWith(QLatin1String(prefix)))
            s.remove(0, qsizetype(qstrlen(prefix)));
    return s;
}

QString join_lines(const QStringList &lines) {
    return lines.join(QLatin1Char('\n'));
}

} // namespace

SwapColor _read_swap_color(const XmlValue &value) {
    // A map, list or null value never reaches the engine's decoder; it reads as 0 with
    // NOT_PLAIN_TEXT.
    if (!value.is_text())
        return {0, text(msg::NOT_PLAIN_TEXT)};
    if (auto problem = hex_pairs_problem(strip_color_prefixes(value.as_text())))
        return {0, problem};
    // The engine's decoding is the one definition of a colour's value; this reader only
    // adds the reason when there is none.
    return {AppPublic::_decode_swap_hex(value), std::nullopt};
}

QString _display_value(const XmlValue &value) {
    // Maps show only their key names in braces and lists only their item count, so a failure line
    // shows the shape without dumping nested content.
    switch (value.kind()) {
    case XmlValue::Kind::Text:
        return value.as_text();
    case XmlValue::Kind::Null:
        return {};
    case XmlValue::Kind::Map:
        return QStringLiteral("{%1}").arg(value.keys().join(QStringLiteral(", ")));
    case XmlValue::Kind::List:
        return QStringLiteral("[%1 valores]").arg(value.items().size());
    }
    return {};
}

QString _target_in_folder(const QString &folder, const QString &name, const QString &suffix) {
    // Both separators are rejected on every platform, so a name such as "a/b" cannot put the file
    // in a subfolder; the check runs before anything is created.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        throw AppError(text(msg::NAME_LEAVES_FOLDER).arg(name, folder));
    return folder + QLatin1Char('/') + name + suffix;
}

QByteArray _platform_text(const QString &text) {
#ifdef Q_OS_WIN
    QString crlf = text;
    crlf.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return crlf.toUtf8();
#else
    return text.toUtf8();
#endif
}

// --- PCode -------------------------------------------------------------------------------

PCode::PCode(QString class_name, QString cst_vector, QString u32_array)
    : ClassName(std::move(class_name))
    , CstVector(std::move(cst_vector))
    , U32Array(std::move(u32_array)) {}

QString PCode::Generate(const AppPublic::ColorTable &colors) const {
    // The count is checked first because the emitted "newarray 35" takes exactly as many pushed
    // values as there are pushuint lines.
    if (colors.size() != size_t(AppPublic::COLOR_COUNT))
        throw AppError(text(msg::NEED_35_COLORS).arg(colors.size()));

    const QString i4(4, u' '), i8(8, u' '), i12(12, u' ');
    const QString ns4 = QStringLiteral("QName(PackageNamespace(\"\",\"4\"),\"%1\")");
    const QString domain = QStringLiteral("QName(PackageNamespace(\"flash.system\"),"
                                          "\"ApplicationDomain\")");
    // The fixed prologue begins with an empty line, so the joined text starts with "\n". The
    // ClassName lookup is guarded by hasDefinition: when the class is absent, the code jumps to
    // InvalidClass and returns without touching any array.
    QStringList lines{
        QString(),
        QStringLiteral("method"),
        i4 + QStringLiteral("name null"),
        i4 + QStringLiteral("returns null"),
        QString(),
        i4 + QStringLiteral("body"),
        i8 + QStringLiteral("maxstack 37"),
        i8 + QStringLiteral("localcount 14"),
        i8 + QStringLiteral("initscopedepth 10"),
        i8 + QStringLiteral("maxscopedepth 11"),
        QString(),
        i8 + QStringLiteral("code"),
        i12 + QStringLiteral("getlocal0"),
        i12 + QStringLiteral("pushscope"),
        i12 + QStringLiteral("getlocal0"),
        i12 + QStringLiteral("constructsuper 0"),
        i12 + QStringLiteral("pushstring \"%1\"").arg(ClassName),
        i12 + QStringLiteral("coerce_s"),
        i12 + QStringLiteral("setlocal 6"),
        i12 + QStringLiteral("getlex ") + domain,
        i12 + QStringLiteral("getproperty ") + ns4.arg(QStringLiteral("currentDomain")),
        i12 + QStringLiteral("coerce ") + domain,
        i12 + QStringLiteral("setlocal 4"),
        i12 + QStringLiteral("getlocal 4"),
        i12 + QStringLiteral("getlocal 6"),
        i12 + QStringLiteral("callproperty ") + ns4.arg(QStringLiteral("hasDefinition")) +
            QStringLiteral(", 1"),
        i12 + QStringLiteral("iffalse InvalidClass"),
        i12 + QStringLiteral("getlocal 4"),
        i12 + QStringLiteral("getlocal 6"),
        i12 + QStringLiteral("callproperty ") + ns4.arg(QStringLiteral("getDefinition")) +
            QStringLiteral(", 1"),
        i12 + QStringLiteral("setlocal 5"),
        i12 + QStringLiteral("getlocal 5"),
        i12 + QStringLiteral("getproperty ") + ns4.arg(CstVector),
        i12 + QStringLiteral("pushbyte 1"),
        i12 + QStringLiteral("getproperty MultinameL([PackageNamespace(\"\",\"3\")])"),
        i12 + QStringLiteral("coerce ") + ns4.arg(ClassName),
        i12 + QStringLiteral("setlocal 13"),
        i8 + QStringLiteral("getlocal 13"),
    };
    // Emits one pushuint per table entry, in index order, with the colour written in decimal;
    // these feed the newarray that follows.
    for (const quint32 color : colors)
        lines << i12 + QStringLiteral("pushuint ") + QString::number(color);
    lines << i12 + QStringLiteral("newarray 35")
          << i12 + QStringLiteral("coerce ") + ns4.arg(QStringLiteral("Array"))
          << i12 + QStringLiteral("initproperty ") + ns4.arg(U32Array) << i8
          << QStringLiteral("InvalidClass:") << i12 + QStringLiteral("returnvoid")
          << i8 + QStringLiteral("end ; code") << i4 + QStringLiteral("end ; body")
          << QStringLiteral("end ; method");
    return join_lines(lines);
}

// --- ColorSchemeType ---------------------------------------------------------------------

ColorSchemeType::ColorSchemeType(const XmlValue &element)
    : xml_dict(element)
    , colors(size_t(AppPublic::COLOR_COUNT), 0) {
    // The name is read before any colour, so a nameless element fails at once; the same name later
    // becomes the exported file name.
    const XmlValue &name_value = element.value(QStringLiteral("@ColorSchemeName"));
    if (!name_value.is_text())
        throw AppError(text(msg::NO_SCHEME_NAME));
    name = name_value.as_text();

    // An absent key keeps the 0 set in the initialiser. A present but unreadable value also stores
    // 0, because SwapColor carries 0 on error.
    for (const auto &[key, index] : AppPublic::SWAP_KEY_TO_INDEX()) {
        if (!element.contains(key)) {
            _dbg(text(msg::KEY_MISSING).arg(key, name));
            continue;
        }
        const XmlValue &value = element.value(key);
        const SwapColor color = _read_swap_color(value);
        if (color.error) {
            // A non-text value is also reported as a missing key, followed by the decode failure
            // and its reason.
            if (!value.is_text())
                _dbg(text(msg::KEY_MISSING).arg(key, name));
            _dbg(text(msg::COLOR_DECODE_FAILED).arg(_display_value(value), name));
            _dbg(*color.error);
        }
        colors[size_t(index)] = color.value;
    }
}

QString ColorSchemeType::ExportToPCode(const QString &class_name, const QString &cst_vector,
                                       const QString &u32_array) const {
    return PCode(class_name, cst_vector, u32_array).Generate(colors);
}

// --- Files -------------------------------------------------------------------------------

XmlValue LoadXML(const QString &path) {
    // Read and parse failures both yield an empty map rather than an exception.
    // GenerateColorSchemes then rejects that map with NO_SCHEME_TYPES, so the pipeline still
    // reports the file as failed.
    const auto bytes = common::read_file(path);
    if (!bytes) {
        _dbg(text(msg::XML_OPEN_FAILED));
        _dbg(text(msg::CANNOT_READ).arg(path));
        return XmlValue::map();
    }
    try {
        return common::parse_xml(QString::fromUtf8(*bytes));
    } catch (const std::exception &e) {
        _dbg(text(msg::XML_PARSE_FAILED));
        _dbg(common::error_text(e));
        return XmlValue::map();
    }
}

std::vector<ColorSchemeType> GenerateColorSchemes(const XmlValue &tree) {
    const QString root_name = QStringLiteral("ColorSchemeTypes");
    const QString item_name = QStringLiteral("ColorSchemeType");
    if (!tree.value(root_name).is_map())
        throw AppError(text(msg::NO_SCHEME_TYPES));
    const XmlValue &root = tree.value(root_name);
    if (!root.contains(item_name))
        throw AppError(text(msg::NO_SCHEME_TYPE));

    std::vector<ColorSchemeType> schemes;
    // Each element that _as_list yields from the item value becomes one scheme; a nameless element
    // throws from the ColorSchemeType constructor.
    for (const XmlValue &element : AppPublic::_as_list(root.value(item_name)))
        schemes.emplace_back(element);
    if (schemes.empty()) // <ColorSchemeType/>: an element with no name either
        throw AppError(text(msg::NO_SCHEME_NAME));
    return schemes;
}

void ExportColorSchemes(const std::vector<ColorSchemeType> &schemes, const QString &class_name,
                        const QString &cst_vector, const QString &u32_array) {
    const QString export_dir = AppPublic::engine_paths().export_dir;
    for (const ColorSchemeType &scheme : schemes) {
        const QString pcode = scheme.ExportToPCode(class_name, cst_vector, u32_array);
        // The target is computed before the folder check, so a scheme name with a separator throws
        // before any folder is created.
        const QString target = _target_in_folder(export_dir, scheme.name, QStringLiteral(".pcode"));
        // The folder is checked for every scheme. If it cannot be created, the failure is logged
        // and the remaining schemes are dropped without an exception. Schemes already written stay
        // on disk, and a write failure on the next line throws out of the loop instead.
        if (!QDir(export_dir).exists() && !QDir().mkpath(export_dir)) {
            _dbg(text(msg::EXPORT_DIR_FAILED));
            _dbg(text(msg::CANNOT_CREATE_DIR).arg(export_dir));
            return;
        }
        common::write_file_atomic(target, _platform_text(pcode));
    }
}

void run_execute_pipeline(const QString &class_name, const QString &cst_vector,
                          const QString &u32_array, const QString &import_dir) {
    // A missing import folder is created, and the user is told where it is, before processing
    // continues over it.
    if (!QDir(import_dir).exists()) {
        QDir().mkpath(import_dir);
        _dbg(text(msg::IMPORT_CREATED_1));
        _dbg(text(msg::IMPORT_CREATED_2).arg(QDir(import_dir).absolutePath()));
        _dbg(text(msg::IMPORT_CREATED_3));
    }

    // Sheets are converted before the folder is listed, so the .xml files they produce are picked
    // up by the loop below.
    convert_all_svgs(import_dir);

    const QDir dir(import_dir);
    for (const QString &name : _plain_file_names(import_dir)) {
        if (!name.endsWith(QLatin1String(".xml")))
            continue;
        // Each file runs in its own try, so a failing file is logged and the next one still runs.
        // common::Stop is not a std::exception, so it passes through this handler.
        try {
            const XmlValue tree = LoadXML(dir.filePath(name));
            const std::vector<ColorSchemeType> schemes = GenerateColorSchemes(tree);
            ExportColorSchemes(schemes, class_name, cst_vector, u32_array);
            RenderColorSchemes(schemes);
            _dbg(text(msg::PROCESSED).arg(name));
        } catch (const std::exception &e) {
            _dbg(text(msg::PROCESS_FAILED).arg(name, common::error_text(e)));
        }
    }
}

} // namespace AppBatch

#include "svg_import.h"

#include "console.h"
#include "messages.h"

#include "common/errors.h"
#include "common/file_io.h"
#include "common/xml_value.h"

#include <QDir>
#include <QRegularExpression>

#include <utility>
#include <vector>

namespace AppBatch {

namespace {

using common::AppError;
using common::XmlValue;

const QString SVG_SUFFIX = QStringLiteral(".svg");

// The direct children of that name, empty elements included: an empty <g/> is still a
// group when the groups are counted.
std::vector<XmlValue> children_named(const XmlValue &parent, const QString &name) {
    if (!parent.contains(name))
        return {};
    const XmlValue &value = parent.value(name);
    return value.is_list() ? value.items() : std::vector<XmlValue>{value};
}

// The text of an attribute ("@name") of a rect, or a failure naming the attribute.
QString required_attribute(const XmlValue &rect, const QString &name) {
    const XmlValue &value = rect.value(QLatin1Char('@') + name);
    if (!value.is_text())
        throw AppError(text(msg::RECT_MISSING_ATTR).arg(name));
    return value.as_text();
}

// The fill of a style such as "fill:#112233;stroke:none". Every entry must be exactly
// one name and one value; a stray ";" or ":" means the sheet was not written the way the
// colour sheets are, so it is refused rather than guessed at.
QString fill_of_style(const QString &style) {
    std::optional<QString> fill;
    for (const QString &entry : style.split(QLatin1Char(';'))) {
        const QStringList parts = entry.split(QLatin1Char(':'));
        if (parts.size() != 2)
            throw AppError(text(msg::STYLE_BAD_ENTRY).arg(entry));
        if (parts[0] == QLatin1String("fill"))
            fill = parts[1];
    }
    if (!fill)
        throw AppError(text(msg::STYLE_NO_FILL).arg(style));
    return *fill;
}

// Appends `value` escaped for markup, with every non-ASCII character as a numeric
// character reference so the file is plain ASCII whatever the reader's encoding.
void append_escaped(QString &out, const QString &value, bool attribute) {
    for (const char32_t c : value.toUcs4()) {
        switch (c) {
        case U'&':
            out += QLatin1String("&amp;");
            continue;
        case U'<':
            out += QLatin1String("&lt;");
            continue;
        case U'>':
            out += QLatin1String("&gt;");
            continue;
        default:
            break;
        }
        if (attribute && (c == U'"' || c == U'\n' || c == U'\r' || c == U'\t')) {
            out += c == U'"' ? QStringLiteral("&quot;") : QStringLiteral("&#%1;").arg(uint(c));
            continue;
        }
        if (c > 0x7F)
            out += QStringLiteral("&#%1;").arg(uint(c));
        else
            out += QChar(char16_t(c));
    }
}

// Rect ids become element names; one that is not a plain XML name would make a file no
// reader accepts, so the sheet is refused instead of writing it.
void check_element_name(const QString &name) {
    static const QRegularExpression xml_name(QStringLiteral("^[A-Za-z_][A-Za-z0-9._-]*$"));
    if (!xml_name.match(name).hasMatch())
        throw AppError(text(msg::BAD_ELEMENT_NAME).arg(name));
}

QByteArray scheme_file_bytes(const QString &scheme_name,
                             const std::vector<std::pair<QString, QString>> &swaps) {
    QString out = QStringLiteral("<ColorSchemeTypes><ColorSchemeType ColorSchemeName=\"");
    append_escaped(out, scheme_name, true);
    out += QLatin1String("\">");
    for (const auto &[id, fill] : swaps) {
        out += QLatin1Char('<') + id;
        if (fill.isEmpty()) {
            out += QLatin1String("/>");
            continue;
        }
        out += QLatin1Char('>');
        append_escaped(out, fill, false);
        out += QLatin1String("</") + id + QLatin1Char('>');
    }
    out += QLatin1String("</ColorSchemeType></ColorSchemeTypes>");
    return out.toLatin1(); // ASCII by construction
}

} // namespace

QStringList _plain_file_names(const QString &dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
}

QString parse_svg(const QString &path) {
    if (!path.endsWith(SVG_SUFFIX))
        throw AppError(text(msg::NOT_SVG));

    QString scheme_name = path.left(path.size() - SVG_SUFFIX.size());
    scheme_name = scheme_name.mid(scheme_name.lastIndexOf(QLatin1Char('/')) + 1);
    scheme_name = scheme_name.mid(scheme_name.lastIndexOf(QLatin1Char('\\')) + 1);

    const auto bytes = common::read_file(path);
    if (!bytes)
        throw AppError(text(msg::CANNOT_READ).arg(path));
    const XmlValue document = common::parse_xml(QString::fromUtf8(*bytes));
    if (!document.contains(QStringLiteral("svg")))
        throw AppError(text(msg::NOT_SVG_ROOT).arg(path));

    const XmlValue &svg = document.value(QStringLiteral("svg"));
    const auto groups = children_named(svg, QStringLiteral("g"));
    if (groups.size() < 2)
        throw AppError(text(msg::NO_SECOND_GROUP).arg(path, QString::number(groups.size())));

    const auto rects = children_named(groups[1], QStringLiteral("rect"));
    if (rects.empty())
        throw AppError(text(msg::NO_RECT).arg(path));

    std::vector<std::pair<QString, QString>> swaps;
    for (const XmlValue &rect : rects) {
        if (!rect.is_map())
            throw AppError(text(msg::RECT_NOT_ELEMENT));
        const QString fill = fill_of_style(required_attribute(rect, QStringLiteral("style")));
        const QString id = required_attribute(rect, QStringLiteral("id"));
        check_element_name(id);
        swaps.emplace_back(id, fill);
    }

    const QString target = path.left(path.size() - SVG_SUFFIX.size()) + QStringLiteral(".xml");
    common::write_file_atomic(target, scheme_file_bytes(scheme_name, swaps));
    return target;
}

void convert_all_svgs(const QString &import_dir) {
    const QDir dir(import_dir);
    for (const QString &name : _plain_file_names(import_dir)) {
        if (!name.endsWith(SVG_SUFFIX))
            continue;
        _dbg(text(msg::SVG_CONVERTING).arg(name));
        try {
            parse_svg(dir.filePath(name));
        } catch (const std::exception &e) {
            _dbg(text(msg::SVG_FAILED).arg(name, common::error_text(e)));
        }
    }
}

} // namespace AppBatch

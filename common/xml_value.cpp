/*
 * Builds a tree of XmlValue from XML text with QXmlStreamReader. parse_xml finds the single root
 * element and hands it to read_element. read_element recursively turns each element into a map of
 * attributes, children and text, or into plain text or null when it has no attributes or children.
 * add_child keeps map keys and values in parallel arrays in first-seen order and turns a repeated
 * name into a list.
 */
#include "xml_value.h"

#include <QXmlStreamReader>

namespace common {

XmlValue XmlValue::text(QString text)
{
    XmlValue v;
    v.m_kind = Kind::Text;
    v.m_text = std::move(text);
    return v;
}

XmlValue XmlValue::map()
{
    XmlValue v;
    v.m_kind = Kind::Map;
    return v;
}

XmlValue XmlValue::list()
{
    XmlValue v;
    v.m_kind = Kind::List;
    return v;
}

// Returns a reference to one static null value for non-maps and for missing keys, so callers can
// chain lookups without checking each step.
const XmlValue &XmlValue::value(const QString &key) const
{
    static const XmlValue null_value;
    if (m_kind != Kind::Map)
        return null_value;
    const qsizetype index = m_keys.indexOf(key);
    return index < 0 ? null_value : m_items[size_t(index)];
}

void XmlValue::add_child(const QString &key, XmlValue child)
{
    const qsizetype index = m_keys.indexOf(key);
    if (index < 0) {
        m_keys.append(key);
        m_items.push_back(std::move(child));
        return;
    }
    // Example: adding b twice gives one key b whose value is a list of both children in order; a
    // third b is appended to that list.
    XmlValue &existing = m_items[size_t(index)];
    if (!existing.is_list()) {
        XmlValue list = XmlValue::list();
        list.append(std::move(existing));
        existing = std::move(list);
    }
    existing.append(std::move(child));
}

namespace {

// Reads the element the reader stands on (StartElement) up to its end.
XmlValue read_element(QXmlStreamReader &reader)
{
    XmlValue node = XmlValue::map();
    for (const QXmlStreamAttribute &attribute : reader.attributes())
        node.add_child(QLatin1Char('@') + attribute.qualifiedName().toString(),
                       XmlValue::text(attribute.value().toString()));
    // An element with attributes already counts as structured, so its text goes under #text rather
    // than becoming its value.
    bool has_structure = !node.keys().isEmpty();
    QString text;

    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const QString name = reader.qualifiedName().toString();
            node.add_child(name, read_element(reader));
            has_structure = true;
        } else if (reader.isCharacters()) {
            text += reader.text();
        } else if (reader.isEndElement()) {
            break;
        }
    }

    // Example: <a> x </a> reads as the text x; <a/> reads as null; <a k="1">x</a> reads as a map
    // holding @k and #text.
    const QString trimmed = text.trimmed();
    if (!has_structure)
        return trimmed.isEmpty() ? XmlValue() : XmlValue::text(trimmed);
    if (!trimmed.isEmpty())
        node.add_child(QStringLiteral("#text"), XmlValue::text(trimmed));
    return node;
}

} // namespace

XmlValue parse_xml(const QString &text)
{
    QXmlStreamReader reader(text);
    XmlValue document = XmlValue::map();
    bool seen_root = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            if (seen_root)
                throw XmlParseError(QStringLiteral("el documento tiene mas de un elemento raiz"));
            const QString name = reader.qualifiedName().toString();
            document.add_child(name, read_element(reader));
            seen_root = true;
        }
    }
    // Errors are checked after the loop because the reader reports atEnd once it hits an error.
    if (reader.hasError())
        throw XmlParseError(QStringLiteral("XML invalido (linea %1, columna %2): %3")
                                .arg(reader.lineNumber())
                                .arg(reader.columnNumber())
                                .arg(reader.errorString()));
    if (!seen_root)
        throw XmlParseError(QStringLiteral("XML invalido: no hay elemento raiz"));
    return document;
}

} // namespace common

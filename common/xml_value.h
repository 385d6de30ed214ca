#pragma once

#include "errors.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace common {

// One value of an XML document read as nested maps: nothing (an empty element), text,
// a map (attributes as "@name", children by name, mixed text as "#text"), or a list (a
// child name that occurs more than once, values in document order).
class XmlValue {
public:
    enum class Kind { Null, Text, Map, List };

    XmlValue() = default;
    static XmlValue text(QString text);
    static XmlValue map();
    static XmlValue list();

    Kind kind() const { return m_kind; }
    bool is_null() const { return m_kind == Kind::Null; }
    bool is_text() const { return m_kind == Kind::Text; }
    bool is_map() const { return m_kind == Kind::Map; }
    bool is_list() const { return m_kind == Kind::List; }

    const QString &as_text() const { return m_text; }

    // Map access, in document order. A missing key reads as null.
    const QStringList &keys() const { return m_keys; }
    bool contains(const QString &key) const { return m_keys.contains(key); }
    const XmlValue &value(const QString &key) const;
    // Adds a child under `key`; a second child of the same name turns the entry into a list.
    void add_child(const QString &key, XmlValue child);

    // List (or map values) access.
    const std::vector<XmlValue> &items() const { return m_items; }
    void append(XmlValue item) { m_items.push_back(std::move(item)); }

private:
    Kind m_kind = Kind::Null;
    QString m_text;
    QStringList m_keys;            // map keys, parallel to m_items
    std::vector<XmlValue> m_items; // map values or list items
};

// Thrown for text that is not well-formed XML.
class XmlParseError : public AppError {
public:
    using AppError::AppError;
};

// Reads a document into a map with one entry: the root element's name and its value.
// Throws XmlParseError.
XmlValue parse_xml(const QString &text);

} // namespace common

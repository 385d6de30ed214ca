#pragma once

// Readable Qt values in failure messages: without these GoogleTest prints a QString or a
// QByteArray as a list of raw bytes. Found by argument-dependent lookup, so they must sit
// in the namespace of the Qt types (the global one).

#include <QByteArray>
#include <QDebug>
#include <QString>
#include <QVariant>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *os) {
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QByteArray &bytes, std::ostream *os) {
    *os << '"' << bytes.toStdString() << '"';
}

inline void PrintTo(const QVariant &value, std::ostream *os) {
    QString text;
    QDebug(&text).nospace() << value;
    *os << text.toStdString();
}

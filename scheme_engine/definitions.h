#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace AppPublic {

// Team slot -> static property of the colour-scheme class, in the file's order.
using TeamProps = std::vector<std::pair<QString, QString>>;

struct Definitions {
    QString cls;    // DEFAULT_CLASS
    QString vector; // DEFAULT_VECTOR
    QString array;  // DEFAULT_ARRAY
    TeamProps team_props;
};

// Parses the text of a definitions file; nothing when one of the four is missing.
std::optional<Definitions> parse_definitions(const QString &text);

// Reads the file and makes it the engine's definitions file for the run. Returns false
// (and keeps the held values) when it cannot be read or lacks a definition.
bool load_definitions(const QString &path);

// Reads the definitions file in use again, after an identifier refresh rewrote it. A
// failed reading keeps the held values and returns false.
bool reload_definitions();

// The definitions file in use (empty before load_definitions succeeded).
QString definitions_path();

struct Identifiers {
    QString cls, vector, array;
};
// The held DEFAULT_CLASS, DEFAULT_VECTOR, DEFAULT_ARRAY (defaults before any load).
Identifiers get_identifiers();
TeamProps get_team_identifiers();
// The property of one slot in the held map, or nothing.
std::optional<QString> team_property(const QString &slot);

} // namespace AppPublic

#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

namespace common {

using ordered_json = nlohmann::ordered_json;

// The JSON layouts the program's files use.
enum class JsonLayout {
    Store,    // scheme stores, pushbyte map: 2-space indent, non-ASCII kept
    Config,   // config.json: 2-space indent, non-ASCII as \u escapes
    Manifest, // content manifest: 1-space indent, non-ASCII as \u escapes
};

// The text of `value` in `layout`, without a final line break.
QByteArray dump_json(const ordered_json &value, JsonLayout layout);

// Writes `value` whole through an atomic replace. Throws FileError.
void save_json_file(const QString &path, const ordered_json &value, JsonLayout layout);

// The JSON object of a file; a missing, unreadable or non-JSON file, or one whose top
// level is not an object, reads as an empty object.
ordered_json load_json_object(const QString &path);

// Parses JSON text; nothing on a syntax error.
std::optional<ordered_json> parse_json(const QByteArray &text);

inline std::string to_std(const QString &s) { return s.toStdString(); }
inline QString from_std(const std::string &s) { return QString::fromStdString(s); }

} // namespace common

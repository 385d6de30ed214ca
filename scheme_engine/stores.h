#pragma once

#include "common/json_files.h"

#include <QString>
#include <QVariantList>

#include <mutex>

namespace AppPublic {

inline constexpr char NORMAL_STORE_FILE[] = "installed_schemes.json";
inline constexpr char TEAM_STORE_FILE[] = "installed_team_schemes.json";
inline constexpr char PCODE_FILE_NAME[] = "MultiColorSwap.pcode";
inline constexpr char TEAM_PCODE_FILE_NAME[] = "TeamColorSwap.pcode";

// A store as an object; missing, unreadable or non-JSON files read as empty.
common::ordered_json load_installed_schemes(const QString &store_path);
// Writes a store whole (2-space indent, non-ASCII kept). Throws common::FileError.
void save_installed_schemes(const QString &store_path, const common::ordered_json &installed);

QString _safe_filename(const QString &name);

QVariantList list_installed_schemes(const QString &base_dir);      // [{name, pushbyte, old_name}]
QVariantList list_installed_team_schemes(const QString &base_dir); // [{slot, label, scheme_name}]

// Operations that change one base folder's stores (or the files they describe) hold this
// lock, keyed by the folder's canonical path, for their whole run. Recursive, so an
// operation may call another on the same folder.
std::unique_lock<std::recursive_mutex> lock_base_dir(const QString &base_dir);

} // namespace AppPublic

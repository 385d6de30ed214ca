#pragma once

#include "common/json_files.h"
#include "scheme_engine/scheme_tables.h"

#include <QString>

namespace AppPublic {

// The pieces of the colour-swap method body, with "\n" line breaks; the file gets CR LF.
QString build_header(const QString &cls, const QString &vec);
QString build_team_header(const QString &cls);
QString build_color_block(const QString &name, qint64 pushbyte_num, const ColorTable &colors,
                          const QString &cls, const QString &arr);
QString build_team_color_block(const QString &slot_name, const QString &prop_name,
                               const ColorTable &colors, const QString &cls, const QString &arr);
QString build_footer();

// The whole text from the two store objects. Throws on malformed entries.
QString build_combined_pcode(const QString &cls, const QString &vec, const QString &arr,
                             const common::ordered_json &installed_normal,
                             const common::ordered_json &installed_team);
QString build_merged_pcode(const QString &cls, const QString &vec, const QString &arr,
                           const common::ordered_json &installed);
QString build_merged_team_pcode(const QString &cls, const QString &arr,
                                const common::ordered_json &installed_team);

// Writes <base_dir>/export/MultiColorSwap.pcode (CR LF, UTF-8) from both stores of the
// base folder and returns its path. Throws on failure.
QString write_combined_pcode(const QString &base_dir, const QString &cls, const QString &vec,
                             const QString &arr);

} // namespace AppPublic

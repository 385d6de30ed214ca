#pragma once

#include "common/op_result.h"
#include "common/xml_value.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>
#include <utility>
#include <vector>

namespace AppPublic {

inline constexpr int COLOR_COUNT = 35;

// 35 colour values 0xRRGGBB in the order of the game's per-scheme colour array.
using ColorTable = std::vector<quint32>;

// The game's 64 schemes; the 1-based position of a name is its pushbyte.
const QStringList &OLD_COLOR_NAMES();
inline constexpr char PUSHBYTE_RANGE_FIRST_NAME[] = "Soul Fire";
inline constexpr char PUSHBYTE_RANGE_LAST_NAME[] = "CMYK";
int PUSHBYTE_RANGE_START(); // looked up once: 32
int PUSHBYTE_RANGE_END();   // looked up once: 52
const QStringList &HIDDEN_PUSHBYTE_NAMES();

// Swap key -> colour-table index, in the order of the scheme document.
const std::vector<std::pair<QString, int>> &SWAP_KEY_TO_INDEX();

const QStringList &TEAM_SLOT_ORDER();
QString team_slot_label(const QString &slot); // TEAM_SLOT_LABELS
inline constexpr bool HIDE_TEAM_COLORS = true;

QList<int> get_allowed_pushbytes();
QVariantList get_pushbyte_options();  // [{pushbyte, name}]
QVariantList get_team_slot_options(); // [{slot, label}]
QString old_color_name(qint64 pushbyte_num);

// Developer mode: unlocked exactly while <data root>/dev_mode.flag exists.
bool is_dev_mode_unlocked();
common::OpResult unlock_dev_mode(const std::optional<QString> &code); // brief result
void lock_dev_mode();

// Reading a scheme document.
ColorTable colors_from_xml_dict(const common::XmlValue &xml_dict);
quint32 _decode_swap_hex(const common::XmlValue &val);
std::vector<common::XmlValue> _as_list(const common::XmlValue &value);
// Parses the text and returns the colour table of its scheme element. Throws
// common::XmlParseError (or another common::AppError) for a malformed document or an
// empty / text-only root.
ColorTable read_scheme_document(const QString &xml_text);

} // namespace AppPublic

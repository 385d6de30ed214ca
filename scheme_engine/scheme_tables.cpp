/*
 * Holds the fixed tables that map scheme data onto the game's colour slots, and reads a scheme
 * document into a colour table. A pushbyte number is a 1-based position in OLD_COLOR_NAMES; the
 * allowed range is bounded by two named entries of that list and, outside developer mode, leaves
 * out the hidden names. Developer mode is a flag file in the data folder, created only when the
 * SHA-256 of the trimmed code matches the hex digest in the settings. read_scheme_document parses
 * the XML, picks its root element and decodes each known *_Swap child into its fixed table index.
 */
#include "scheme_engine/scheme_tables.h"

#include "scheme_engine/messages.h"

#include "common/errors.h"
#include "common/file_io.h"
#include "common/paths.h"
#include "common/settings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariantMap>

namespace AppPublic {

// Order is meaning here: pushbyte n names entry n-1, so inserting or moving a name renumbers every
// later pushbyte.
const QStringList &OLD_COLOR_NAMES() {
    static const QStringList names = {
        "Blue",
        "Yellow",
        "Green",
        "Brown",
        "Purple",
        "Orange",
        "Cyan",
        "Sunset",
        "Gray",
        "Pink",
        "Red",
        "In Love",
        "Heartfelt",
        "Lucky Clover",
        "Clover Patch",
        "Verdant Bloom",
        "Hibiscus",
        "OG",
        "Raven Honor",
        "Bifrost",
        "Art Deco",
        "Blood Moon",
        "Heatwave",
        "Pool Party",
        "Home Team",
        "Team Reunion",
        "Haunting",
        "Ghoulish",
        "Gala",
        "Winter Holiday",
        "Holly Jolly",
        "Soul Fire",
        "Synthwave",
        "Frozen Forest",
        "Coat of Lions",
        "Starlight",
        "Willow Leaves",
        "Pact of Poison",
        "Darkheart",
        "Armageddon",
        "Kirakira",
        "Ancient Curse",
        "Neon Hanafuda",
        "Dragon Fire",
        "tint glass",
        "White",
        "Black",
        "Skyforged",
        "Goldforged",
        "Crystalforged",
        "RGB",
        "CMYK",
        "Blacklight",
        "Community V1",
        "Community V2",
        "Community V3",
        "ES",
        "ES 2",
        "ES 3",
        "ES 4",
        "ES 5",
        "ES 6",
        "ES 7",
        "Guild",
    };
    return names;
}

// indexOf is 0-based, hence the +1. A name missing from the list gives -1 + 1 = 0. The value is
// computed once, on the first call.
int PUSHBYTE_RANGE_START() {
    static const int value =
        int(OLD_COLOR_NAMES().indexOf(QLatin1String(PUSHBYTE_RANGE_FIRST_NAME))) + 1;
    return value;
}

int PUSHBYTE_RANGE_END() {
    static const int value =
        int(OLD_COLOR_NAMES().indexOf(QLatin1String(PUSHBYTE_RANGE_LAST_NAME))) + 1;
    return value;
}

// These are left out of the allowed list outside developer mode, even when they fall inside the
// range.
const QStringList &HIDDEN_PUSHBYTE_NAMES() {
    static const QStringList names = {"White", "Black", "Skyforged", "Goldforged", "Crystalforged"};
    return names;
}

// No key maps to index 0 or to 22 through 25, so those entries stay 0 in colors_from_xml_dict. The
// highest index, 34, needs a table of at least 35 entries.
const std::vector<std::pair<QString, int>> &SWAP_KEY_TO_INDEX() {
    static const std::vector<std::pair<QString, int>> table = {
        {"HairLt_Swap", 1},     {"Hair_Swap", 2},       {"HairDk_Swap", 3},
        {"Body1VL_Swap", 4},    {"Body1Lt_Swap", 5},    {"Body1_Swap", 6},
        {"Body1Dk_Swap", 7},    {"Body1VD_Swap", 8},    {"Body1Acc_Swap", 9},
        {"Body2VL_Swap", 10},   {"Body2Lt_Swap", 11},   {"Body2_Swap", 12},
        {"Body2Dk_Swap", 13},   {"Body2VD_Swap", 14},   {"Body2Acc_Swap", 15},
        {"SpecialVL_Swap", 16}, {"SpecialLt_Swap", 17}, {"Special_Swap", 18},
        {"SpecialDk_Swap", 19}, {"SpecialVD_Swap", 20}, {"SpecialAcc_Swap", 21},
        {"ClothVL_Swap", 26},   {"ClothLt_Swap", 27},   {"Cloth_Swap", 28},
        {"ClothDk_Swap", 29},   {"WeaponVL_Swap", 30},  {"WeaponLt_Swap", 31},
        {"Weapon_Swap", 32},    {"WeaponDk_Swap", 33},  {"WeaponAcc_Swap", 34},
    };
    return table;
}

// team_blocks walks this order, and the relinker pairs blocks with slots by it.
const QStringList &TEAM_SLOT_ORDER() {
    static const QStringList order = {
        "TeamRed1",    "TeamRed2",    "TeamRed3",    "TeamRed4",    "TeamBlue1",   "TeamBlue2",
        "TeamBlue3",   "TeamBlue4",   "TeamYellow1", "TeamYellow2", "TeamYellow3", "TeamYellow4",
        "TeamPurple1", "TeamPurple2", "TeamPurple3", "TeamPurple4",
    };
    return order;
}

QString team_slot_label(const QString &slot) {
    // Every label is the slot name with a space before its trailing digit ("TeamRed 1").
    if (!TEAM_SLOT_ORDER().contains(slot))
        return {};
    // left drops the last character and right(1) keeps it, so "TeamBlue3" becomes "TeamBlue" + " "
    // + "3".
    return slot.left(slot.size() - 1) + QLatin1Char(' ') + slot.right(1);
}

QList<int> get_allowed_pushbytes() {
    QList<int> allowed;
    // In developer mode every position of the list is allowed, hidden names included.
    if (is_dev_mode_unlocked()) {
        for (int n = 1; n <= OLD_COLOR_NAMES().size(); ++n)
            allowed.append(n);
        return allowed;
    }
    for (int n = PUSHBYTE_RANGE_START(); n <= PUSHBYTE_RANGE_END(); ++n) {
        // A hidden name inside the range leaves a gap in the numbers, not a shorter range.
        if (!HIDDEN_PUSHBYTE_NAMES().contains(OLD_COLOR_NAMES().at(n - 1)))
            allowed.append(n);
    }
    return allowed;
}

// Gives one map per allowed number, in ascending order, each holding the number and its display
// name.
QVariantList get_pushbyte_options() {
    QVariantList options;
    for (int n : get_allowed_pushbytes())
        options.append(QVariantMap{{"pushbyte", n}, {"name", old_color_name(n)}});
    return options;
}

QVariantList get_team_slot_options() {
    QVariantList options;
    // The list comes back empty while team colours are hidden and developer mode is off.
    if (HIDE_TEAM_COLORS && !is_dev_mode_unlocked())
        return options;
    for (const QString &slot : TEAM_SLOT_ORDER())
        options.append(QVariantMap{{"slot", slot}, {"label", team_slot_label(slot)}});
    return options;
}

QString old_color_name(qint64 pushbyte_num) {
    // Anything outside 1 to the list's size, such as 0 or size + 1, gets the unknown-pushbyte
    // text.
    if (pushbyte_num < 1 || pushbyte_num > OLD_COLOR_NAMES().size())
        return msg::UNKNOWN_PUSHBYTE;
    return OLD_COLOR_NAMES().at(qsizetype(pushbyte_num - 1));
}

// --- Developer mode -------------------------------------------------------------------

namespace {

// Only the file's existence counts; its content is never read.
QString dev_mode_flag_path() {
    return QDir(common::get_data_dir()).filePath(QStringLiteral("dev_mode.flag"));
}

// Both digests are compared whole, whatever byte differs first, so the time taken says
// nothing about how close a guess was.
bool digests_equal(const QByteArray &a, const QByteArray &b) {
    // Unequal lengths, or an empty digest, never match.
    if (a.size() != b.size() || a.isEmpty())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

// Any exception counts as locked.
bool is_dev_mode_unlocked() {
    try {
        return QFileInfo::exists(dev_mode_flag_path());
    } catch (...) {
        return false;
    }
}

common::OpResult unlock_dev_mode(const std::optional<QString> &code) {
    // A missing code is treated as empty. The code is trimmed, and the SHA-256 of its UTF-8 bytes
    // is compared with the digest decoded from the setting's hex text.
    const QString given = code.value_or(QString()).trimmed();
    const QByteArray given_digest =
        QCryptographicHash::hash(given.toUtf8(), QCryptographicHash::Sha256);
    const QByteArray expected_digest = QByteArray::fromHex(
        common::setting_value(common::setting::DEV_MODE_PASSCODE_SHA256).trimmed().toLatin1());
    // An empty code is refused whatever the setting holds.
    if (given.isEmpty() || !digests_equal(given_digest, expected_digest))
        return common::OpResult::brief(false, msg::WRONG_CODE);
    try {
        common::write_file_atomic(dev_mode_flag_path(), QByteArrayLiteral("1"));
    } catch (const std::exception &e) {
        return common::OpResult::brief(false, msg::could_not_save(common::error_text(e)));
    }
    return common::OpResult::brief(true, msg::DEV_MODE_ON);
}

void lock_dev_mode() {
    try {
        // An error during removal is ignored, and a file that is already absent leaves the mode
        // locked as well.
        QFile::remove(dev_mode_flag_path());
    } catch (...) {
    }
}

// --- Reading a scheme document --------------------------------------------------------

namespace {

// Only ASCII whitespace counts here, which is narrower than QChar::isSpace.
bool is_ascii_space(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v';
}

// Returns -1 for anything that is not a hex digit, and the caller rejects the whole value on that.
int hex_digit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

} // namespace

// A value that is not text gives 0, as does any malformed or empty text.
quint32 _decode_swap_hex(const common::XmlValue &val) {
    if (!val.is_text())
        return 0;
    QStringView rest(val.as_text());
    // The prefixes are tried in turn, so "#" and then "0x" are both stripped from "#0x12".
    for (const char *prefix : {"#", "0x", "0X"}) {
        if (rest.startsWith(QLatin1String(prefix)))
            rest = rest.mid(qsizetype(qstrlen(prefix)));
    }

    // A pushuint operand is 32 bits wide, so anything longer than four bytes is refused
    // rather than written out as a number the game would truncate.
    quint64 value = 0;
    int bytes = 0;
    qsizetype i = 0;
    // Blanks may sit between byte pairs but not inside one. For example, "#FF 80 00" reads FF, 80
    // and 00 and gives 0xFF8000, which is 16744448.
    while (i < rest.size()) {
        if (is_ascii_space(rest[i])) {
            ++i;
            continue;
        }
        // An odd number of digits leaves a lone final digit, and the whole value becomes 0.
        if (i + 1 >= rest.size())
            return 0;
        const int high = hex_digit(rest[i]);
        const int low = hex_digit(rest[i + 1]);
        if (high < 0 || low < 0)
            return 0;
        // A fifth byte makes the result 0 instead of losing the high bits.
        if (++bytes > 4)
            return 0;
        value = (value << 8) | quint64(high * 16 + low);
        i += 2;
    }
    return quint32(value);
}

ColorTable colors_from_xml_dict(const common::XmlValue &xml_dict) {
    // Every index starts at 0, so a key that is missing or not text leaves its slot 0.
    ColorTable colors(COLOR_COUNT, 0);
    for (const auto &[key, index] : SWAP_KEY_TO_INDEX())
        colors[size_t(index)] = _decode_swap_hex(xml_dict.value(key));
    return colors;
}

// A null value gives an empty list, a list gives its items, and any single value gives a
// one-element list.
std::vector<common::XmlValue> _as_list(const common::XmlValue &value) {
    if (value.is_null())
        return {};
    if (value.is_list())
        return value.items();
    return {value};
}

ColorTable read_scheme_document(const QString &xml_text) {
    const common::XmlValue document = common::parse_xml(xml_text);
    // Prefers a ColorSchemeType element and otherwise takes the first key. With no keys at all,
    // value(0) gives an empty name.
    const QString root_key = document.contains(QStringLiteral("ColorSchemeType"))
                                 ? QStringLiteral("ColorSchemeType")
                                 : document.keys().value(0);
    const common::XmlValue &scheme = document.value(root_key);
    // An element that holds no children, only text or nothing, is not a map, and this error names
    // the element.
    if (!scheme.is_map())
        throw common::XmlParseError(
            QStringLiteral("el scheme no tiene colores (el elemento <%1> esta vacio)")
                .arg(root_key));
    return colors_from_xml_dict(scheme);
}

} // namespace AppPublic

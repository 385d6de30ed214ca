/*
 * Builds the text of an ActionScript method body, in the assembler syntax FFDec reads, that
 * overwrites colour arrays of a game class with the colours kept in the two JSON stores of
 * installed schemes. The shared header looks the class up by name in the current ApplicationDomain
 * and keeps its definition in local 5; the normal header also keeps a vector property in local 7.
 * Each normal block indexes that vector by pushbyte, each team block reads a property by name, and
 * both put a fresh uint array into the arr property of the object held in local 13. The footer
 * ends the method at the InvalidClass label, where the lookup jumps when the class is missing, and
 * write_combined_pcode reads both stores and writes the finished text.
 */
#include "scheme_engine/pcode_writer.h"

#include "scheme_engine/definitions.h"
#include "scheme_engine/messages.h"
#include "scheme_engine/operations.h"
#include "scheme_engine/stores.h"

#include "common/errors.h"
#include "common/file_io.h"

#include <QDir>

#include <algorithm>
#include <limits>

namespace AppPublic {

namespace {

// The relinker and the batch merge find these lines again by pattern in FFDec's export,
// so their exact text and indentation are part of the format.
QString line(int spaces, const QString &text) {
    // Every line ends in a bare "\n"; write_combined_pcode turns these into CR LF only once the
    // whole text is built. For example, line(12, "getlocal 7") gives twelve blanks, then "getlocal
    // 7", then "\n".
    return QString(spaces, QLatin1Char(' ')) + text + QLatin1Char('\n');
}

// Each use appends a property name and a closing quote and parenthesis, so Q4 + "Array\")" yields
// QName(PackageNamespace("","4"),"Array").
const QString Q4 = QStringLiteral(R"(QName(PackageNamespace("","4"),")");

// A scheme name is outside text (typed by the user or taken from an imported file). On the
// comment line, a line break in it would begin a line of its own that FFDec assembles as
// code of the game's method, so control and line-separator characters become blanks.
QString comment_text(const QString &text) {
    QString out = text;
    // The loop takes each character by reference, so characters are replaced in place and the
    // length never changes.
    for (QChar &c : out) {
        // Tab, CR and LF all fall in Other_Control, so they become blanks as well; every other
        // character passes through unchanged.
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph)
            c = QLatin1Char(' ');
    }
    return out;
}

// Both headers start with this: it stores the class name in local 6 and the current domain in
// local 4, and keeps getDefinition's result in local 5 once hasDefinition has found the name.
QString header_lines(const QString &cls) {
    QString out;
    out += line(0, {});
    out += line(0, QStringLiteral("method"));
    out += line(4, QStringLiteral("name null"));
    out += line(4, QStringLiteral("returns null"));
    out += line(0, {});
    out += line(4, QStringLiteral("body"));
    out += line(8, QStringLiteral("maxstack 37"));
    // Locals 0 through 13 are used, and local 13 holds each block's target object, so this count
    // cannot drop below 14.
    out += line(8, QStringLiteral("localcount 14"));
    out += line(8, QStringLiteral("initscopedepth 10"));
    out += line(8, QStringLiteral("maxscopedepth 11"));
    out += line(0, {});
    out += line(8, QStringLiteral("code"));
    out += line(12, QStringLiteral("getlocal0"));
    out += line(12, QStringLiteral("pushscope"));
    out += line(12, QStringLiteral("getlocal0"));
    out += line(12, QStringLiteral("constructsuper 0"));
    out += line(12, QStringLiteral("pushstring \"") + cls + QLatin1Char('"'));
    out += line(12, QStringLiteral("coerce_s"));
    out += line(12, QStringLiteral("setlocal 6"));
    out += line(12, QStringLiteral(
                        R"(getlex QName(PackageNamespace("flash.system"),"ApplicationDomain"))"));
    out += line(12, QStringLiteral("getproperty ") + Q4 + QStringLiteral("currentDomain\")"));
    out += line(12, QStringLiteral(
                        R"(coerce QName(PackageNamespace("flash.system"),"ApplicationDomain"))"));
    out += line(12, QStringLiteral("setlocal 4"));
    out += line(12, QStringLiteral("getlocal 4"));
    out += line(12, QStringLiteral("getlocal 6"));
    out += line(12, QStringLiteral("callproperty ") + Q4 + QStringLiteral("hasDefinition\"), 1"));
    // When the class is not defined, control jumps to the footer's label and returns, so none of
    // the colour blocks runs.
    out += line(12, QStringLiteral("iffalse InvalidClass"));
    out += line(12, QStringLiteral("getlocal 4"));
    out += line(12, QStringLiteral("getlocal 6"));
    out += line(12, QStringLiteral("callproperty ") + Q4 + QStringLiteral("getDefinition\"), 1"));
    out += line(12, QStringLiteral("setlocal 5"));
    return out;
}

// The part shared by normal and team blocks, from "getlocal 13" to the array's assignment.
QString colour_lines(const ColorTable &colors, const QString &arr) {
    // Pushes each colour as a uint in table order. newarray then collects as many pushed values as
    // its operand says, so the table has to hold exactly 35 colours.
    QString out;
    out += line(8, QStringLiteral("getlocal 13"));
    for (quint32 colour : colors)
        out += line(12, QStringLiteral("pushuint ") + QString::number(colour));
    out += line(12, QStringLiteral("newarray 35"));
    out += line(12, QStringLiteral("coerce ") + Q4 + QStringLiteral("Array\")"));
    out += line(12, QStringLiteral("initproperty ") + Q4 + arr + QStringLiteral("\")"));
    // The empty line ends the block, so one block's text never runs into the next block's comment
    // line.
    out += line(0, {});
    return out;
}

// Never returns, which lets the checks below call it from a bare if with no return after it.
[[noreturn]] void malformed(const QString &what) {
    throw common::AppError(QStringLiteral("store con datos invalidos: ") + what);
}

// The key is used only in error messages. Each value must be an integer from 0 to 4294967295, so
// -1, 4294967296 or 1.5 throws; the list's length is not checked here.
ColorTable colours_of(const common::ordered_json &entry, const QString &key) {
    if (!entry.is_object() || !entry.contains("colors"))
        malformed(key + QStringLiteral(" no tiene \"colors\""));
    const auto &list = entry.at("colors");
    if (!list.is_array())
        malformed(key + QStringLiteral(": \"colors\" no es una lista"));
    ColorTable colors;
    colors.reserve(list.size());
    for (const auto &value : list) {
        if (!value.is_number_integer() || value.get<qint64>() < 0 ||
            value.get<qint64>() > qint64(std::numeric_limits<quint32>::max()))
            malformed(key + QStringLiteral(": color fuera de rango"));
        colors.push_back(quint32(value.get<qint64>()));
    }
    return colors;
}

// Accepts any integer, including negative or large values; the only check is that the value is an
// integer.
qint64 pushbyte_of(const common::ordered_json &entry, const QString &key) {
    if (!entry.is_object() || !entry.contains("pushbyte") ||
        !entry.at("pushbyte").is_number_integer())
        malformed(key + QStringLiteral(" no tiene un \"pushbyte\" entero"));
    return entry.at("pushbyte").get<qint64>();
}

struct NormalEntry {
    QString name;
    qint64 pushbyte;
    ColorTable colors;
};

// A null store gives no entries. Any other value that is not an object throws, and each key of the
// object is taken as a scheme name.
std::vector<NormalEntry> normal_entries(const common::ordered_json &installed) {
    std::vector<NormalEntry> entries;
    if (installed.is_null())
        return entries;
    if (!installed.is_object())
        malformed(QStringLiteral("el store no es un objeto"));
    for (const auto &[key, value] : installed.items()) {
        const QString name = common::from_std(key);
        entries.push_back({name, pushbyte_of(value, name), colours_of(value, name)});
    }
    // The sort is stable, so blocks come out in ascending pushbyte order while entries that share
    // a pushbyte keep the store's order. For example, {"A": pushbyte 12, "B": pushbyte 3} gives B
    // first, then A.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto &a, const auto &b) { return a.pushbyte < b.pushbyte; });
    return entries;
}

// Team blocks in the fixed slot order; the relinker pairs the i-th block with the i-th
// installed slot, so no other order is possible.
QString team_blocks(const QString &cls, const QString &arr,
                    const common::ordered_json &installed_team) {
    QString out;
    if (installed_team.is_null())
        return out;
    if (!installed_team.is_object())
        malformed(QStringLiteral("el store de equipos no es un objeto"));
    // A slot with no matching pair, or with an empty property name, is skipped with a debug line
    // and does not fail. Store keys that are not in TEAM_SLOT_ORDER are never written.
    const TeamProps props = get_team_identifiers();
    for (const QString &slot : TEAM_SLOT_ORDER()) {
        const std::string key = common::to_std(slot);
        if (!installed_team.contains(key))
            continue;
        auto property = std::find_if(props.begin(), props.end(),
                                     [&](const auto &p) { return p.first == slot; });
        if (property == props.end() || property->second.isEmpty()) {
            _dbg(msg::slot_without_property(slot));
            continue;
        }
        out += build_team_color_block(slot, property->second,
                                      colours_of(installed_team.at(key), slot), cls, arr);
    }
    return out;
}

QString normal_blocks(const QString &cls, const QString &arr,
                      const common::ordered_json &installed) {
    QString out;
    for (const NormalEntry &entry : normal_entries(installed))
        out += build_color_block(entry.name, entry.pushbyte, entry.colors, cls, arr);
    return out;
}

} // namespace

// After the shared header, reads the vec property of the class definition into local 7, which
// every normal block indexes.
QString build_header(const QString &cls, const QString &vec) {
    return header_lines(cls) + line(12, QStringLiteral("getlocal 5")) +
           line(12, QStringLiteral("getproperty ") + Q4 + vec + QStringLiteral("\")")) +
           line(12, QStringLiteral("setlocal 7"));
}

// There is no local 7 here, because team blocks read properties of the definition in local 5
// directly.
QString build_team_header(const QString &cls) {
    return header_lines(cls);
}

// With pushbyte 12, "pushbyte 12" puts the index on the stack and the MultinameL getproperty reads
// that element of the vector in local 7. The element is coerced to cls and kept in local 13 for
// colour_lines. The name is used only in the sanitised comment line.
QString build_color_block(const QString &name, qint64 pushbyte_num, const ColorTable &colors,
                          const QString &cls, const QString &arr) {
    const QString number = QString::number(pushbyte_num);
    QString out;
    out += line(12, QStringLiteral("; ---- ") + comment_text(name) + QStringLiteral(" (pushbyte ") +
                        number + QStringLiteral(") ----"));
    out += line(12, QStringLiteral("getlocal 7"));
    out += line(12, QStringLiteral("pushbyte ") + number);
    out += line(12, QStringLiteral(R"(getproperty MultinameL([PackageNamespace("","3")]))"));
    out += line(12, QStringLiteral("coerce ") + Q4 + cls + QStringLiteral("\")"));
    out += line(12, QStringLiteral("setlocal 13"));
    return out + colour_lines(colors, arr);
}

// Reads the property named prop_name from the definition in local 5, where a normal block indexes
// the vector instead.
QString build_team_color_block(const QString &slot_name, const QString &prop_name,
                               const ColorTable &colors, const QString &cls, const QString &arr) {
    QString out;
    out += line(12, QStringLiteral("; ---- ") + slot_name + QStringLiteral(" (") + prop_name +
                        QStringLiteral(") ") + QChar(0x2014) +
                        QStringLiteral(" acceso directo por nombre, no por indice ----"));
    out += line(12, QStringLiteral("getlocal 5"));
    out += line(12, QStringLiteral("getproperty ") + Q4 + prop_name + QStringLiteral("\")"));
    out += line(12, QStringLiteral("coerce ") + Q4 + cls + QStringLiteral("\")"));
    out += line(12, QStringLiteral("setlocal 13"));
    return out + colour_lines(colors, arr);
}

// The label is at column 0, and the last line has no line break, so the written file does not end
// with CR LF.
QString build_footer() {
    return line(0, QStringLiteral("InvalidClass:")) + line(12, QStringLiteral("returnvoid")) +
           line(8, QStringLiteral("end ; code")) + line(4, QStringLiteral("end ; body")) +
           QStringLiteral("end ; method");
}

// Normal blocks, in pushbyte order, come before team blocks, in slot order. A null store adds no
// blocks, and a malformed entry throws before any text is returned.
QString build_combined_pcode(const QString &cls, const QString &vec, const QString &arr,
                             const common::ordered_json &installed_normal,
                             const common::ordered_json &installed_team) {
    // The normal header also when only team schemes exist: the relinker expects it.
    return build_header(cls, vec) + normal_blocks(cls, arr, installed_normal) +
           team_blocks(cls, arr, installed_team) + build_footer();
}

QString build_merged_pcode(const QString &cls, const QString &vec, const QString &arr,
                           const common::ordered_json &installed) {
    return build_header(cls, vec) + normal_blocks(cls, arr, installed) + build_footer();
}

// Team pieces only, so the header has no vector read into local 7.
QString build_merged_team_pcode(const QString &cls, const QString &arr,
                                const common::ordered_json &installed_team) {
    return build_team_header(cls) + team_blocks(cls, arr, installed_team) + build_footer();
}

// Both stores are loaded from fixed file names in the base folder. A malformed store throws while
// the text is being built, so nothing is written in that case.
QString write_combined_pcode(const QString &base_dir, const QString &cls, const QString &vec,
                             const QString &arr) {
    const QDir base(base_dir);
    const auto normal = load_installed_schemes(base.filePath(QLatin1String(NORMAL_STORE_FILE)));
    const auto team = load_installed_schemes(base.filePath(QLatin1String(TEAM_STORE_FILE)));
    QString text = build_combined_pcode(cls, vec, arr, normal, team);
    // Done after assembly, so none of the pieces ever contains a CR of its own.
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));

    const QString path = base.filePath(QStringLiteral("export/") + QLatin1String(PCODE_FILE_NAME));
    common::write_file_atomic(path, text.toUtf8());
    return path;
}

} // namespace AppPublic

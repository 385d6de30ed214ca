/*
 * Step 3 of the batch program: lists the per-scheme .pcode files of the export folder, pulls each
 * file's colour table out of its text, asks on the console which pushbyte number each scheme
 * takes, and writes one merged file. PushbyteMap is a small name-to-number list kept in insertion
 * order; load_pushbyte_map and save_pushbyte_map keep it as JSON so a name keeps its number from
 * run to run. run_build_multicolor sets the order: read every file first, so a bad file fails
 * before any question, then ask, then emit blocks sorted by chosen number, then write.
 */
#include "merged_build.h"

#include "console.h"
#include "messages.h"
#include "svg_import.h"

#include "common/errors.h"
#include "common/file_io.h"
#include "common/json_files.h"
#include "scheme_engine/operations.h"
#include "scheme_engine/pcode_writer.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace AppBatch {

namespace {

using common::AppError;

// Left out by find_pcode_files, so a merged file lying in the export folder is not read back as a
// scheme.
const QString MERGED_FILE_NAME = QStringLiteral("MultiColorSwap.pcode");

// Hidden names sorted and joined with commas, for the %5 of the retry message.
QString hidden_names_text() {
    QStringList hidden = AppPublic::HIDDEN_PUSHBYTE_NAMES();
    std::sort(hidden.begin(), hidden.end());
    return hidden.join(QStringLiteral(", "));
}

// Range ends as text, for the %1 and %2 of the suggestion, retry and no-free-number messages.
QString range_start() {
    return QString::number(AppPublic::PUSHBYTE_RANGE_START());
}
QString range_end() {
    return QString::number(AppPublic::PUSHBYTE_RANGE_END());
}

// A typed answer as a whole number: an optional sign and decimal digits.
std::optional<qint64> whole_number(const QString &answer) {
    // The pattern refuses spaces, fractions and hex before toLongLong runs; toLongLong still fails
    // on too many digits, e.g. "99999999999999999999", which then gives nothing.
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+$"));
    if (!number.match(answer).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = answer.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// A JSON value of the map file as a whole number; fractions are cut toward zero.
std::optional<qint64> json_whole_number(const common::ordered_json &value) {
    // Integers pass unchanged; a float 7.9 gives 7 and -7.9 gives -7. The 9e18 bound keeps the
    // cast inside qint64's range; NaN, infinities, strings, booleans and null give nothing.
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (std::isfinite(d) && std::fabs(d) < 9.0e18)
            return qint64(std::trunc(d));
    }
    return std::nullopt;
}

} // namespace

// --- PushbyteMap -------------------------------------------------------------------------

const qint64 *PushbyteMap::find(const QString &name) const {
    // Linear scan; the pointer stays valid only until a set call that appends, since the vector
    // may then reallocate.
    for (const Entry &entry : m_entries)
        if (entry.first == name)
            return &entry.second;
    return nullptr;
}

// Names stay unique: an existing name keeps its position and only its number changes.
void PushbyteMap::set(const QString &name, qint64 number) {
    for (Entry &entry : m_entries) {
        if (entry.first == name) {
            entry.second = number;
            return;
        }
    }
    m_entries.emplace_back(name, number);
}

// True when any name already holds the number; used to pick free suggestions.
bool PushbyteMap::holds_number(qint64 number) const {
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [number](const Entry &e) { return e.second == number; });
}

// --- Per-scheme files --------------------------------------------------------------------

QStringList find_pcode_files(const QString &folder) {
    const QDir dir(folder);
    if (!dir.exists())
        throw AppError(text(msg::NO_EXPORT_DIR).arg(folder));

    QStringList names;
    // The extension test ignores case, but the merged file is skipped only under its exact name.
    for (const QString &name : _plain_file_names(folder)) {
        if (name.endsWith(QLatin1String(".pcode"), Qt::CaseInsensitive) && name != MERGED_FILE_NAME)
            names << name;
    }
    // Comparing lower-cased names gives a case-blind order; stable_sort keeps the incoming order
    // of names that differ only in case.
    std::stable_sort(names.begin(), names.end(),
                     [](const QString &a, const QString &b) { return a.toLower() < b.toLower(); });
    // Checked after filtering, so a folder holding only the merged file is refused too.
    if (names.isEmpty())
        throw AppError(text(msg::NO_PCODE_FILES).arg(folder));
    return names;
}

QString _scheme_name_of(const QString &file_name) {
    // Leading dots belong to the name: ".pcode" alone is a name without an extension.
    qsizetype first = 0;
    while (first < file_name.size() && file_name[first] == u'.')
        ++first;
    // "a.b.pcode" gives "a.b"; ".pcode" has first=1 and dot=0, so it stays whole; "name" has
    // dot=-1 and stays whole.
    const qsizetype dot = file_name.lastIndexOf(QLatin1Char('.'));
    return dot >= first ? file_name.left(dot) : file_name;
}

AppPublic::ColorTable extract_colors(const QString &path) {
    const auto bytes = common::read_file(path);
    if (!bytes)
        throw AppError(text(msg::CANNOT_READ).arg(path));
    // Undecodable bytes become U+FFFD and are dropped, and every line end becomes LF, so the
    // patterns below see one line style.
    QString content = QString::fromUtf8(*bytes);
    content.remove(QChar::ReplacementCharacter);
    content.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    content.replace(QLatin1Char('\r'), QLatin1Char('\n'));

    // Lazy match from the first "getlocal 13" to the nearest following "newarray 35", across
    // lines; only the first such table in the file is used.
    static const QRegularExpression table(QStringLiteral("getlocal 13\\s*(.*?)newarray 35"),
                                          QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch found = table.match(content);
    if (!found.hasMatch())
        throw AppError(text(msg::NO_COLOR_TABLE).arg(path));

    static const QRegularExpression pushuint(QStringLiteral("pushuint\\s+([0-9]+)"));
    QStringList numbers;
    // Only decimal pushuint operands are collected; any other instruction inside the table is
    // skipped.
    for (auto it = pushuint.globalMatch(found.captured(1)); it.hasNext();)
        numbers << it.next().captured(1);
    // The count must equal COLOR_COUNT exactly; more or fewer fails, giving the count found.
    if (numbers.size() != AppPublic::COLOR_COUNT)
        throw AppError(text(msg::WRONG_COLOR_COUNT).arg(path, QString::number(numbers.size())));

    AppPublic::ColorTable colors;
    for (const QString &number : numbers) {
        bool ok = false;
        // toULongLong also fails past 64 bits, and that case gets the same message.
        const qulonglong value = number.toULongLong(&ok);
        // The game's colour arrays hold unsigned 32-bit values; a bigger number would be
        // cut silently, so it is refused.
        if (!ok || value > std::numeric_limits<quint32>::max())
            throw AppError(text(msg::COLOR_TOO_BIG).arg(path, number));
        colors.push_back(quint32(value));
    }
    return colors;
}

// --- The map file ------------------------------------------------------------------------

PushbyteMap load_pushbyte_map() {
    const QString file = AppPublic::engine_paths().pushbyte_map;
    PushbyteMap map;
    // A missing file is an ordinary first run: an empty map and no message.
    if (!QFileInfo::exists(file))
        return map;
    // Every failure below, even one bad value, reaches the catch, which drops the whole map rather
    // than keep part of it.
    try {
        const auto bytes = common::read_file(file);
        if (!bytes)
            throw AppError(text(msg::CANNOT_READ).arg(file));
        const auto json = common::parse_json(*bytes);
        if (!json)
            throw AppError(text(msg::MAP_BAD_JSON));
        if (!json->is_object())
            throw AppError(text(msg::MAP_NOT_OBJECT));
        // Keys are taken in the order items() yields them; a repeated set of the same name keeps
        // its first position.
        for (const auto &[key, value] : json->items()) {
            const QString name = common::from_std(key);
            const auto number = json_whole_number(value);
            if (!number)
                throw AppError(text(msg::MAP_NOT_NUMBER).arg(name));
            map.set(name, *number);
        }
    } catch (const std::exception &e) {
        _dbg(text(msg::MAP_READ_FAILED).arg(file, common::error_text(e)));
        return {};
    }
    return map;
}

void save_pushbyte_map(const PushbyteMap &map) {
    const QString file = AppPublic::engine_paths().pushbyte_map;
    common::ordered_json json = common::ordered_json::object();
    for (const auto &[name, number] : map.entries())
        json[common::to_std(name)] = number;
    try {
        // A failed save is only logged; this run still uses the numbers just chosen.
        common::save_json_file(file, json, common::JsonLayout::Store);
    } catch (const std::exception &e) {
        _dbg(text(msg::MAP_SAVE_FAILED).arg(file, common::error_text(e)));
    }
}

// --- Console -----------------------------------------------------------------------------

void print_old_color_options() {
    const QString rule(50, u'=');
    out();
    out(rule);
    out(text(msg::OPTIONS_TITLE));
    out(rule);
    // Each allowed number is right-aligned to width 2, followed by the name of the colour it
    // replaces.
    for (const int n : AppPublic::get_allowed_pushbytes())
        out(QStringLiteral("  %1. %2").arg(n, 2).arg(AppPublic::old_color_name(n)));
}

PushbyteMap ask_pushbyte_numbers(const QStringList &names) {
    print_old_color_options();
    // The saved map seeds the suggestions and is updated with each answer before being written
    // back.
    PushbyteMap saved = load_pushbyte_map();
    const QList<int> allowed = AppPublic::get_allowed_pushbytes();

    out();
    out(text(msg::SUGGESTION_INTRO)
            .arg(range_start(), range_end(), text(AppPublic::PUSHBYTE_RANGE_FIRST_NAME),
                 text(AppPublic::PUSHBYTE_RANGE_LAST_NAME)));
    out(text(msg::ASK_INTRO_1));
    out(text(msg::ASK_INTRO_2));
    out(text(msg::ASK_INTRO_3));
    out();

    PushbyteMap result;
    for (const QString &name : names) {
        qint64 suggestion = 0;
        // A name seen before gets its saved number back even when that number is no longer
        // allowed; the check below then refuses an empty answer until another number is typed.
        if (const qint64 *known = saved.find(name)) {
            suggestion = *known;
        } else {
            // A new name gets the first allowed number no saved name holds, in
            // get_allowed_pushbytes order: with allowed 20, 21, 22 and 20 saved, the suggestion is
            // 21.
            const auto free = std::find_if(allowed.begin(), allowed.end(),
                                           [&](int n) { return !saved.holds_number(n); });
            if (free == allowed.end())
                throw AppError(text(msg::NO_FREE_NUMBER).arg(range_start(), range_end(), name));
            suggestion = *free;
        }

        qint64 chosen = 0;
        for (;;) {
            out_prompt(text(msg::ASK_PROMPT).arg(name, QString::number(suggestion)));
            const std::optional<QString> line = read_line();
            // out() ends the open prompt line before the error is raised.
            if (!line) {
                out();
                throw AppError(text(msg::INPUT_CLOSED));
            }
            const QString answer = line->trimmed();
            // An empty answer takes the suggestion; anything else must parse as a whole number.
            const std::optional<qint64> number =
                answer.isEmpty() ? std::optional<qint64>(suggestion) : whole_number(answer);
            // Only membership in the allowed list is checked, so two names can be given the same
            // typed number.
            if (number && allowed.contains(*number)) {
                chosen = *number;
                break;
            }
            out(text(msg::ASK_RETRY)
                    .arg(range_start(), range_end(), text(AppPublic::PUSHBYTE_RANGE_FIRST_NAME),
                         text(AppPublic::PUSHBYTE_RANGE_LAST_NAME), hidden_names_text()));
        }
        result.set(name, chosen);
        saved.set(name, chosen); // taken from now on, for the names still to come
    }
    // Saved once, after every answer, so input that ends midway saves nothing.
    save_pushbyte_map(saved);
    return result;
}

// --- Step 3 ------------------------------------------------------------------------------

QString run_build_multicolor(const QString &class_name, const QString &cst_vector,
                             const QString &u32_array) {
    _dbg();
    _dbg(text(msg::STEP3_TITLE));
    _dbg();

    const AppPublic::EnginePaths paths = AppPublic::engine_paths();
    const QStringList files = find_pcode_files(paths.export_dir);
    QStringList names;
    std::vector<AppPublic::ColorTable> tables;
    for (const QString &file : files) {
        names << _scheme_name_of(file);
        tables.push_back(extract_colors(paths.export_dir + QLatin1Char('/') + file));
    }

    const PushbyteMap chosen = ask_pushbyte_numbers(names);

    // Indices rather than names are sorted, so names[i] and tables[i] stay paired; stable_sort
    // keeps file order among equal numbers.
    std::vector<size_t> order(size_t(names.size()));
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // ask_pushbyte_numbers set every name, so find never returns null here.
    const auto number_of = [&](size_t i) { return *chosen.find(names[qsizetype(i)]); };
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return number_of(a) < number_of(b); });

    QString merged = AppPublic::build_header(class_name, cst_vector);
    for (const size_t i : order)
        merged += AppPublic::build_color_block(names[qsizetype(i)], number_of(i), tables[i],
                                               class_name, u32_array);
    merged += AppPublic::build_footer();
    // Blocks are built with LF; the file gets CR LF line ends only in this last step.
    merged.replace(QLatin1Char('\n'), QLatin1String("\r\n"));

    // The absolute path is both printed and returned to run_main.
    const QString output = QFileInfo(paths.merged_pcode).absoluteFilePath();
    common::write_file_atomic(output, merged.toUtf8());

    out();
    out(text(msg::BUILD_DONE));
    out(QStringLiteral("  ") + output);

    _dbg();
    _dbg(text(msg::SUMMARY_TITLE));
    for (const size_t i : order)
        _dbg(text(msg::SUMMARY_LINE)
                 .arg(names[qsizetype(i)], AppPublic::old_color_name(number_of(i)),
                      QString::number(number_of(i))));
    return output;
}

} // namespace AppBatch

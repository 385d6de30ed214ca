/*
 * Reads and writes the JSON stores that record which colour schemes are installed in a base
 * folder, turns them into lists for the page, and hands out one lock per folder. The normal store
 * maps each scheme name to an object that may carry a numeric pushbyte; the team store is keyed by
 * team slot and may hold a scheme_name. The listing functions only read the stores and throw
 * common::AppError on an entry of the wrong shape. Callers that change a folder's stores or files
 * are expected to hold the lock from lock_base_dir for their whole run.
 */
#include "scheme_engine/stores.h"

#include "scheme_engine/scheme_tables.h"

#include "common/errors.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QVariantMap>

#include <algorithm>
#include <map>
#include <memory>

namespace AppPublic {

common::ordered_json load_installed_schemes(const QString &store_path) {
    return common::load_json_object(store_path);
}

void save_installed_schemes(const QString &store_path, const common::ordered_json &installed) {
    common::save_json_file(store_path, installed, common::JsonLayout::Store);
}

QString _safe_filename(const QString &name) {
    static const QRegularExpression forbidden(QStringLiteral(R"([\\/:*?"<>|]+)"));
    QString cleaned = name;
    cleaned.remove(forbidden);
    cleaned = cleaned.trimmed();
    return cleaned.isEmpty() ? QStringLiteral("ColourScheme") : cleaned;
}

namespace {

// [[noreturn]] lets callers use it as the whole of an if branch; the text names the store key or
// slot at fault.
[[noreturn]] void malformed(const QString &what) {
    throw common::AppError(QStringLiteral("store con datos invalidos: ") + what);
}

// Integers are tested before floats so that 5 arrives as a qint64 and not 5.0; null becomes an
// invalid QVariant, and objects and arrays arrive as their JSON text.
QVariant to_variant(const common::ordered_json &value) {
    if (value.is_number_integer())
        return QVariant(value.get<qint64>());
    if (value.is_number_float())
        return QVariant(value.get<double>());
    if (value.is_string())
        return QVariant(common::from_std(value.get<std::string>()));
    if (value.is_boolean())
        return QVariant(value.get<bool>());
    if (value.is_null())
        return QVariant();
    return QVariant(common::from_std(value.dump()));
}

// A slot whose entry holds nothing (null, {}, [], "", 0, false) counts as not installed.
bool is_empty_entry(const common::ordered_json &value) {
    // The zero test goes through double, so both 0 and 0.0 count as empty.
    return value.is_null() || (value.is_object() && value.empty()) ||
           (value.is_array() && value.empty()) ||
           (value.is_string() && value.get<std::string>().empty()) ||
           (value.is_boolean() && !value.get<bool>()) ||
           (value.is_number() && value.get<double>() == 0.0);
}

} // namespace

// Returns one record per scheme in the normal store of base_dir, ordered by pushbyte with schemes
// that have none at the end; old_name is filled only for a whole pushbyte from 1 to 64.
QVariantList list_installed_schemes(const QString &base_dir) {
    const auto store =
        load_installed_schemes(QDir(base_dir).filePath(QLatin1String(NORMAL_STORE_FILE)));

    struct Row {
        QVariantMap record;
        std::optional<double> pushbyte;
    };
    std::vector<Row> rows;
    for (const auto &[key, entry] : store.items()) {
        const QString name = common::from_std(key);
        if (!entry.is_object())
            malformed(name);
        Row row;
        QVariant old_name;
        QVariant pushbyte;
        // A missing or null pushbyte leaves both the reported value and the sort key empty; any
        // other non-number throws.
        if (entry.contains("pushbyte") && !entry.at("pushbyte").is_null()) {
            const auto &value = entry.at("pushbyte");
            if (!value.is_number())
                malformed(name + QStringLiteral(": el pushbyte no es un numero"));
            pushbyte = to_variant(value);
            row.pushbyte = value.get<double>();
            const double number = *row.pushbyte;
            // The round trip through qint64 tests for a whole number: 12.0 passes and gets an old
            // name, 12.5 keeps its pushbyte but old_name stays null, and 70 fails the range test.
            if (number == double(qint64(number)) && number >= 1 && number <= 64)
                old_name = old_color_name(qint64(number));
        }
        row.record = QVariantMap{{"name", name}, {"pushbyte", pushbyte}, {"old_name", old_name}};
        rows.push_back(std::move(row));
    }
    // A row with a pushbyte sorts before one without, and two rows without compare equal;
    // stable_sort keeps store order among ties, so pushbytes 40, none, 3 come out as 3, 40, none.
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) {
        if (!a.pushbyte || !b.pushbyte)
            return a.pushbyte.has_value() && !b.pushbyte.has_value();
        return *a.pushbyte < *b.pushbyte;
    });

    QVariantList list;
    for (const Row &row : rows)
        list.append(row.record);
    return list;
}

// Returns only slots listed in TEAM_SLOT_ORDER, in that order; store keys outside it are never
// shown, and nothing is listed while team colours are hidden and dev mode is locked.
QVariantList list_installed_team_schemes(const QString &base_dir) {
    QVariantList list;
    if (HIDE_TEAM_COLORS && !is_dev_mode_unlocked())
        return list;
    const auto store =
        load_installed_schemes(QDir(base_dir).filePath(QLatin1String(TEAM_STORE_FILE)));
    for (const QString &slot : TEAM_SLOT_ORDER()) {
        const std::string key = common::to_std(slot);
        // Empty entries are skipped before the shape check, so null or {} is ignored while a
        // non-empty non-object such as "x" throws.
        if (!store.contains(key) || is_empty_entry(store.at(key)))
            continue;
        const auto &entry = store.at(key);
        if (!entry.is_object())
            malformed(slot);
        const QVariant scheme_name =
            entry.contains("scheme_name") ? to_variant(entry.at("scheme_name")) : QVariant();
        list.append(QVariantMap{
            {"slot", slot}, {"label", team_slot_label(slot)}, {"scheme_name", scheme_name}});
    }
    return list;
}

namespace {

// The canonical form of a folder that may not exist yet: the deepest existing ancestor
// resolved, the rest appended, so the key does not change when the folder gets created.
QString lock_key(const QString &base_dir) {
    QString path = QDir::cleanPath(QFileInfo(base_dir).absoluteFilePath());
    QStringList missing;
    // Climbs until a path exists or the root is reached, collecting missing names in order: for
    // /data/a/b with only /data present, missing becomes [a, b].
    while (!QFileInfo::exists(path)) {
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            break;
        missing.prepend(QFileInfo(path).fileName());
        path = parent;
    }
    QString canonical = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath is empty when even the climbed-to path cannot be resolved, so the cleaned
    // absolute path is used instead.
    if (canonical.isEmpty())
        canonical = path;
    for (const QString &part : missing)
        canonical = QDir(canonical).filePath(part);
    return canonical;
}

} // namespace

// table_mutex guards only the map and is released before the folder mutex is taken, so waiting on
// a busy folder never blocks lookups for other folders; entries are never erased, so the returned
// mutex outlives every lock.
std::unique_lock<std::recursive_mutex> lock_base_dir(const QString &base_dir) {
    static std::mutex table_mutex;
    static std::map<QString, std::unique_ptr<std::recursive_mutex>> locks;

    std::recursive_mutex *mutex = nullptr;
    {
        std::lock_guard guard(table_mutex);
        auto &slot = locks[lock_key(base_dir)];
        if (!slot)
            slot = std::make_unique<std::recursive_mutex>();
        mutex = slot.get();
    }
    return std::unique_lock<std::recursive_mutex>(*mutex);
}

} // namespace AppPublic

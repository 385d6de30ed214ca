/*
 * Keeps two settings, the game folder and the box name, in config.json in the data root. Each
 * getter reloads the file and gives nothing when the key is missing, is not text, or is empty.
 * Each setter or clear loads the whole object, changes one key and writes it back, so the other
 * keys and their order survive.
 */
#include "swf_patch/app_config.h"

#include "common/json_files.h"
#include "common/paths.h"

#include <QDir>
#include <QFileInfo>

namespace AppConfig {

namespace {

const char KEY_GAME_DIR[] = "brawlhalla_dir";
const char KEY_BOX[] = "distrobox";

QString config_file() {
    return QDir(get_config_dir()).filePath(QStringLiteral("config.json"));
}

common::ordered_json load() {
    return common::load_json_object(config_file());
}

void save(const common::ordered_json &config) {
    common::save_json_file(config_file(), config, common::JsonLayout::Config);
}

std::optional<QString> text_value(const common::ordered_json &config, const char *key) {
    const auto it = config.find(key);
    if (it == config.end() || !it->is_string())
        return std::nullopt;
    return common::from_std(it->get<std::string>());
}

void set_value(const char *key, const QString &value) {
    common::ordered_json config = load();
    // Saving throws when config.json cannot be written, so a setter never fails silently.
    config[key] = common::to_std(value); // an existing key keeps its place, a new one goes last
    save(config);
}

void clear_value(const char *key) {
    common::ordered_json config = load();
    // When the key was absent, nothing is written and the file is left as it is.
    if (config.erase(key) > 0)
        save(config);
}

} // namespace

QString get_config_dir() {
    return common::get_data_dir();
}

std::optional<QString> get_saved_brawlhalla_path() {
    const auto saved = text_value(load(), KEY_GAME_DIR);
    // A saved folder that no longer exists reads as unset, but config.json still keeps the stale
    // value.
    if (!saved || saved->isEmpty() || !QFileInfo(*saved).isDir())
        return std::nullopt;
    return saved;
}

void set_brawlhalla_path(const QString &path) {
    set_value(KEY_GAME_DIR, path);
}

void clear_brawlhalla_path() {
    clear_value(KEY_GAME_DIR);
}

std::optional<QString> get_box_name() {
    const auto name = text_value(load(), KEY_BOX);
    // The stored name is trimmed on save, and a name made only of spaces reads as unset.
    if (!name || name->trimmed().isEmpty())
        return std::nullopt;
    return name;
}

void set_box_name(const QString &name) {
    set_value(KEY_BOX, name.trimmed());
}

void clear_box_name() {
    clear_value(KEY_BOX);
}

} // namespace AppConfig

#pragma once

#include <QString>

#include <optional>

// Saved settings (config.json in the data root) and the game-folder discovery.
namespace AppConfig {

QString get_config_dir();
std::optional<QString> get_saved_brawlhalla_path();
void set_brawlhalla_path(const QString &path);
void clear_brawlhalla_path();
std::optional<QString> get_box_name();
void set_box_name(const QString &name);
void clear_box_name();

std::optional<QString> find_brawlhalla_dir();
std::optional<QString> find_brawlhalla_swf();

} // namespace AppConfig

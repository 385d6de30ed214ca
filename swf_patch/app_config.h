#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Saved settings (config.json in the data root) and the game-folder discovery.
namespace AppConfig {

inline constexpr char SWF_NAME[] = "UI_MainMenu.swf";

// The settings folder (the data root), created when missing.
QString get_config_dir();
std::optional<QString> get_saved_brawlhalla_path();
// Throws common::FileError when config.json cannot be written.
void set_brawlhalla_path(const QString &path);
void clear_brawlhalla_path();
std::optional<QString> get_box_name();
void set_box_name(const QString &name);
void clear_box_name();

std::optional<QString> find_brawlhalla_dir();
std::optional<QString> find_brawlhalla_swf();

// The pieces of the search, open for the tests (systems other than Windows).

// Steam installations under the home folder, each listed once under its first name.
QStringList _steam_roots();
// Library folders named by Steam's libraryfolders.vdf files, in file and match order.
QStringList _steam_library_paths();
// Library paths named in one libraryfolders.vdf text.
QStringList _library_paths_in(const QString &vdf_text);
// Folders of removable and mounted drives, pattern by pattern.
QStringList _mounted_drives();
// Puts the fixed mount folders (/run/media, /media, /var/mnt, /mnt) under another root,
// so a test can lay out drives; an empty text restores "/".
void _set_mount_root(const QString &root);

} // namespace AppConfig

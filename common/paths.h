#pragma once

#include <QString>

namespace common {

inline constexpr char APP_NAME[] = "RavoZovification";

// The per-user data folder, computed but not created.
QString _data_root();

// The per-user data folder, created with its parents on every call.
QString get_data_dir();

// `<data root>/<name>`, created.
QString data_subdir(const QString &name);

// A packaged run is an AppImage run: both APPIMAGE and APPDIR are set.
bool is_packaged_run();

// The program folder (SCRIPT_DIR): where the delivered resources sit next to the
// executable. In a packaged run that is the folder the package unpacked itself into.
QString program_dir();

// The folder of the distributable file (packaged run) or of the installation.
QString executable_dir();

// Points the program folder somewhere else; the commands and tests use it.
void set_program_dir(const QString &dir);

// Home folder of the user, from HOME (USERPROFILE on Windows).
QString home_dir();

} // namespace common

// Placeholders until FFDec patching and the settings store land: every injection fails
// with a clear InjectError, so callers report "injection failed" and never a silent success.
#include "swf_patch/app_config.h"
#include "swf_patch/ffdec_runner.h"
#include "swf_patch/injector.h"

#include "common/errors.h"
#include "common/paths.h"

namespace {
// The one message thrown by every FFDec and injection entry point below, so callers see the same
// text whichever one they reach.
const QString kNotReady = QStringLiteral("La inyeccion automatica todavia no esta disponible.");
}

namespace AppCodeInstaller {

// Returns a reference to a function-local static, so it stays valid after return; the list is
// empty, so no candidate path is ever offered.
const QStringList &FFDEC_CANDIDATES()
{
    static const QStringList none;
    return none;
}
// Each of these throws at once, before reading or writing any file, so no export, backup or
// replacement happens and callers only ever get the InjectError path.
QString find_ffdec(const std::optional<QString> &) { throw common::InjectError(kNotReady); }
FfdecResult run_ffdec(const QString &, const QStringList &) { throw common::InjectError(kNotReady); }
int get_method_body_index(const QString &, const QString &, const QString &)
{
    throw common::InjectError(kNotReady);
}
void replace_method_body(const QString &, const QString &, const QString &, const QString &,
                         const QString &, int)
{
    throw common::InjectError(kNotReady);
}
QString inject_multicolor_swap(const QString &, const InjectOptions &)
{
    throw common::InjectError(kNotReady);
}
QString inject_team_color_swap(const QString &, const InjectOptions &)
{
    throw common::InjectError(kNotReady);
}

} // namespace AppCodeInstaller

namespace AppConfig {

// The config folder is the common data folder. The getters below return nullopt and the setters
// and clear calls ignore their input, so a saved path or box name never persists between calls.
QString get_config_dir() { return common::get_data_dir(); }
std::optional<QString> get_saved_brawlhalla_path() { return std::nullopt; }
void set_brawlhalla_path(const QString &) {}
void clear_brawlhalla_path() {}
std::optional<QString> get_box_name() { return std::nullopt; }
void set_box_name(const QString &) {}
void clear_box_name() {}
// Both lookups return nullopt, so automatic detection reports the game folder and menu file as not
// found.
std::optional<QString> find_brawlhalla_dir() { return std::nullopt; }
std::optional<QString> find_brawlhalla_swf() { return std::nullopt; }

} // namespace AppConfig

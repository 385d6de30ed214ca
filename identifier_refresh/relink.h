#pragma once

#include "discovery.h"

#include "common/log.h"
#include "common/op_result.h"

#include <QString>
#include <QStringList>

#include <optional>

// Relinking the method already injected into the menu file to the game's new identifiers.
namespace AppRelinker {

inline constexpr char DEBUG_PCODE_FILE[] = "debug_class_pcode.txt";
inline constexpr char RELINKED_METHOD_FILE[] = "relinked_method.pcode";

// <program folder>/debug_class_pcode.txt: the last exported class text.
QString debug_pcode_path();

// FFDec's P-code export of the class, CR LF read as LF. Throws common::InjectError.
QString export_class_pcode(const QString &ffdec_path, const QString &swf_path,
                           const QString &class_name, const QString &out_dir);

// The first method block holding both fingerprint texts. Throws common::InjectError.
QString find_injected_method_block(const QString &class_pcode_text);

// The slots of <base_dir>/installed_team_schemes.json in the fixed team-slot order.
QStringList _load_team_slot_order(const QString &base_dir);

struct RelinkResult {
    QString text;
    int count = 0;
};

// Replaces the old identifiers of the block by the new ones. Throws common::InjectError
// when the block cannot be relinked safely; nothing is changed then.
RelinkResult relink_identifiers(const QString &method_block, const QString &new_cls,
                                const QString &new_vec, const QString &new_arr,
                                const AppUpdater::TeamMap &new_team,
                                const QStringList &team_slot_order, const common::LogFn &log = {});

struct UpdateColorValuesOptions {
    std::optional<QString> brawlhalla_air_swf_path; // the default location when unset or empty
    std::optional<QString> mainmenu_swf_path;       // searched when unset or empty
    std::optional<QString> allinone_path;           // <program folder>/AppAllInOne when unset
    std::optional<QString> ffdec_path;              // searched when unset or empty
    std::optional<QString> class_name;              // CLASS_NAME when unset or empty
    std::optional<QString> base_dir;                // the program folder when unset
    common::LogFn log;                              // console when unset
};

// "Update Color Values" for the normal profile: discovery, definitions rewrite, relink and
// re-injection. Never throws; returns {success, message}. The engine reads its definitions
// again once they were rewritten.
common::OpResult update_color_values(const UpdateColorValuesOptions &options = {});

// The command's relink, without the definitions rewrite; progress to the update log.
// Returns the patched menu file. Stops or throws common::InjectError.
QString relink_mainmenu(const std::optional<QString> &brawlhalla_air_swf_path = {},
                        const std::optional<QString> &mainmenu_swf_path = {},
                        const std::optional<QString> &ffdec_path = {},
                        const std::optional<QString> &class_name = {},
                        const std::optional<QString> &base_dir = {});

struct GameBananaRefreshOptions {
    QString build_dir;                              // <data root>/GameBananaBuild
    QString build_swf;                              // its isolated UI_MainMenu.swf
    std::optional<QString> brawlhalla_air_swf_path; // the default location when unset or empty
    std::optional<QString> ffdec_path;
    std::optional<QString> swf_path;      // the game's menu file; searched when unset or empty
    std::optional<QString> allinone_path; // the engine definitions file in use when unset
};

// The GameBanana refresh: new identifiers into the definitions file, then the isolated copy
// rebuilt from the game's untouched menu file and the saved colours injected again.
common::OpResult update_color_values_gamebanana(const GameBananaRefreshOptions &options);

// "No pude encontrar UI_MainMenu.swf automaticamente para crear el build de GameBanana. ..."
QString gamebanana_menu_not_found();

} // namespace AppRelinker

#pragma once

#include "common/log.h"

#include <QString>

#include <memory>
#include <optional>

namespace AppCodeInstaller {

inline constexpr char CLASS_NAME[] = "a_BattlePassSplashArtButton";
// Team colours are injected into the same constructor.
inline constexpr char TEAM_CLASS_NAME[] = "a_BattlePassSplashArtButton";

// Defaults of the AppCodeInstaller command.
QString PCODE_DIR();       // <program folder>/export
QString PCODE_FILE();      // PCODE_DIR/MultiColorSwap.pcode
QString TEAM_PCODE_FILE(); // PCODE_DIR/TeamColorSwap.pcode
QString BRAWLHALLA_DIR();  // the usual Steam folder of the game
QString SWF_PATH();        // BRAWLHALLA_DIR/UI_MainMenu.swf

struct InjectOptions {
    std::optional<QString> ffdec_path; // searched when unset or empty
    std::optional<QString> swf_path;   // the game's UI_MainMenu.swf when unset or empty
    std::optional<QString> class_name; // CLASS_NAME when unset or empty
    bool make_backup = true;
    common::LogFn log; // console when unset
};

// The method body index of the constructor of `class_name`. Throws common::InjectError.
int get_method_body_index(const QString &ffdec_path, const QString &swf_path,
                          const QString &class_name);

// Writes `swf_out`: `swf_in` with that method body replaced. Throws common::InjectError.
void replace_method_body(const QString &ffdec_path, const QString &swf_in, const QString &swf_out,
                         const QString &class_name, const QString &pcode_file,
                         int method_body_index);

// Replaces the constructor body of the target class of the menu file by the P-code file,
// after a one-time backup. Returns the patched menu file's path. Throws common::InjectError
// for every expected failure.
QString inject_multicolor_swap(const QString &pcode_path, const InjectOptions &options = {});
QString inject_team_color_swap(const QString &pcode_path, const InjectOptions &options = {});

// Holds the menu file for one patching sequence (export, backup, replace, move), so two
// patches of the same file, from any thread, never overlap and never share the temporary
// output. Keyed by the file's canonical path; the same thread may take it again, so a
// caller that exports and then injects can hold it around both.
class SwfLock {
public:
    explicit SwfLock(const QString &swf_path);
    ~SwfLock();
    SwfLock(const SwfLock &) = delete;
    SwfLock &operator=(const SwfLock &) = delete;

private:
    struct Entry;
    std::shared_ptr<Entry> m_entry;
};

} // namespace AppCodeInstaller

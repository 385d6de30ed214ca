#pragma once

#include "common/json_files.h"
#include "common/log.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <array>
#include <optional>

class PageHost;

// Keeps the four front-end files up to date without a new build: a background check
// fetches a small manifest, downloads only the files that changed, verifies each against
// its SHA-256 and stages the complete set; the next start applies it to `engine/` in the
// data root, from where the page is then served. A set made for another build of the
// program is never used, and no failure here ever reaches the launcher.
namespace AppWebSync {

inline const std::array<QString, 4> WEB_FILES = {
    QStringLiteral("index.html"), QStringLiteral("app.js"), QStringLiteral("styles.css"),
    QStringLiteral("codemirror.bundle.js")};
inline constexpr char MANIFEST_NAME[] = "web_manifest.json";
inline constexpr char VERSION_FILE[] = "web_version.json";
inline constexpr char USER_AGENT[] = "RavoZovification-WebSync";
inline constexpr int TIMEOUT = 20; // seconds, connecting and each read
inline constexpr qint64 MANIFEST_MAX_BYTES = 1048576;
inline constexpr qint64 MAX_BYTES = 26214400; // per downloaded file

// `TESK_WEB_BASE` when set, else the raw-content location of the repository's branch;
// without trailing slashes.
QString BASE_URL();

// The applied set, the staged set and the work folder of a running check.
QString _engine_dir();
QString _staged_dir();
QString _work_dir();

// SHA-256 (64 lower-case hex) of a file with every CR LF read as LF; nothing when it
// cannot be read.
std::optional<QString> _sha_file(const QString &path);

// 16 hex digits identifying the front-end files delivered with this build.
QString _bundled_stamp();

// The version record of a folder holding a complete set, else nothing.
std::optional<common::ordered_json> _valid_set(const QString &dir);
// ... and whose four files match the hashes of that record.
std::optional<common::ordered_json> _verified(const QString &dir);
// The version record of the applied set when it was made for this build.
std::optional<common::ordered_json> _engine_set();

// False exactly when TESK_NO_WEB_SYNC is "1".
bool enabled();

// The applied set's version ("synced" when it has none), or "bundled".
QString current_version();

// Where one of the four front-end files comes from while an applied set is in force;
// nothing for any other name or when the delivered files are in use.
std::optional<QString> web_path(const QString &relative_path);

// Applies a staged set; called once at start before the page is looked up. Never throws.
void seed();

// One update check; the update record, keys in their order. Runs one at a time: a check
// that starts while another runs waits for it. Never throws.
common::ordered_json sync(const common::LogFn &log);

// The two operations the page calls.
QVariantMap get_app_version();
QVariantMap check_for_updates();

// The script that shows `message` in the update banner of the page.
QString _banner_script(const QString &message);

// Shows the banner when a check staged a new set.
void _notify_update(PageHost &page, const common::ordered_json &record);

// The update check run in the background after the window started. Never throws.
void _background_update(PageHost &page);

// The start function the window runs on a thread of its own: starts the update check on a
// detached thread, then runs the content sync on the calling thread. `page` must outlive
// the window's event loop; the detached check may still be waiting on it as the program
// ends, so the shell keeps it alive until exit.
void _background_tasks(PageHost &page);

// JSON records to what the page receives (objects as maps, arrays as lists).
QVariant json_to_variant(const common::ordered_json &value);

} // namespace AppWebSync

#pragma once

#include <QApplication>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class QWebEngineProfile;
class QWidget;

// Linux desktops where Java, FFDec and the web-view libraries live in a distrobox
// container: the relaunch into that box, the web engine's flags inside a container, a
// guard for errors escaping toolkit callbacks and the page's download handler.
namespace AppBox {

inline constexpr char ENV_BOX[] = "TESK_BOX";
inline constexpr char ENV_SKIP[] = "TESK_NO_BOX";
inline constexpr char DEFAULT_BOX[] = "acid";
inline constexpr char CONTAINER_MARKER[] = "/run/.containerenv";
// The program's one option of its own: saves the box to use and ends (the hint shows it).
inline constexpr char SAVE_BOX_OPTION[] = "--save-box";

// The absolute path of this program.
QString current_program();

// True when CONTAINER_ID is non-empty or `marker` exists.
bool inside_container(const QString &marker = QString::fromLatin1(CONTAINER_MARKER));

// The existing boxes as `distrobox list --no-color` lists them; empty when there are none
// or distrobox is missing, fails or takes more than 30 seconds.
QStringList list_boxes();

// TESK_BOX, else the saved box name, else "acid" when it exists, else the only box; with
// several boxes and no choice, prints how to choose one and gives nothing. `program` is
// what the hint tells the user to run.
std::optional<QString> pick_box(const QString &program = current_program());

// Linux, unpacked run, not inside a container, TESK_NO_BOX empty, distrobox found and a
// box picked: runs `distrobox enter <box> -- <program> <args>` and gives its exit status
// (130 when interrupted), which the caller ends with. Nothing when start-up goes on here.
std::optional<int> relaunch_in_box_if_needed(const QString &program, const QStringList &args);

// `--save-box <name>`: saves the name as the box to use, prints so and gives 0. Nothing for
// any other command line.
std::optional<int> _save_box_command(const QStringList &args);

// Inside a container (only `marker` counts) the web engine runs without its sandbox and
// GPU, unless the user set QTWEBENGINE_CHROMIUM_FLAGS already (even empty).
void _apply_container_webengine_flags(
    const QString &marker = QString::fromLatin1(CONTAINER_MARKER));

// The application object of the program. Once the guard is on, an error escaping a
// callback of the event loop is logged ("[!] Excepcion no manejada (ignorada):") and the
// program carries on instead of ending.
class GuardedApplication final : public QApplication {
public:
    using QApplication::QApplication;
    static void set_callback_guard(bool on);
    bool notify(QObject *receiver, QEvent *event) override;
};

// One download the page asked for, as the handler sees it.
struct PageDownload {
    std::function<QString()> suggested_name;
    std::function<QUrl()> url;
    std::function<void(const QString &folder, const QString &file_name)> set_target;
    std::function<void()> accept;
    std::function<void()> cancel;
};

// Asks where to save, proposing `proposed`; an empty answer means the user cancelled.
using SaveDialog = std::function<QString(const QString &proposed)>;

// The file name a download is proposed under: the suggested name, else the last
// component of the URL's path, else "download", with characters no file name may hold
// turned into "_".
QString _download_file_name(const QString &suggested, const QUrl &url);

// ~/Downloads when it is a folder, else the home folder.
QString _download_start_folder();

// Asks where to save one download and accepts or cancels it. Never throws; a failure is
// logged ("[!] Fallo al guardar la descarga:") and the download cancelled.
void _handle_download(const PageDownload &download, const SaveDialog &dialog);

// Page downloads of `profile` go through _handle_download with Qt's save dialog over `view`.
void install_download_handler(QWebEngineProfile *profile, QWidget *view);

} // namespace AppBox

#pragma once

#include "api_operations.h"

#include <QFileDialog>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <functional>
#include <optional>

class QWebEngineProfile;

namespace AppLauncher {

class Api;

// Whether the view may show `url`: only the program's own local files (anything under
// one of `allowed_roots`) and blank frames. The bridge object must never become
// reachable from content that came from elsewhere.
bool _is_allowed_page_url(const QUrl &url, const QStringList &allowed_roots);

// Links the page offers to the outside world open in the system browser instead.
bool _is_external_link(const QUrl &url);

// The page of the main window: keeps navigation on the local front end.
class LocalPage final : public QWebEnginePage {
    Q_OBJECT
public:
    LocalPage(QWebEngineProfile *profile, QStringList allowed_roots, QObject *parent = nullptr);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool is_main_frame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;

private:
    QStringList m_allowed_roots;
};

// The one window of the run: the front end with the bridge attached.
class MainWindow final : public QWebEngineView {
    Q_OBJECT
public:
    MainWindow(QWebEngineProfile *profile, const QString &index_path,
               EngineCapabilities capabilities);
    ~MainWindow() override;

    Api *api() const { return m_api; }

private:
    Api *m_api = nullptr;
};

// The named web profile whose storage lives in the data root, so page storage survives
// restarts (the default profile forgets everything).
QWebEngineProfile *make_web_profile(QObject *parent);

// Lets the page save files through download links (into the profile's download folder).
void allow_page_downloads(QWebEngineProfile *profile);

// A folder-choice dialog shown on `window`'s thread, waited for from a bridge thread.
FolderChooser make_folder_chooser(QWidget *window);

// Opens a file dialog, prepared by `setup`, on `window`'s thread and waits for it from a
// bridge thread: the selected paths, or nothing when it was closed. Throws
// common::AppError when the window is gone.
std::optional<QStringList> _ask_file_dialog(QPointer<QWidget> window,
                                            std::function<void(QFileDialog &)> setup);

} // namespace AppLauncher

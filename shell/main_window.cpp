#include "main_window.h"

#include "api.h"
#include "app_paths.h"
#include "messages.h"

#include "common/errors.h"
#include "common/paths.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QPromise>
#include <QWebChannel>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <memory>

namespace AppLauncher {

namespace {

bool is_inside(const QString &path, const QString &root) {
    const QString clean_root = QDir::cleanPath(root);
    return path == clean_root || path.startsWith(clean_root + QLatin1Char('/'));
}

// A page that exists only to catch where a new window wanted to go.
class ExternalLinkPage final : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override {
        if (_is_external_link(url))
            QDesktopServices::openUrl(url);
        deleteLater();
        return false;
    }
};

} // namespace

bool _is_allowed_page_url(const QUrl &url, const QStringList &allowed_roots) {
    if (url.scheme() == QLatin1String("about") && url.path() == QLatin1String("blank"))
        return true;
    if (!url.isLocalFile())
        return false;
    // Resolve "..", links and the like before comparing, so no path walks out of a root.
    const QFileInfo target(url.toLocalFile());
    const QString path =
        target.exists() ? target.canonicalFilePath() : QDir::cleanPath(target.absoluteFilePath());
    for (const QString &root : allowed_roots) {
        const QString canonical_root = QFileInfo(root).canonicalFilePath();
        if (!canonical_root.isEmpty() && is_inside(path, canonical_root))
            return true;
    }
    return false;
}

bool _is_external_link(const QUrl &url) {
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

LocalPage::LocalPage(QWebEngineProfile *profile, QStringList allowed_roots, QObject *parent)
    : QWebEnginePage(profile, parent)
    , m_allowed_roots(std::move(allowed_roots)) {}

bool LocalPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool) {
    if (_is_allowed_page_url(url, m_allowed_roots))
        return true;
    // Only a link the user clicked goes to the browser; nothing reaches it by itself.
    if (type == NavigationTypeLinkClicked && _is_external_link(url))
        QDesktopServices::openUrl(url);
    return false;
}

QWebEnginePage *LocalPage::createWindow(WebWindowType) {
    return new ExternalLinkPage(profile(), this);
}

MainWindow::MainWindow(QWebEngineProfile *profile, const QString &index_path,
                       EngineCapabilities capabilities) {
    const QStringList roots{QFileInfo(index_path).absolutePath(), common::program_dir(),
                            common::get_data_dir()};
    auto *page = new LocalPage(profile, roots, this);
    page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);

    m_api = new Api(capabilities, make_folder_chooser(this), this);
    m_api->set_page_services(make_file_opener(this), make_page_script(page));
    auto *channel = new QWebChannel(page);
    channel->registerObject(QStringLiteral("api"), m_api);
    page->setWebChannel(channel);
    // The page may end the program the way a browser tab closes itself.
    connect(page, &QWebEnginePage::windowCloseRequested, this, &QWidget::close);
    setPage(page);

    setWindowTitle(QString::fromUtf8(msg::WINDOW_TITLE));
    resize(1280, 800);
    setMinimumSize(900, 600);
    load(QUrl::fromLocalFile(QFileInfo(index_path).absoluteFilePath()));
}

MainWindow::~MainWindow() {
    // A bridge call may still wait on an open folder dialog; dropping the dialog answers
    // it as cancelled, so the bridge's threads can finish before the bridge goes away.
    qDeleteAll(findChildren<QFileDialog *>());
}

void allow_page_downloads(QWebEngineProfile *profile) {
    QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile,
                     [](QWebEngineDownloadRequest *download) { download->accept(); });
}

QWebEngineProfile *make_web_profile(QObject *parent) {
    auto *profile = new QWebEngineProfile(QStringLiteral("RavoZovification"), parent);
    const QString storage = get_storage_path();
    profile->setPersistentStoragePath(storage);
    profile->setCachePath(QDir(storage).filePath(QStringLiteral("cache")));
    return profile;
}

std::optional<QStringList> _ask_file_dialog(QPointer<QWidget> window,
                                            std::function<void(QFileDialog &)> setup) {
    if (!window)
        throw common::AppError(QStringLiteral("la ventana ya no existe"));
    // The dialog lives on the window's thread; this bridge thread only waits for its
    // answer. If the dialog dies unanswered (window closed), the promise is dropped
    // unfinished and the wait ends as a cancel.
    auto promise = std::make_shared<QPromise<std::optional<QStringList>>>();
    QFuture<std::optional<QStringList>> answer = promise->future();
    promise->start();
    const bool queued = QMetaObject::invokeMethod(
        window.data(),
        [window, setup = std::move(setup), promise = std::move(promise)]() mutable {
            if (!window)
                return;
            auto *dialog = new QFileDialog(window, QString::fromUtf8(msg::WINDOW_TITLE));
            setup(*dialog);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            QObject::connect(dialog, &QFileDialog::finished, dialog,
                             [dialog, promise](int outcome) {
                                 std::optional<QStringList> chosen;
                                 const QStringList files = dialog->selectedFiles();
                                 if (outcome == QDialog::Accepted && !files.isEmpty())
                                     chosen = files;
                                 promise->addResult(chosen);
                                 promise->finish();
                             });
            dialog->open();
        },
        Qt::QueuedConnection);
    if (!queued)
        throw common::AppError(QStringLiteral("la ventana no acepta el pedido"));
    answer.waitForFinished();
    if (answer.resultCount() == 0)
        return std::nullopt;
    return answer.result();
}

FolderChooser make_folder_chooser(QWidget *window) {
    return [target = QPointer<QWidget>(window)]() -> std::optional<QString> {
        const auto chosen = _ask_file_dialog(target, [](QFileDialog &dialog) {
            dialog.setFileMode(QFileDialog::Directory);
            dialog.setOption(QFileDialog::ShowDirsOnly);
        });
        if (!chosen)
            return std::nullopt;
        return chosen->first();
    };
}

} // namespace AppLauncher

#pragma once

#include "common/json_files.h"

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class PageHost;

// Keeps the pre-render and sprite-type library up to date from the content repository:
// compares the repository's latest commit with the one recorded at the last complete run,
// downloads only new or changed files (pinned to that commit and checked against their
// Git blob hash), adopts identical local files, never overwrites a file it did not
// install, and deletes only files it installed that have left the repository.
namespace AppSync {

inline constexpr char BRANCH[] = "main";
inline constexpr char _UA[] = "RavoZovification-Sync/1.0";
inline constexpr qint64 MAX_FILE_BYTES = 52428800;
inline constexpr int TIMEOUT = 30; // seconds, for connecting and for each read
inline constexpr int WORKERS = 4;
inline constexpr char MANIFEST_NAME[] = "content_manifest.json";

// Repository owner and name, from the settings.
QString OWNER();
QString REPO();

// The API host and the raw-content host: the only hosts ever contacted.
QStringList _allowed_hosts();

// The Git blob hash of some content, as 40 lower-case hex digits.
QString _git_blob_sha(const QByteArray &content);

// A repository path with every byte outside [A-Za-z0-9_.~/-] written as %XX.
QString _quote_path(const QString &repo_path);

// Repository path -> blob hash, in the order of the tree listing.
using RemoteFiles = std::vector<std::pair<QString, QString>>;

struct Plan {
    QStringList to_get;    // repository paths to download
    QStringList to_delete; // recorded paths that left the repository
};

// (files done, files to download, repository path), after each finished download.
using ProgressFn = std::function<void(int, int, const QString &)>;

class ContentSync {
public:
    // Creates the state folder. The library folders are taken as given.
    ContentSync(QString prerenders_dir, QString sprite_types_dir, QString state_dir);

    // One complete synchronisation; the result record, keys in their order. Never throws.
    common::ordered_json sync(const ProgressFn &progress = {});

    // The steps, each usable alone.
    QByteArray _http_get(const QString &url, const QString &accept = {}) const;
    std::optional<QString> _dest_for(const QString &repo_path) const;
    QString _remote_commit() const;
    RemoteFiles _remote_files(const QString &commit) const;
    // `files` is the manifest's map; adopted files are recorded in it.
    Plan _plan(const RemoteFiles &remote, common::ordered_json &files) const;

    QString manifest_path() const;

private:
    QString _api_base() const;
    QString _raw_base() const;
    common::ordered_json _load_manifest() const;
    void _save_manifest(const common::ordered_json &manifest) const;
    void _download(const QString &commit, const QString &repo_path,
                   const QString &expected_sha) const;
    common::ordered_json _run(const ProgressFn &progress);

    QString m_prerenders_dir;
    QString m_sprite_types_dir;
    QString m_state_dir;
    QMutex m_lock;
};

// The start-up run: syncs the library of the data root, reports on the console and tells
// the page when files changed. Never throws.
void _background_sync(PageHost &page);

// The page event sent after a run that changed files; empty when nothing changed.
QString _content_updated_script(const common::ordered_json &result);

} // namespace AppSync

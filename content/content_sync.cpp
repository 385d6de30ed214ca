/*
 * Mirrors the PreRenders and SpriteTypes trees of a remote repository into two local library
 * folders. sync takes the object's lock and calls _run. _run asks for the branch commit and
 * returns early when the stored manifest matches it with every file present. Otherwise it lists
 * the commit's tree, plans downloads and deletions against the manifest, downloads in a thread
 * pool and records the results on the calling thread. Each download is checked for size and git
 * blob SHA before it replaces its destination. Every failure ends as a record with ok false rather
 * than an exception.
 */
#include "content_sync.h"

#include "common/http_client.h"
#include "content/library.h"
#include "content/page_host.h"

#include "common/errors.h"
#include "common/file_io.h"
#include "common/paths.h"
#include "common/settings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <QSet>
#include <QThreadPool>
#include <QWaitCondition>

#include <cstdio>
#include <deque>

namespace AppSync {

using common::ordered_json;
using common::SyncError;

namespace {

// Used for 403 and 429 answers, which the API gives when its request quota is used up.
const QString RATE_LIMITED = QStringLiteral(
    "GitHub limito las consultas (rate limit); se reintenta en el proximo arranque.");
const QString BUSY = QStringLiteral("Ya hay una sincronizacion en curso.");

QString host_rule(const QString &url) {
    const QString host = net::url_authority(url);
    if (!url.startsWith(QLatin1String("https://")) || !_allowed_hosts().contains(host))
        return QStringLiteral("Host no permitido: %1").arg(host);
    return {};
}

// The kind shown before the text of an unexpected failure.
QString error_kind(const std::exception &e) {
    if (const auto *http = dynamic_cast<const net::HttpError *>(&e))
        return http->kind() == net::Failure::Timeout ? QStringLiteral("TimeoutError")
                                                     : QStringLiteral("NetworkError");
    if (dynamic_cast<const common::FileError *>(&e))
        return QStringLiteral("FileError");
    if (dynamic_cast<const nlohmann::json::exception *>(&e))
        return QStringLiteral("JsonError");
    return QStringLiteral("Error");
}

// Gives the message of an AppError or HttpError when the exception is one, else what() read as
// UTF-8.
QString error_text(const std::exception &e) {
    if (const auto *app = dynamic_cast<const common::AppError *>(&e))
        return app->message();
    if (const auto *http = dynamic_cast<const net::HttpError *>(&e))
        return http->message();
    return QString::fromUtf8(e.what());
}

ordered_json failure_record(const QString &message) {
    return ordered_json{{"ok", false}, {"message", common::to_std(message)}};
}

bool exists(const QString &path) {
    return QFileInfo::exists(path);
}

// The path with symbolic links resolved as far as it exists; the rest appended as given.
QString resolved(const QString &path) {
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList rest;
    while (!QFileInfo::exists(existing)) {
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return QDir::cleanPath(path);
        rest.prepend(existing.mid(slash + 1));
        existing = existing.left(slash);
    }
    QString result = QFileInfo(existing).canonicalFilePath();
    for (const QString &part : rest)
        result += QLatin1Char('/') + part;
    return result;
}

// One worker's outcome, handed to the coordinating thread through the queue in _run.
struct DownloadResult {
    QString path;
    QString error; // empty: installed
};

} // namespace

QString OWNER() {
    return common::setting_value(common::setting::REPO_OWNER);
}

QString REPO() {
    return common::setting_value(common::setting::REPO_NAME);
}

QStringList _allowed_hosts() {
    return {common::setting_value(common::setting::API_HOST),
            common::setting_value(common::setting::RAW_HOST)};
}

// Computes git's blob id: SHA-1 over "blob <size>", a zero byte and then the content, as lowercase
// hex. It matches the sha that the tree listing gives for each file, so local or downloaded bytes
// can be compared with it directly.
QString _git_blob_sha(const QByteArray &content) {
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(QByteArrayLiteral("blob ") + QByteArray::number(content.size()) + '\0');
    hash.addData(content);
    return QString::fromLatin1(hash.result().toHex());
}

// UTF-8 percent-encoding that keeps slashes and unreserved characters; example: "Pre
// Renders/a.png" becomes "Pre%20Renders/a.png".
QString _quote_path(const QString &repo_path) {
    return QString::fromLatin1(repo_path.toUtf8().toPercentEncoding("/_.-~"));
}

ContentSync::ContentSync(QString prerenders_dir, QString sprite_types_dir, QString state_dir)
    : m_prerenders_dir(std::move(prerenders_dir))
    , m_sprite_types_dir(std::move(sprite_types_dir))
    , m_state_dir(std::move(state_dir)) {
    QDir().mkpath(m_state_dir);
}

QString ContentSync::manifest_path() const {
    return QDir(m_state_dir).filePath(QString::fromLatin1(MANIFEST_NAME));
}

QString ContentSync::_api_base() const {
    return QStringLiteral("https://%1/repos/%2/%3")
        .arg(common::setting_value(common::setting::API_HOST), OWNER(), REPO());
}

QString ContentSync::_raw_base() const {
    return QStringLiteral("https://%1/%2/%3")
        .arg(common::setting_value(common::setting::RAW_HOST), OWNER(), REPO());
}

QByteArray ContentSync::_http_get(const QString &url, const QString &accept) const {
    // A refused first address fails as a SyncError carrying the refusal text.
    if (const QString refusal = host_rule(url); !refusal.isEmpty())
        throw SyncError(refusal);
    net::Request request;
    request.url = url;
    request.headers.append({QByteArrayLiteral("User-Agent"), QByteArray(_UA)});
    if (!accept.isEmpty())
        request.headers.append({QByteArrayLiteral("Accept"), accept.toUtf8()});
    request.timeout_seconds = TIMEOUT;
    // One byte past the limit lets _download tell an oversized body from one exactly at the limit.
    request.max_bytes = MAX_FILE_BYTES + 1;
    // Every address actually fetched, redirects included, must pass the host rule.
    request.check_url = [](const QUrl &target) {
        return host_rule(target.toString(QUrl::FullyEncoded));
    };
    try {
        return net::get(request).body;
    } catch (const net::HttpError &e) {
        switch (e.kind()) {
        case net::Failure::Status:
            if (e.status() == 403 || e.status() == 429)
                throw SyncError(RATE_LIMITED);
            throw SyncError(
                QStringLiteral("GitHub respondio %1 para %2").arg(e.status()).arg(e.url()));
        case net::Failure::Unreachable:
            throw SyncError(QStringLiteral("Sin conexion a GitHub: %1").arg(e.message()));
        case net::Failure::Refused:
            throw SyncError(e.message());
        default:
            throw; // a read time-out or a broken transfer keeps its own kind
        }
    }
}

// Maps a repository path to its local file. It gives nothing when the path is absolute, contains
// "..", names no file below the top folder, starts with another folder, or resolves outside the
// library root. Empty and "." segments are dropped, so "PreRenders//a/./b.png" gives
// <prerenders>/a/b.png.
std::optional<QString> ContentSync::_dest_for(const QString &repo_path) const {
    if (repo_path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    QStringList parts;
    for (const QString &part : repo_path.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        if (part == QLatin1String(".."))
            return std::nullopt;
        parts << part;
    }
    if (parts.size() < 2)
        return std::nullopt;
    QString root;
    if (parts.first() == QLatin1String("PreRenders"))
        root = m_prerenders_dir;
    else if (parts.first() == QLatin1String("SpriteTypes"))
        root = m_sprite_types_dir;
    else
        return std::nullopt;
    parts.removeFirst();
    const QString dest = QDir(root).filePath(parts.join(QLatin1Char('/')));
    // A link inside the library must not carry a download somewhere else.
    const QString real_root = resolved(root);
    // The trailing slash keeps a sibling folder whose name starts with the root's name from
    // counting as inside the root.
    if (!resolved(dest).startsWith(real_root + QLatin1Char('/')))
        return std::nullopt;
    return dest;
}

// With the sha media type the commits endpoint answers with bare text. Non-ASCII bytes are dropped
// and whitespace is trimmed, and anything other than 40 characters is refused.
QString ContentSync::_remote_commit() const {
    const QByteArray body =
        _http_get(_api_base() + QStringLiteral("/commits/") + QString::fromLatin1(BRANCH),
                  QStringLiteral("application/vnd.github.sha"));
    QByteArray ascii;
    for (const char c : body) {
        if (static_cast<unsigned char>(c) < 0x80)
            ascii += c;
    }
    const QString commit = QString::fromLatin1(ascii).trimmed();
    if (commit.size() != 40)
        throw SyncError(QStringLiteral("Respuesta inesperada de GitHub al consultar el commit."));
    return commit;
}

RemoteFiles ContentSync::_remote_files(const QString &commit) const {
    const QByteArray body = _http_get(_api_base() + QStringLiteral("/git/trees/") + commit +
                                      QStringLiteral("?recursive=1"));
    // parse throws on invalid JSON, and sync reports that as JsonError.
    const ordered_json listing = ordered_json::parse(body.constBegin(), body.constEnd());
    // A truncated listing is refused, since planning against part of the tree would schedule every
    // unlisted manifest file for deletion.
    if (listing.value("truncated", false) == true)
        throw SyncError(
            QStringLiteral("El arbol del repo es demasiado grande para listarlo de una vez."));
    RemoteFiles remote;
    if (!listing.contains("tree"))
        return remote;
    for (const auto &entry : listing.at("tree")) {
        if (entry.value("type", std::string()) != "blob")
            continue;
        const QString path = common::from_std(entry.at("path").get<std::string>());
        // Only blobs that map to a library file are kept; manifest entries for any other path end
        // up planned for deletion.
        if (_dest_for(path))
            remote.emplace_back(path, common::from_std(entry.at("sha").get<std::string>()));
    }
    return remote;
}

// Decides each remote file in turn. It is skipped when the manifest holds the same SHA and the
// file exists. When it is unrecorded but present, it is adopted into files if its blob SHA
// matches, else left untouched. In every other case it is downloaded. Manifest paths missing from
// the listing go to to_delete, and adoptions change files in place.
Plan ContentSync::_plan(const RemoteFiles &remote, ordered_json &files) const {
    Plan plan;
    QSet<QString> remote_paths;
    for (const auto &[path, sha] : remote) {
        remote_paths.insert(path);
        const std::string key = common::to_std(path);
        const auto dest = _dest_for(path);
        const bool recorded = files.contains(key);
        if (recorded && files[key] == common::to_std(sha) && dest && exists(*dest))
            continue;
        if (!recorded && dest && exists(*dest)) {
            // Never overwrite a file the sync did not install; adopt it when it is already
            // the repository's copy.
            const auto local = common::read_file(*dest);
            if (local && _git_blob_sha(*local) == sha)
                files[key] = common::to_std(sha);
            continue;
        }
        plan.to_get << path;
    }
    for (const auto &[key, value] : files.items()) {
        const QString path = common::from_std(key);
        if (!remote_paths.contains(path))
            plan.to_delete << path;
    }
    return plan;
}

// Keeps only well-typed parts of the stored file: commit only when it is text, and files only with
// text values. Anything else reads as a null commit and no files.
ordered_json ContentSync::_load_manifest() const {
    const ordered_json stored = common::load_json_object(manifest_path());
    ordered_json manifest{{"commit", nullptr}, {"files", ordered_json::object()}};
    if (auto it = stored.find("commit"); it != stored.end() && it->is_string())
        manifest["commit"] = *it;
    if (auto it = stored.find("files"); it != stored.end() && it->is_object()) {
        for (const auto &[key, value] : it->items()) {
            if (value.is_string())
                manifest["files"][key] = value;
        }
    }
    return manifest;
}

// Written to a temporary file and then renamed over the manifest, so a failed write leaves the
// previous manifest in place.
void ContentSync::_save_manifest(const ordered_json &manifest) const {
    const QString temp = QDir(m_state_dir).filePath(QStringLiteral("content_manifest.tmp"));
    const QByteArray text = common::dump_json(manifest, common::JsonLayout::Manifest);
    QFile file(temp);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size() ||
        !file.flush())
        throw common::FileError(
            QStringLiteral("No se pudo escribir %1: %2").arg(temp, file.errorString()));
    file.close();
    common::rename_replace(temp, manifest_path());
}

// Checks size, SHA and destination before anything touches disk, then writes "<dest>.part" and
// renames it into place. A failed write or rename removes the .part file, so no half-written file
// is left under either name.
void ContentSync::_download(const QString &commit, const QString &repo_path,
                            const QString &expected_sha) const {
    const QByteArray body = _http_get(_raw_base() + QLatin1Char('/') + commit + QLatin1Char('/') +
                                      _quote_path(repo_path));
    if (body.size() > MAX_FILE_BYTES)
        throw SyncError(QStringLiteral("supera el tamano maximo permitido"));
    if (_git_blob_sha(body) != expected_sha)
        throw SyncError(QStringLiteral("el contenido no coincide con el SHA esperado"));
    const auto dest = _dest_for(repo_path);
    if (!dest)
        throw SyncError(QStringLiteral("ruta fuera de la biblioteca"));
    const QString part = *dest + QStringLiteral(".part");
    if (!QDir().mkpath(QFileInfo(*dest).absolutePath()))
        throw common::FileError(
            QStringLiteral("No se pudo crear la carpeta %1").arg(QFileInfo(*dest).absolutePath()));
    QFile file(part);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(body) != body.size() ||
        !file.flush()) {
        const QString why = file.errorString();
        file.close();
        QFile::remove(part);
        throw common::FileError(QStringLiteral("No se pudo escribir %1: %2").arg(part, why));
    }
    file.close();
    try {
        common::rename_replace(part, *dest);
    } catch (...) {
        QFile::remove(part);
        throw;
    }
}

// tryLock makes a second concurrent call on the same object return the BUSY record at once instead
// of waiting, and the guard unlocks on every exit. SyncError keeps its own text; other exceptions
// get a kind label, such as "TimeoutError: ...".
ordered_json ContentSync::sync(const ProgressFn &progress) {
    if (!m_lock.tryLock())
        return failure_record(BUSY);
    const auto unlock = qScopeGuard([this] { m_lock.unlock(); });
    try {
        return _run(progress);
    } catch (const SyncError &e) {
        return failure_record(e.message());
    } catch (const std::exception &e) {
        return failure_record(QStringLiteral("%1: %2").arg(error_kind(e), error_text(e)));
    } catch (...) {
        return failure_record(QStringLiteral("Error: fallo desconocido"));
    }
}

ordered_json ContentSync::_run(const ProgressFn &progress) {
    ordered_json manifest = _load_manifest();
    // A copy: results go into files, and the manifest on disk is replaced only at the end.
    ordered_json files = manifest["files"];
    const QString commit = _remote_commit();

    // Fast path: the same commit with every recorded file still on disk, where an empty file list
    // counts as all present. A manifest saved after a failed run holds a null commit, so it never
    // takes this path.
    if (manifest["commit"].is_string() && common::from_std(manifest["commit"]) == commit) {
        bool all_present = true;
        for (const auto &[key, value] : files.items()) {
            const auto dest = _dest_for(common::from_std(key));
            if (!dest || !exists(*dest)) {
                all_present = false;
                break;
            }
        }
        if (all_present)
            return ordered_json{{"ok", true},
                                {"updated", 0},
                                {"removed", 0},
                                {"failed", ordered_json::array()},
                                {"commit", common::to_std(commit)}};
    }

    const RemoteFiles remote = _remote_files(commit);
    QHash<QString, QString> remote_sha;
    for (const auto &[path, sha] : remote)
        remote_sha.insert(path, sha);
    const Plan plan = _plan(remote, files);

    // Workers only download and write their own file; this thread alone touches `files`,
    // the counters and the manifest, taking results as they complete.
    QMutex queue_mutex;
    QWaitCondition queue_ready;
    std::deque<DownloadResult> finished;
    QThreadPool pool;
    pool.setMaxThreadCount(WORKERS);
    for (const QString &path : plan.to_get) {
        const QString sha = remote_sha.value(path);
        // Each task captures the queue, its mutex and the condition by reference. Every path
        // through a task, exception or not, pushes exactly one result, which the loop below relies
        // on to count up to total.
        pool.start([&, path, sha] {
            DownloadResult result{path, {}};
            try {
                _download(commit, path, sha);
            } catch (const std::exception &e) {
                result.error = error_text(e);
            } catch (...) {
                result.error = QStringLiteral("fallo desconocido");
            }
            QMutexLocker lock(&queue_mutex);
            finished.push_back(result);
            queue_ready.wakeOne();
        });
    }

    ordered_json failed = ordered_json::array();
    const int total = int(plan.to_get.size());
    for (int done = 0; done < total;) {
        DownloadResult result;
        {
            QMutexLocker lock(&queue_mutex);
            // wait releases the mutex while sleeping, and the loop guards against spurious
            // wake-ups.
            while (finished.empty())
                queue_ready.wait(&queue_mutex);
            result = finished.front();
            finished.pop_front();
        }
        // Only a success records the remote SHA. A failed path keeps its old entry or stays
        // unrecorded, so the next plan tries it again.
        if (result.error.isEmpty())
            files[common::to_std(result.path)] = common::to_std(remote_sha.value(result.path));
        else
            failed.push_back(common::to_std(result.path + QStringLiteral(": ") + result.error));
        ++done;
        if (progress) {
            try {
                progress(done, total, result.path);
            } catch (...) {
                // A progress display must never break the run.
            }
        }
    }
    // All tasks have posted by now, but waiting here keeps pool threads from still using the
    // stack-held mutex, condition and queue after this function returns.
    pool.waitForDone();

    int removed = 0;
    for (const QString &path : plan.to_delete) {
        // Only a regular file is removed. The manifest entry is erased either way, and only
        // successful removals are counted.
        if (const auto dest = _dest_for(path); dest && QFileInfo(*dest).isFile()) {
            if (QFile::remove(*dest))
                ++removed;
        }
        files.erase(common::to_std(path));
    }

    const bool ok = failed.empty();
    // The commit is stored only when nothing failed, so after a partial run the next sync checks
    // everything again.
    _save_manifest(
        ordered_json{{"commit", ok ? ordered_json(common::to_std(commit)) : ordered_json(nullptr)},
                     {"files", files}});
    // Example: 5 planned downloads with 1 failure give updated 4.
    return ordered_json{{"ok", ok},
                        {"updated", total - int(failed.size())},
                        {"removed", removed},
                        {"failed", failed},
                        {"commit", common::to_std(commit)}};
}

// Builds the page script announcing a change, or empty text when nothing was updated or removed; a
// failure record has no counts and so gives empty text. Example: 3 updated and 1 removed dispatch
// tesk-content-updated with detail {"updated": 3, "removed": 1}.
QString _content_updated_script(const ordered_json &result) {
    const auto count = [&](const char *key) -> long long {
        const auto it = result.find(key);
        return it != result.end() && it->is_number_integer() ? it->get<long long>() : 0;
    };
    const long long updated = count("updated");
    const long long removed = count("removed");
    if (updated == 0 && removed == 0)
        return {};
    const QString detail =
        QStringLiteral("{\"updated\": %1, \"removed\": %2}").arg(updated).arg(removed);
    return QStringLiteral(
               "window.dispatchEvent(new CustomEvent('tesk-content-updated', {detail: %1}));")
        .arg(detail);
}

// Runs one sync with the library folders and the "sync" data subfolder as its state, prints the
// record to standard output, and notifies the page only when files changed. Every exception stops
// here and is printed to standard error.
void _background_sync(PageHost &page) {
    try {
        ContentSync sync(AppLibrary::get_prerenders_dir(), AppLibrary::get_sprite_types_dir(),
                         common::data_subdir(QStringLiteral("sync")));
        const ordered_json result = sync.sync();
        std::fprintf(stdout, "[sync] %s\n", result.dump().c_str());
        std::fflush(stdout);
        const QString script = _content_updated_script(result);
        if (script.isEmpty())
            return;
        page.wait_page_loaded(60); // tell the page even when it never reported loading
        page.run_script(script);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "[!] content sync: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "[!] content sync: unknown failure\n");
    }
}

} // namespace AppSync

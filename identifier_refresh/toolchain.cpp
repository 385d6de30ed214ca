/*
 * Locates the Java runtime and the FFDec jar that the tools run with, and downloads, verifies and
 * unpacks FFDec when no jar is found. Resolved paths are cached in mutex-guarded globals:
 * check_java stores the Java it finds and puts its folder on PATH, FFDEC_JAR and ensure_ffdec fill
 * the jar cache, and _reset_toolchain clears both. ensure_ffdec gets the expected SHA-256 first,
 * from a pinned setting or the release record, then downloads through _http_get, compares digests
 * and only then unpacks through libarchive, keeping every entry below the install folder.
 * _clean_env, _default_swf_path and diagnostic_line supply the child environment, the fallback
 * game-file location and a one-line state summary.
 */
#include "toolchain.h"

#include "update_log.h"

#include "common/errors.h"
#include "common/http_client.h"
#include "common/json_files.h"
#include "common/paths.h"
#include "common/settings.h"
#include "swf_patch/app_config.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <memory>

namespace AppUpdater {

namespace {

// Guards both caches below. FFDEC_JAR releases it while resolving, so two threads can both resolve
// and the later write wins; both write the same kind of value, a resolved path.
QMutex g_mutex;
// Unset until check_java runs, and set back to unset by _reset_toolchain; check_java also stores
// an empty optional when nothing was found.
std::optional<QString> g_java_bin;
// An empty string means not resolved yet; once resolved it may hold a path that does not exist,
// since _resolve_ffdec_jar falls back to its first fixed location.
QString g_ffdec_jar;

#ifdef Q_OS_WIN
constexpr char kJavaName[] = "java.exe";
#else
constexpr char kJavaName[] = "java";
#endif

// Passed to the request as timeout_seconds, 120000 / 1000 = 120, and the same 120 is shown in the
// timeout message.
constexpr int kDownloadStallMs = 120 * 1000;
// 512 << 20 = 536870912 bytes, 512 MiB, the largest FFDec archive accepted.
constexpr qint64 kMaxArchiveBytes = qint64(512) << 20;
// 8 << 20 bytes, 8 MiB, the largest release record accepted.
constexpr qint64 kMaxRecordBytes = qint64(8) << 20;

// Existence alone is not enough: a candidate must be a regular file with the executable bit for
// _find_java to pick it.
bool is_runnable_file(const QString &path) {
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// Pre-order walk, names sorted, collecting every `bin` folder that directly holds Java.
void collect_java_bins(const QString &dir, QStringList &out) {
    const QDir folder(dir);
    if (folder.dirName() == QLatin1String("bin")) {
        const QString candidate = folder.filePath(QString::fromLatin1(kJavaName));
        if (QFileInfo::exists(candidate))
            out << candidate;
    }
    // Only folders are listed, hidden ones included, so dot-folders inside a bundled runtime are
    // searched too.
    const QStringList children =
        folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QString &child : children)
        collect_java_bins(folder.filePath(child), out);
}

// Candidates in priority order: JAVA_HOME/bin, bundled runtimes under the data root and then the
// program folder, and off Windows a set of fixed paths and one per entry of the system JVM
// folders. Nothing here checks that a path runs; _find_java takes the first runnable one.
QStringList java_candidates() {
    QStringList out;
    const QString java_home = qEnvironmentVariable("JAVA_HOME");
    if (!java_home.isEmpty())
        out << QDir(java_home).filePath(QStringLiteral("bin/") + QString::fromLatin1(kJavaName));
    // When the data root and the program folder are the same folder it is scanned twice; the
    // duplicates are harmless because the first runnable candidate wins.
    for (const QString &base : {common::_data_root(), common::program_dir()}) {
        const QString jre = QDir(base).filePath(QStringLiteral("prerequisites/jre"));
        if (QFileInfo(jre).isDir())
            collect_java_bins(jre, out);
    }
#ifndef Q_OS_WIN
    out << QStringLiteral("/home/linuxbrew/.linuxbrew/bin/java")
        << QDir(common::home_dir()).filePath(QStringLiteral(".linuxbrew/bin/java"))
        << QStringLiteral("/usr/bin/java") << QStringLiteral("/usr/local/bin/java");
    for (const QString &jvm : {QStringLiteral("/usr/lib/jvm"), QStringLiteral("/usr/lib64/jvm")}) {
        const QDir dir(jvm);
        if (!QFileInfo(jvm).isDir())
            continue;
        // AllEntries also lists symlinks and plain files; a file entry yields a path such as
        // file/bin/java, which then fails is_runnable_file.
        const QStringList entries =
            dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
        for (const QString &entry : entries)
            out << dir.filePath(entry + QStringLiteral("/bin/java"));
    }
#endif
    return out;
}

// Packaged runs install into the data root, others into FFDEC_DIR; both places are among the fixed
// locations _resolve_ffdec_jar checks, so the jar is found again after unpacking.
QString ffdec_install_dir() {
    if (common::is_packaged_run())
        return QDir(common::_data_root()).filePath(QStringLiteral("prerequisites/ffdec"));
    return FFDEC_DIR();
}

} // namespace

// Returns the expected digest as lowercase hex text, or sets why and returns nothing. A non-empty
// pinned setting wins without any network access. Otherwise the release record is fetched and the
// first asset named FFDEC_ZIP_NAME whose digest reads "sha256:" followed by text gives that text
// lowercased; a bare "sha256:" or another prefix is skipped and the search goes on.
std::optional<QByteArray> _ffdec_archive_digest(QString &why) {
    const QString pinned = common::setting_value(common::setting::FFDEC_ZIP_SHA256).trimmed();
    if (!pinned.isEmpty())
        return pinned.toLower().toLatin1();

    const QString record_url = common::setting_value(common::setting::FFDEC_RELEASE_API);
    QByteArray body;
    try {
        body = _http_get(QUrl(record_url), kMaxRecordBytes);
    } catch (const std::exception &e) {
        why = QStringLiteral("%1: %2").arg(record_url, common::error_text(e));
        return std::nullopt;
    }
    const auto record = common::parse_json(body);
    if (record && record->is_object() && record->contains("assets") &&
        (*record)["assets"].is_array()) {
        for (const auto &asset : (*record)["assets"]) {
            if (!asset.is_object() || asset.value("name", std::string()) != FFDEC_ZIP_NAME)
                continue;
            const std::string digest = asset.value("digest", std::string());
            const std::string prefix = "sha256:";
            if (digest.rfind(prefix, 0) == 0 && digest.size() > prefix.size())
                return QByteArray::fromStdString(digest.substr(prefix.size())).toLower();
        }
    }
    // Also reached when the body is not JSON, is not an object or has no assets array.
    why = QStringLiteral("%1 no publica un digest sha256 para %2")
              .arg(record_url, QString::fromLatin1(FFDEC_ZIP_NAME));
    return std::nullopt;
}

// Built as <release base>/<version tag>/<zip name>, with no check that the base setting lacks a
// trailing slash.
QString _ffdec_archive_url() {
    return common::setting_value(common::setting::FFDEC_RELEASE_BASE) + QLatin1Char('/') +
           QString::fromLatin1(FFDEC_VERSION_TAG) + QLatin1Char('/') +
           QString::fromLatin1(FFDEC_ZIP_NAME);
}

// toHex gives lowercase hex, matching the lowercased expected digest that ensure_ffdec compares it
// with.
QByteArray _sha256_hex(const QByteArray &bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

namespace {

// Keeps an entry inside the install folder: no absolute paths, drive letters or "..".
bool is_confined(const QString &name) {
    // Rejects empty names and names rooted at a slash or backslash.
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
        return false;
    // Rejects a drive prefix, as in "C:".
    if (name.size() > 1 && name.at(1) == QLatin1Char(':'))
        return false;
    // Backslashes count as separators, so "a\..\b" is caught as well; empty parts from "a//b" are
    // dropped.
    const QStringList parts = QString(name)
                                  .replace(QLatin1Char('\\'), QLatin1Char('/'))
                                  .split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        if (part == QLatin1String(".."))
            return false;
    }
    return !parts.isEmpty();
}

// A link may only point at another place inside the install folder, by a relative path
// (Java runtimes link their legal notices and libraries between their own folders).
bool is_confined_link(const QString &name, const QString &target) {
    if (!is_confined(name) || target.isEmpty() || target.startsWith(QLatin1Char('/')) ||
        target.startsWith(QLatin1Char('\\')) ||
        (target.size() > 1 && target.at(1) == QLatin1Char(':')))
        return false;
    // The target is resolved from the link's own folder. For name "jre/legal/x/LICENSE", target
    // "../../lib/f" becomes "jre/lib/f" and passes, while "../../../../etc" becomes "../etc" and
    // fails; a top-level link resolves from ".", so any leading ".." fails.
    const QString folder = QFileInfo(name).path();
    const QString resolved = QDir::cleanPath(folder + QLatin1Char('/') + target);
    return resolved != QLatin1String("..") && !resolved.startsWith(QLatin1String("../"));
}

// Prefers the UTF-8 form and falls back to locale decoding; when neither exists the empty result
// is rejected by is_confined.
QString entry_text(const char *utf8, const char *native) {
    if (utf8)
        return QString::fromUtf8(utf8);
    return native ? QString::fromLocal8Bit(native) : QString();
}

// libarchive's error number for a file it cannot read as any archive it knows.
#ifdef EFTYPE
constexpr int FILE_FORMAT_ERRNO = EFTYPE;
#else
constexpr int FILE_FORMAT_ERRNO = EILSEQ;
#endif

// ZipOnly serves the FFDec archive through _unpack_zip; ZipOrTar serves _unpack_archive.
enum class Formats { ZipOnly, ZipOrTar };

// Throws UnknownArchiveFormat when libarchive does not recognise the file at open or at the first
// header, common::AppError for a damaged archive and common::FileError when writing to disk fails.
// Entries written before a throw are left in dest.
void unpack(const QString &archive_path, const QString &dest, Formats formats) {
    std::unique_ptr<archive, decltype(&archive_read_free)> reader(archive_read_new(),
                                                                  archive_read_free);
    archive_read_support_format_zip(reader.get());
    if (formats == Formats::ZipOrTar) {
        // The kind is told by the bytes, never by the name the server gave the file.
        archive_read_support_format_tar(reader.get());
        archive_read_support_format_gnutar(reader.get());
        archive_read_support_filter_gzip(reader.get());
        archive_read_support_filter_bzip2(reader.get());
        archive_read_support_filter_xz(reader.get());
    }
    const QString kind = formats == Formats::ZipOnly ? QStringLiteral("un ZIP valido")
                                                     : QStringLiteral("un archivo valido");
    const auto broken = [&](archive *a) {
        return common::AppError(
            QStringLiteral("%1 no es %2: %3")
                .arg(archive_path, kind, QString::fromUtf8(archive_error_string(a))));
    };
    const QByteArray native = QFile::encodeName(archive_path);
    // Reads in 64 KiB blocks.
    if (archive_read_open_filename(reader.get(), native.constData(), 64 * 1024) != ARCHIVE_OK) {
        if (archive_errno(reader.get()) == FILE_FORMAT_ERRNO)
            throw UnknownArchiveFormat(archive_path);
        throw broken(reader.get());
    }

    std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_disk_new(),
                                                                   archive_write_free);
    // Besides restoring times and permissions and replacing existing files, libarchive itself
    // refuses ".." paths and writes through symlinks, a second check beside is_confined.
    archive_write_disk_set_options(
        writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_UNLINK |
                          ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS);

    const QDir target(dest);
    archive_entry *entry = nullptr;
    // first marks the first header, so only an unreadable start is reported as an unknown format;
    // a later failure is a damaged archive.
    for (bool first = true;; first = false) {
        const int r = archive_read_next_header(reader.get(), &entry);
        if (r == ARCHIVE_EOF)
            break;
        // ARCHIVE_WARN results are accepted and the entry is still extracted.
        if (r < ARCHIVE_WARN) {
            if (first && archive_errno(reader.get()) == FILE_FORMAT_ERRNO)
                throw UnknownArchiveFormat(archive_path);
            throw broken(reader.get());
        }
        const QString name =
            entry_text(archive_entry_pathname_utf8(entry), archive_entry_pathname(entry));
        const auto type = archive_entry_filetype(entry);
        // Only plain files, folders and links between them, and only below the install
        // folder: the archive comes from outside and must not reach anywhere else.
        bool allowed = is_confined(name) && !archive_entry_hardlink(entry);
        // A symlink must also point inside the folder; every type other than file, folder and
        // symlink is refused.
        if (type == AE_IFLNK)
            allowed =
                allowed && is_confined_link(name, entry_text(archive_entry_symlink_utf8(entry),
                                                             archive_entry_symlink(entry)));
        else if (type != AE_IFREG && type != AE_IFDIR)
            allowed = false;
        // Refused entries are skipped silently, with nothing logged.
        if (!allowed) {
            archive_read_data_skip(reader.get());
            continue;
        }
        // The entry is written at dest joined with its checked name, never at its raw archive
        // path.
        const QByteArray out_path = QFile::encodeName(target.filePath(name));
        archive_entry_set_pathname(entry, out_path.constData());
        // Keeps only the rwx bits, dropping setuid, setgid and sticky.
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);
        if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN)
            throw common::FileError(QString::fromUtf8(archive_error_string(writer.get())));
        // Only regular files carry data; folders and links need just the header and the finish
        // call.
        if (type == AE_IFREG) {
            const void *block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            for (;;) {
                // The offset from each block is passed on, so sparse blocks land at their place in
                // the file.
                const int rd = archive_read_data_block(reader.get(), &block, &size, &offset);
                if (rd == ARCHIVE_EOF)
                    break;
                if (rd < ARCHIVE_WARN)
                    throw broken(reader.get());
                if (archive_write_data_block(writer.get(), block, size, offset) < ARCHIVE_WARN)
                    throw common::FileError(QString::fromUtf8(archive_error_string(writer.get())));
            }
        }
        if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN)
            throw common::FileError(QString::fromUtf8(archive_error_string(writer.get())));
    }
}

} // namespace

// Reports only the cached result and never searches.
std::optional<QString> JAVA_BIN() {
    QMutexLocker lock(&g_mutex);
    return g_java_bin;
}

// Always the ffdec folder of the program folder, packaged or not.
QString FFDEC_DIR() {
    return QDir(common::program_dir()).filePath(QStringLiteral("ffdec"));
}

// Resolves once and caches; the path returned may not exist, so callers that need the jar use
// ensure_ffdec.
QString FFDEC_JAR() {
    {
        QMutexLocker lock(&g_mutex);
        if (!g_ffdec_jar.isEmpty())
            return g_ffdec_jar;
    }
    const QString jar = _resolve_ffdec_jar();
    QMutexLocker lock(&g_mutex);
    g_ffdec_jar = jar;
    return jar;
}

// After this, FFDEC_JAR resolves again and JAVA_BIN stays empty until check_java runs.
void _reset_toolchain() {
    QMutexLocker lock(&g_mutex);
    g_java_bin.reset();
    g_ffdec_jar.clear();
}

// PATH wins over every other candidate. On failure, PATH and JAVA_HOME are logged, each as "(sin
// definir)" when unset.
std::optional<QString> _find_java() {
    const QString on_path = QStandardPaths::findExecutable(QStringLiteral("java"));
    if (!on_path.isEmpty())
        return on_path;
    for (const QString &candidate : java_candidates()) {
        if (is_runnable_file(candidate))
            return candidate;
    }
    const auto shown = [](const char *name) {
        return qEnvironmentVariableIsSet(name) ? qEnvironmentVariable(name)
                                               : QStringLiteral("(sin definir)");
    };
    log(QStringLiteral("_find_java: no encontrado. PATH=%1 JAVA_HOME=%2")
            .arg(shown("PATH"), shown("JAVA_HOME")));
    return std::nullopt;
}

// Caches the result even when nothing was found. The lines after the fail call read *found, so
// they rely on fail ending the call.
QString check_java() {
    const auto found = _find_java();
    {
        QMutexLocker lock(&g_mutex);
        g_java_bin = found;
    }
    if (!found)
        fail(QStringLiteral("No se encontro 'java'. Instala un JDK (en Bazzite: dentro de tu "
                            "distrobox, o brew install openjdk) y vuelve a intentar."),
             1);

    // An FFDec launcher started later calls plain `java`; it must find this one.
    const QString folder = QDir::toNativeSeparators(QFileInfo(*found).absolutePath());
    const QString path = qEnvironmentVariable("PATH");
    // Compared as an exact list entry in native separators. For java at /opt/jre/bin/java and PATH
    // "/usr/bin", PATH becomes "/opt/jre/bin:/usr/bin", so this folder comes first.
    if (!path.split(QDir::listSeparator()).contains(folder)) {
        const QString updated = path.isEmpty() ? folder : folder + QDir::listSeparator() + path;
        qputenv("PATH", updated.toLocal8Bit());
    }
    log(QStringLiteral("java: %1").arg(*found));
    return *found;
}

// Fixed locations come first: FFDEC_DIR, then the prerequisites folders of the program folder and
// of the data root. Then each launcher script found on PATH, with symlinks followed to the real
// script, is checked for ffdec.jar beside it. With no hit the first fixed path is returned even
// though it is missing.
QString _resolve_ffdec_jar() {
    const QString jar = QStringLiteral("ffdec.jar");
    const QStringList fixed = {
        QDir(FFDEC_DIR()).filePath(jar),
        QDir(common::program_dir()).filePath(QStringLiteral("prerequisites/ffdec/") + jar),
        QDir(common::_data_root()).filePath(QStringLiteral("prerequisites/ffdec/") + jar),
    };
    for (const QString &candidate : fixed) {
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    for (const char *command : {"ffdec", "ffdec.sh", "ffdec.bat"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(command));
        if (found.isEmpty())
            continue;
        const QString real = QFileInfo(found).canonicalFilePath();
        const QString candidate =
            QDir(QFileInfo(real.isEmpty() ? found : real).absolutePath()).filePath(jar);
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return fixed.first();
}

// The request limit is one byte above max_bytes, and any capped response is rejected with
// max_bytes named in the message. HTTP status, stall and other failures become common::AppError.
QByteArray _http_get(const QUrl &url, qint64 max_bytes) {
    if (!url.isValid() || url.scheme().isEmpty())
        throw common::AppError(QStringLiteral("direccion no valida"));

    net::Request request;
    request.url = url.toString(QUrl::FullyEncoded);
    request.headers = {{"User-Agent", "RavoZovification"}};
    request.timeout_seconds = kDownloadStallMs / 1000;
    request.max_bytes = max_bytes + 1;
    // A downloaded program never comes over a connection weaker than the one asked for.
    const bool secure = url.scheme() == QLatin1String("https");
    // Returning an empty string accepts the target. An https request refuses any target that is
    // not https; a request that started without https checks nothing.
    request.check_url = [secure](const QUrl &target) {
        return secure && target.scheme() != QLatin1String("https")
                   ? QStringLiteral("redireccion a una direccion no segura: ") + target.toString()
                   : QString();
    };

    try {
        net::Response response = net::get(request);
        if (response.capped)
            throw common::AppError(QStringLiteral("la respuesta supera %1 bytes").arg(max_bytes));
        return std::move(response.body);
    } catch (const net::HttpError &e) {
        switch (e.kind()) {
        case net::Failure::Status:
            throw common::AppError(QStringLiteral("HTTP %1").arg(e.status()));
        case net::Failure::Timeout:
            throw common::AppError(
                QStringLiteral("sin progreso durante %1 s").arg(kDownloadStallMs / 1000));
        default:
            throw common::AppError(e.message());
        }
    }
}

void _unpack_zip(const QString &zip_path, const QString &dest) {
    unpack(zip_path, dest, Formats::ZipOnly);
}

void _unpack_archive(const QString &archive_path, const QString &dest) {
    unpack(archive_path, dest, Formats::ZipOrTar);
}

// Does nothing when a jar already resolves. Otherwise the digest is obtained before any download,
// so a missing digest stops the install before the archive is fetched.
void ensure_ffdec() {
    const QString resolved = _resolve_ffdec_jar();
    {
        QMutexLocker lock(&g_mutex);
        g_ffdec_jar = resolved;
    }
    if (QFileInfo(resolved).isFile())
        return;

    log(QStringLiteral("FFDec no encontrado, descargando (una sola vez)..."));
    const QString install_dir = ffdec_install_dir();
    QDir().mkpath(install_dir);

    const QString url = _ffdec_archive_url();

    // The archive holds code that runs later: never unpack it unverified.
    QString why;
    const auto expected = _ffdec_archive_digest(why);
    if (!expected)
        fail(QStringLiteral("no se pudo obtener la suma SHA-256 de %1 (%2); FFDec no se instala "
                            "sin verificarlo")
                 .arg(QString::fromLatin1(FFDEC_ZIP_NAME), why),
             1);

    // The temporary folder and the zip in it are removed when temp leaves scope, after unpacking.
    QTemporaryDir temp;
    if (!temp.isValid())
        fail(QStringLiteral("no se pudo descargar FFDec desde %1: %2").arg(url, temp.errorString()),
             1);
    const QString zip_path = temp.filePath(QStringLiteral("ffdec.zip"));
    try {
        const QByteArray body = _http_get(QUrl(url), kMaxArchiveBytes);
        QFile zip(zip_path);
        if (!zip.open(QIODevice::WriteOnly) || zip.write(body) != body.size())
            throw common::FileError(zip.errorString());
        zip.close();
        // Hashes the bytes in memory, the same bytes just written to the zip file.
        const QByteArray actual = _sha256_hex(body);
        if (actual != *expected)
            fail(QStringLiteral("la suma SHA-256 de %1 (%2) no coincide con la esperada (%3); no "
                                "se desempaqueta")
                     .arg(QString::fromLatin1(FFDEC_ZIP_NAME), QString::fromLatin1(actual),
                          QString::fromLatin1(*expected)),
                 1);
    } catch (const std::exception &e) {
        fail(QStringLiteral("no se pudo descargar FFDec desde %1: %2")
                 .arg(url, common::error_text(e)),
             1);
    }

    // Runs outside the try, so unpack errors reach the caller as they are, not as download
    // failures.
    _unpack_zip(zip_path, install_dir);

    // Resolved again because the archive layout decides where ffdec.jar lands; it must end up in
    // one of the resolver's places.
    const QString again = _resolve_ffdec_jar();
    {
        QMutexLocker lock(&g_mutex);
        g_ffdec_jar = again;
    }
    if (!QFileInfo(again).isFile())
        fail(QStringLiteral("se descargo FFDec pero no aparece ffdec.jar en %1").arg(install_dir),
             1);
    log(QStringLiteral("FFDec instalado en %1").arg(install_dir));
}

// Returns the environment unchanged outside packaged runs. In packaged runs each library search
// variable takes its _ORIG value when present and is removed otherwise.
QProcessEnvironment _clean_env() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!common::is_packaged_run())
        return env;
    for (const QString &name :
         {QStringLiteral("LD_LIBRARY_PATH"), QStringLiteral("DYLD_LIBRARY_PATH")}) {
        const QString orig = name + QStringLiteral("_ORIG");
        if (env.contains(orig))
            env.insert(name, env.value(orig));
        else
            env.remove(name);
    }
    return env;
}

// Returns the game file of the found game folder when it exists; otherwise the platform's fixed
// default path, which is not checked for existence.
QString _default_swf_path() {
    try {
        if (const auto dir = AppConfig::find_brawlhalla_dir()) {
            const QString swf = QDir(*dir).filePath(QString::fromLatin1(BRAWLHALLA_AIR_SWF_NAME));
            if (QFileInfo::exists(swf))
                return swf;
        }
    } catch (...) {
        // The search is only a convenience; the fixed location below is the fallback.
    }
#ifdef Q_OS_WIN
    return QStringLiteral("C:/Program Files (x86)/Steam/steamapps/common/Brawlhalla/") +
           QString::fromLatin1(BRAWLHALLA_AIR_SWF_NAME);
#else
    return QDir(common::home_dir())
        .filePath(QStringLiteral(".local/share/Steam/steamapps/common/Brawlhalla/") +
                  QString::fromLatin1(BRAWLHALLA_AIR_SWF_NAME));
#endif
}

// Calling FFDEC_JAR may resolve and cache the jar as a side effect; java reads "(sin buscar)"
// while check_java has not stored a result.
QString diagnostic_line() {
    const auto java = JAVA_BIN();
    return QStringLiteral("frozen=%1 SCRIPT_DIR=%2 FFDEC_JAR=%3 java=%4 LOGFILE=%5")
        .arg(common::is_packaged_run() ? QStringLiteral("True") : QStringLiteral("False"),
             common::program_dir(), FFDEC_JAR(), java ? *java : QStringLiteral("(sin buscar)"),
             LOGFILE());
}

} // namespace AppUpdater

/*
 * Makes Java and FFDec usable for the rest of the run. Each ensure function looks for the program
 * where it already is, then in the prerequisites folder by a top-down walk, and otherwise
 * downloads one archive. That archive is checked against a published SHA-256 before it is
 * unpacked, and its programs get execute bits. Every path ends by putting the program's folder
 * first on the process PATH, and _java_runtime_hook also sets JAVA_HOME. These environment changes
 * are the state shared with later child processes. ensure_prerequisites runs both steps in turn
 * and keeps any failure from leaving this file.
 */
#include "prerequisites.h"

#include "common/errors.h"
#include "common/file_io.h"
#include "common/json_files.h"
#include "common/paths.h"
#include "common/settings.h"
#include "identifier_refresh/toolchain.h"
#include "swf_patch/ffdec_runner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <filesystem>
#include <functional>

namespace AppLauncher {

namespace {

// Progress and failure lines written through the log function; the %1 in the failure lines takes
// the error text.
constexpr char JAVA_MISSING[] =
    "[*] Java no encontrado, descargando un JRE portable (una sola vez, puede tardar)...";
constexpr char JAVA_FAILED[] =
    "[!] No se pudo instalar Java automaticamente: %1. Instala un JDK/JRE a mano si el resto "
    "falla (en Bazzite: brew install openjdk, o dentro de distrobox).";
constexpr char JAVA_NO_BIN[] = "[!] Se descargo el JRE pero no se encontro bin/java adentro.";
constexpr char JAVA_READY[] = "[*] Java portable listo: %1";
constexpr char JAVA_CHECK_FAILED[] = "[!] Fallo verificando/instalando Java: %1";
constexpr char FFDEC_MISSING[] = "[*] FFDec no encontrado, descargando (una sola vez)...";
constexpr char FFDEC_FAILED[] = "[!] No se pudo instalar FFDec automaticamente: %1. Instalalo a "
                                "mano (ferlaski/jpexs-decompiler en GitHub).";
constexpr char FFDEC_NO_LAUNCHER[] = "[!] Se descargo FFDec pero no se encontro %1 adentro.";
constexpr char FFDEC_READY[] = "[*] FFDec listo: %1";
constexpr char FFDEC_CHECK_FAILED[] = "[!] Fallo verificando/instalando FFDec: %1";
constexpr char DOWNLOADING[] = "[*] Descargando %1 ...";
constexpr char DOWNLOADED[] = "[*] Descarga completa, extrayendo...";
constexpr char EXTRACTED[] = "[*] Listo en %1";
constexpr char NOT_AN_ARCHIVE[] = "El archivo descargado no es .zip ni .tar.gz";

// A runtime archive is some 50 MB; the cap only stops a server that never ends.
constexpr qint64 MAX_ARCHIVE_BYTES = qint64(512) << 20;
// The caps are 512 << 20 = 536870912 bytes for an archive and 4 << 20 = 4194304 bytes for the
// small JSON release record.
constexpr qint64 MAX_RECORD_BYTES = qint64(4) << 20;

#ifdef Q_OS_WIN
// The file name searched for inside `bin` folders.
constexpr char JAVA_FILE[] = "java.exe";
#else
constexpr char JAVA_FILE[] = "java";
#endif

// Decodes the UTF-8 message literals above into a QString.
QString text(const char *message) {
    return QString::fromUtf8(message);
}

// Adds execute permission for owner, group and others; failures do not matter, the
// program will say so itself when it cannot start the file.
void add_execute_bits(const QString &path) {
    // The result of setPermissions is ignored on purpose, so a read-only file system makes this a
    // no-op.
    QFile file(path);
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser |
                        QFileDevice::ExeGroup | QFileDevice::ExeOther);
}

// The folder goes first so its programs win over same-named ones later on PATH. With PATH
// "/usr/bin" and folder "/x/bin" on Unix the result is "/x/bin:/usr/bin". An empty PATH becomes
// just the folder, with no stray separator.
void prepend_to_path(const QString &folder) {
    const QString native = QDir::toNativeSeparators(folder);
    const QString old = qEnvironmentVariable("PATH");
    qputenv("PATH", (old.isEmpty() ? native : native + QDir::listSeparator() + old).toLocal8Bit());
}

// Top-down walk, each folder before its subfolders, siblings by name: the first folder
// for which `match` gives a path.
std::optional<QString> walk(const QString &folder,
                            const std::function<std::optional<QString>(const QDir &)> &match) {
    // The folder itself is tested before its children, so a match at `root` wins at once. Children
    // are walked depth-first, so a whole subtree is searched before the next sibling, hidden
    // folders included.
    const QDir dir(folder);
    if (auto found = match(dir))
        return found;
    const QStringList children =
        dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    // The test is on the child's own path, so a folder reached through a link is skipped even when
    // its target is a real folder.
    for (const QString &child : children) {
        // A link to a folder could lead out of the tree or round in circles.
        if (QFileInfo(dir.filePath(child)).isSymLink())
            continue;
        if (auto found = walk(dir.filePath(child), match))
            return found;
    }
    return std::nullopt;
}

} // namespace

// The folder is created on every call; a failed mkpath is not reported, and the path is returned
// anyway.
QString _prereqs_dir() {
    const QString base = common::is_packaged_run() ? common::_data_root() : common::program_dir();
    const QString dir = QDir(base).filePath(QStringLiteral("prerequisites"));
    QDir().mkpath(dir);
    return dir;
}

QString _ffdec_launcher_name() {
#ifdef Q_OS_WIN
    return QStringLiteral("ffdec.bat");
#else
    return QStringLiteral("ffdec.sh");
#endif
}

// Returns before touching the environment when `jre/bin` is absent. JAVA_HOME points at the `jre`
// folder itself, while PATH gets its `bin`.
void _java_runtime_hook() {
    const QString jre = QDir(common::program_dir()).filePath(QStringLiteral("jre"));
    const QString bin = QDir(jre).filePath(QStringLiteral("bin"));
    if (!QFileInfo(bin).isDir())
        return;
#ifndef Q_OS_WIN
    // Some packagers lose the execute bits of the runtime's programs.
    const QFileInfoList programs = QDir(bin).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo &program : programs)
        add_execute_bits(program.absoluteFilePath());
    // The runtime's helper programs under `lib` get execute bits too, but only those present as
    // regular files.
    for (const char *helper : {"lib/jspawnhelper", "lib/jexec"}) {
        const QString path = QDir(jre).filePath(QString::fromLatin1(helper));
        if (QFileInfo(path).isFile())
            add_execute_bits(path);
    }
#endif
    qputenv("JAVA_HOME", QDir::toNativeSeparators(jre).toLocal8Bit());
    prepend_to_path(bin);
}

// A missing root gives nothing without walking. Only a folder named exactly `bin` that holds the
// program matches, so `jre/<unpacked folder>/bin/java` is found however deep the archive nests it.
std::optional<QString> _find_java_bin(const QString &root) {
    if (!QFileInfo(root).isDir())
        return std::nullopt;
    return walk(root, [](const QDir &dir) -> std::optional<QString> {
        const QString java = dir.filePath(QString::fromLatin1(JAVA_FILE));
        if (dir.dirName() == QLatin1String("bin") && QFileInfo(java).isFile())
            return java;
        return std::nullopt;
    });
}

// The name is joined to each folder in walk order, and the first regular file of that name is
// returned.
std::optional<QString> _find_file(const QString &root, const QString &name) {
    if (!QFileInfo(root).isDir())
        return std::nullopt;
    return walk(root, [&name](const QDir &dir) -> std::optional<QString> {
        const QString path = dir.filePath(name);
        if (QFileInfo(path).isFile())
            return path;
        return std::nullopt;
    });
}

// The machine type is compared lower-case: "ARM64" and "aarch64" both give "aarch64". Anything
// else, including an empty string, gives "x64".
std::pair<QString, QString> _adoptium_os_arch(const QString &machine) {
#if defined(Q_OS_WIN)
    const QString os = QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
    const QString os = QStringLiteral("mac");
#else
    const QString os = QStringLiteral("linux");
#endif
    const QString lower = machine.toLower();
    const bool arm = lower == QLatin1String("aarch64") || lower == QLatin1String("arm64");
    return {os, arm ? QStringLiteral("aarch64") : QStringLiteral("x64")};
}

// The base from the settings is joined as is, so a trailing slash there gives a doubled one. %1
// takes the architecture and %2 the system.
QString _java_assets_url() {
    const auto [os, arch] = _adoptium_os_arch(QSysInfo::currentCpuArchitecture());
    return common::setting_value(common::setting::JAVA_API_BASE) +
           QStringLiteral("/v3/assets/latest/17/hotspot?architecture=%1&image_type=jre&os=%2"
                          "&vendor=eclipse")
               .arg(arch, os);
}

// Entries are scanned in order, skipping any without an object at binary.package. The first with a
// non-empty link and a checksum that is 64 hex digits once lower-cased wins, so an upper-case
// checksum is accepted. An unparsable record, a non-array record or no usable entry all end in the
// throw.
std::pair<QString, QByteArray> _java_package_from_record(const QByteArray &record) {
    const auto list = common::parse_json(record);
    if (list && list->is_array()) {
        for (const auto &entry : *list) {
            if (!entry.is_object() || !entry.contains("binary") || !entry["binary"].is_object())
                continue;
            const auto &binary = entry["binary"];
            if (!binary.contains("package") || !binary["package"].is_object())
                continue;
            const auto &package = binary["package"];
            const std::string link = package.value("link", std::string());
            const QByteArray checksum =
                QByteArray::fromStdString(package.value("checksum", std::string())).toLower();
            // Static, so the pattern is compiled once and reused on later calls.
            static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
            if (!link.empty() && hex.match(QString::fromLatin1(checksum)).hasMatch())
                return {QString::fromStdString(link), checksum};
        }
    }
    throw common::AppError(
        QStringLiteral("la API de descargas de Java no publica un paquete con su suma SHA-256"));
}

void _download_and_extract(const QString &url, const QString &dest_dir, const common::LogFn &log,
                           const QByteArray &expected_sha256) {
    const common::LogFn out = common::log_or_console(log);
    if (!QDir().mkpath(dest_dir))
        throw common::FileError(QStringLiteral("no se pudo crear %1").arg(dest_dir));
    // The temporary folder, and the download inside it, is removed when this function returns or
    // throws.
    QTemporaryDir temp;
    if (!temp.isValid())
        throw common::FileError(temp.errorString());

    out(text(DOWNLOADING).arg(url));
    // The whole body is held in memory, up to MAX_ARCHIVE_BYTES.
    const QByteArray body = AppUpdater::_http_get(QUrl(url), MAX_ARCHIVE_BYTES);
    const QString saved = temp.filePath(QStringLiteral("download.bin"));
    QFile file(saved);
    // A short write counts as a failure, as does a failed open.
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size())
        throw common::FileError(QStringLiteral("%1: %2").arg(saved, file.errorString()));
    file.close();
    out(text(DOWNLOADED));

    // What is unpacked here runs later: a file that is not the published one never is.
    const QByteArray actual = AppUpdater::_sha256_hex(body);
    // Both sides are lower-case hex. On a mismatch `dest_dir` has already been created, but
    // nothing is unpacked into it.
    if (actual != expected_sha256.toLower())
        throw common::AppError(
            QStringLiteral(
                "la suma SHA-256 de lo descargado (%1) no coincide con la publicada (%2)")
                .arg(QString::fromLatin1(actual), QString::fromLatin1(expected_sha256)));
    try {
        // Only the unknown-format case is translated into AppError; any other failure of the
        // unpacker passes through unchanged.
        AppUpdater::_unpack_archive(saved, dest_dir);
    } catch (const AppUpdater::UnknownArchiveFormat &) {
        throw common::AppError(text(NOT_AN_ARCHIVE));
    }
    out(text(EXTRACTED).arg(dest_dir));
}

bool ensure_java(const common::LogFn &log) {
    const common::LogFn out = common::log_or_console(log);
    // Any `java` found on PATH is accepted without a version check. After _java_runtime_hook, this
    // includes the packaged runtime.
    if (!QStandardPaths::findExecutable(QStringLiteral("java")).isEmpty())
        return true;
    const QString jre = QDir(_prereqs_dir()).filePath(QStringLiteral("jre"));
    // A runtime from an earlier run is reused, but it gets execute bits and the PATH entry again,
    // because environment changes last only for this process.
    if (const auto java = _find_java_bin(jre)) {
        add_execute_bits(*java);
        prepend_to_path(QFileInfo(*java).absolutePath());
        return true;
    }

    out(text(JAVA_MISSING));
    // Any failure while fetching the record, reading it, downloading, checking or unpacking is
    // logged and reported as false.
    try {
        const QByteArray record = AppUpdater::_http_get(QUrl(_java_assets_url()), MAX_RECORD_BYTES);
        const auto [link, checksum] = _java_package_from_record(record);
        _download_and_extract(link, jre, out, checksum);
    } catch (const std::exception &e) {
        out(text(JAVA_FAILED).arg(common::error_text(e)));
        return false;
    }

    // The archive's layout is not fixed, so the walk runs again on the fresh contents.
    const auto java = _find_java_bin(jre);
    if (!java) {
        out(text(JAVA_NO_BIN));
        return false;
    }
    // Every file beside `java` gets execute bits, not just `java` itself.
    const QFileInfoList programs =
        QDir(QFileInfo(*java).absolutePath()).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo &program : programs)
        add_execute_bits(program.absoluteFilePath());
    prepend_to_path(QFileInfo(*java).absolutePath());
    out(text(JAVA_READY).arg(*java));
    return true;
}

void _setup_ffdec_launcher(const QString &launcher) {
    const QFileInfo info(launcher);
#ifndef Q_OS_WIN
    add_execute_bits(launcher);
    const QString alias = info.dir().filePath(QStringLiteral("ffdec"));
    const QFileInfo alias_info(alias);
    // exists() follows links, so a dangling alias counts as missing; the isSymLink test keeps such
    // a link from being replaced. The link target is the bare file name, so it resolves beside
    // itself: `ffdec -> ffdec.sh`.
    if (!alias_info.exists() && !alias_info.isSymLink()) {
        std::error_code error;
        std::filesystem::create_symlink(info.fileName().toStdU16String(),
                                        std::filesystem::path(alias.toStdU16String()), error);
        // When no link can be made, a copy of the launcher serves as the alias.
        if (error) {
            try {
                common::copy_file_atomic(launcher, alias);
                add_execute_bits(alias);
            } catch (const std::exception &) {
                // The launcher itself is on PATH below; the alias is only a convenience.
            }
        }
    }
#endif
    // Done on every platform, and whether or not the alias exists.
    prepend_to_path(info.absolutePath());
}

bool ensure_ffdec(const common::LogFn &log) {
    const common::LogFn out = common::log_or_console(log);
    try {
        // Only InjectError means "not found"; any other exception propagates out of ensure_ffdec.
        AppCodeInstaller::find_ffdec();
        return true;
    } catch (const common::InjectError &) {
        // Not installed anywhere the injector looks: the prerequisites folder is next.
    }
    const QString dest = QDir(_prereqs_dir()).filePath(QStringLiteral("ffdec"));
    const QString name = _ffdec_launcher_name();
    if (const auto launcher = _find_file(dest, name)) {
        _setup_ffdec_launcher(*launcher);
        return true;
    }

    out(text(FFDEC_MISSING));
    try {
        QString why;
        // `why` is filled with the reason when no digest comes back.
        const auto digest = AppUpdater::_ffdec_archive_digest(why);
        if (!digest)
            throw common::AppError(
                QStringLiteral("no se pudo obtener la suma SHA-256 del archivo (%1)").arg(why));
        _download_and_extract(AppUpdater::_ffdec_archive_url(), dest, out, *digest);
    } catch (const std::exception &e) {
        out(text(FFDEC_FAILED).arg(common::error_text(e)));
        return false;
    }

    const auto launcher = _find_file(dest, name);
    if (!launcher) {
        out(text(FFDEC_NO_LAUNCHER).arg(name));
        return false;
    }
    _setup_ffdec_launcher(*launcher);
    out(text(FFDEC_READY).arg(*launcher));
    return true;
}

void ensure_prerequisites(const common::LogFn &log) {
    const common::LogFn out = common::log_or_console(log);
    // Each step on its own: Java failing must not keep FFDec from being provisioned.
    const auto guarded = [&out](bool (*step)(const common::LogFn &), const char *failed) {
        try {
            step(out);
        } catch (const std::exception &e) {
            out(text(failed).arg(common::error_text(e)));
        } catch (const common::Stop &stop) {
            out(text(failed).arg(stop.message()));
        }
    };
    guarded(ensure_java, JAVA_CHECK_FAILED);
    guarded(ensure_ffdec, FFDEC_CHECK_FAILED);
}

} // namespace AppLauncher

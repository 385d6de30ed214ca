#pragma once

#include "common/errors.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QUrl>

#include <optional>

// The Java runtime and the FFDec archive with which the game's main file is decompiled.
namespace AppUpdater {

inline constexpr char FFDEC_VERSION_TAG[] = "version25.0.0";
inline constexpr char FFDEC_ZIP_NAME[] = "ffdec_25.0.0.zip";
inline constexpr char BRAWLHALLA_AIR_SWF_NAME[] = "BrawlhallaAir.swf";

// The Java program found by the last check_java(); nothing before the first check.
std::optional<QString> JAVA_BIN();
// The FFDec archive: resolved at first use and again by every ensure_ffdec().
QString FFDEC_JAR();
// <program folder>/ffdec
QString FFDEC_DIR();

// The Java search; nothing when no Java program is found (the miss is logged).
std::optional<QString> _find_java();

// Finds Java, puts its folder first on PATH when it is not there yet, or stops with 1.
QString check_java();

// The first existing FFDec archive of the known places, else <FFDEC_DIR>/ffdec.jar.
QString _resolve_ffdec_jar();

// Makes sure FFDEC_JAR names an existing file, downloading and verifying FFDec once when
// it is missing. Stops with 1 when FFDec cannot be had.
void ensure_ffdec();

// The environment given to Java: in a packaged run the library search paths go back to
// what they were before the package changed them.
QProcessEnvironment _clean_env();

// BrawlhallaAir.swf of the game folder found, else the usual Steam location.
QString _default_swf_path();

// "frozen=... SCRIPT_DIR=... FFDEC_JAR=... java=... LOGFILE=..."
QString diagnostic_line();

// Forgets JAVA_BIN and FFDEC_JAR (tests).
void _reset_toolchain();

// GET `url` into memory, following redirects, giving up after 120 s without progress and
// past `max_bytes`. Throws common::AppError with the reason.
QByteArray _http_get(const QUrl &url, qint64 max_bytes);

// Unpacks every entry of the ZIP archive into `dest`, replacing files of the same name;
// entries that would land outside `dest` (by name or as a link) are skipped. Throws
// common::AppError for an archive that is not a valid ZIP file.
void _unpack_zip(const QString &zip_path, const QString &dest);

// The same for a ZIP or a tar archive, plain or compressed with gzip, bzip2 or xz, told
// apart by content. Throws UnknownArchiveFormat when the file is none of them.
void _unpack_archive(const QString &archive_path, const QString &dest);

class UnknownArchiveFormat : public common::AppError {
public:
    explicit UnknownArchiveFormat(const QString &path)
        : common::AppError(QStringLiteral("%1: formato de archivo desconocido").arg(path)) {}
};

// The FFDec release archive's download address.
QString _ffdec_archive_url();

// The SHA-256 (lower-case hex) the FFDec archive must have: the pinned one, else the one
// the release record publishes for the asset. Nothing when neither can be had; `why` then
// says why.
std::optional<QByteArray> _ffdec_archive_digest(QString &why);

// Lower-case hex SHA-256 of `bytes`.
QByteArray _sha256_hex(const QByteArray &bytes);

} // namespace AppUpdater

#pragma once

#include "common/log.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>

// Java and FFDec: found where they already are, else downloaded once into the
// prerequisites folder. Nothing here ever stops the program; the features that need a
// missing program report it when they are used.
namespace AppLauncher {

// `<data root>/prerequisites` in a packaged run, `<program folder>/prerequisites` in an
// unpacked one; created.
QString _prereqs_dir();

// Packaged run only, before anything else: makes the Java runtime delivered in
// `<program folder>/jre` usable (execute bits, JAVA_HOME, PATH). Does nothing when the
// package carries none.
void _java_runtime_hook();

// ensure_java, then ensure_ffdec whatever the first gave; never fails.
void ensure_prerequisites(const common::LogFn &log = {});

// True when the program can be run afterwards.
bool ensure_java(const common::LogFn &log = {});
bool ensure_ffdec(const common::LogFn &log = {});

// Makes the launcher runnable, gives it the alias `ffdec` beside it (not on Windows) and
// puts its folder first on PATH.
void _setup_ffdec_launcher(const QString &launcher);

// Downloads one archive, checks it has the SHA-256 `expected_sha256` (lower-case hex) and
// unpacks it into `dest_dir`. Throws common::AppError with the reason on any problem;
// nothing is unpacked from an archive that does not match.
void _download_and_extract(const QString &url, const QString &dest_dir, const common::LogFn &log,
                           const QByteArray &expected_sha256);

// The Java runtime download API's names for this system and `machine` (the machine type
// as the system reports it): {"windows"|"mac"|"linux", "aarch64"|"x64"}.
std::pair<QString, QString> _adoptium_os_arch(const QString &machine);

// The release record of the latest Java 17 runtime for this system.
QString _java_assets_url();

// The archive address and its published SHA-256 from a release record of the download
// API (a JSON list whose entries hold binary.package.link and .checksum). Throws
// common::AppError when the record names no archive with a digest.
std::pair<QString, QByteArray> _java_package_from_record(const QByteArray &record);

// The first `bin` folder of a top-down walk of `root` that holds the Java program: that
// program's path.
std::optional<QString> _find_java_bin(const QString &root);

// The first file named `name` of a top-down walk of `root`.
std::optional<QString> _find_file(const QString &root, const QString &name);

// "ffdec.bat" on Windows, "ffdec.sh" elsewhere.
QString _ffdec_launcher_name();

} // namespace AppLauncher

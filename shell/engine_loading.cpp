/*
 * Loads the engine's identifier definitions and keeps the data root in step with the running
 * build. A packaged run first wipes folders left by another build when the SHA-256 fingerprint of
 * the delivered files changes. It then loads a persisted copy under the data root's engine folder,
 * copying one from the program folder when none loads. An unpacked run loads straight from the
 * program folder.
 */
#include "engine_loading.h"

#include "messages.h"

#include "common/errors.h"
#include "common/file_io.h"
#include "common/log.h"
#include "common/paths.h"
#include "scheme_engine/definitions.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace AppLauncher {

namespace {

// Marker in the data root holding the fingerprint of the build that last ran.
const QString kFingerprintFile = QStringLiteral("build_fingerprint.txt");

QString cannot_load(const QString &path) {
    return QStringLiteral("No se pudieron leer las definiciones de %1").arg(path);
}

QString load_unpacked() {
    const QDir program(common::program_dir());
    // Prefers the first definitions file, the full engine. The fallback to the last one is not
    // checked for existence, so a missing file shows up as a load failure naming that path.
    QString chosen = program.filePath(DEFINITIONS_FILES().first());
    if (!QFileInfo::exists(chosen))
        chosen = program.filePath(DEFINITIONS_FILES().last());
    if (!AppPublic::load_definitions(chosen))
        throw common::AppError(cannot_load(chosen));
    return chosen;
}

QString load_packaged() {
    // Must run before any persisted copy is read: a new build wipes the engine folder, so the loop
    // finds nothing and recopies from the package.
    _reset_stale_cache_if_new_build();
    const QDir engine_dir(common::data_subdir(QStringLiteral("engine")));

    // Tried in DEFINITIONS_FILES order, so a loadable full engine wins over the public one.
    for (const QString &name : DEFINITIONS_FILES()) {
        const QString persisted = engine_dir.filePath(name);
        if (!QFileInfo::exists(persisted))
            continue;
        if (AppPublic::load_definitions(persisted))
            return persisted;
        // A damaged copy would fail every start: drop it and fall back.
        common::console_log(cannot_load(persisted));
        QFile::remove(persisted);
    }

    const QDir program(common::program_dir());
    // Reached only when no persisted copy loaded. The first packaged file present is copied in and
    // must load, since nothing else remains.
    for (const QString &name : DEFINITIONS_FILES()) {
        const QString packaged = program.filePath(name);
        if (!QFileInfo::exists(packaged))
            continue;
        const QString persisted = engine_dir.filePath(name);
        common::copy_file_atomic(packaged, persisted);
        if (!AppPublic::load_definitions(persisted))
            throw common::AppError(cannot_load(persisted));
        return persisted;
    }
    throw common::AppError(QString::fromUtf8(msg::NOT_PACKAGED));
}

} // namespace

const QStringList &FINGERPRINT_FILES() {
    static const QStringList files{
        QStringLiteral("AppAllInOne"), QStringLiteral("AppPublic"),
        QStringLiteral("index.html"),  QStringLiteral("app.js"),
        QStringLiteral("styles.css"),  QStringLiteral("codemirror.bundle.js"),
    };
    return files;
}

const QStringList &DEFINITIONS_FILES() {
    static const QStringList files{QStringLiteral("AppAllInOne"), QStringLiteral("AppPublic")};
    return files;
}

QString compute_build_fingerprint() {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const QDir program(common::program_dir());
    for (const QString &name : FINGERPRINT_FILES()) {
        QFile file(program.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            hash.addData(&file);
    }
    return QString::fromLatin1(hash.result().toHex());
}

void _reset_stale_cache_if_new_build() {
    // Any failure, including hashing or removal, is swallowed so start-up goes on with whatever
    // data is there.
    try {
        const QString fingerprint = compute_build_fingerprint();
        const QDir root(common::get_data_dir());
        const QString marker = root.filePath(kFingerprintFile);
        const auto previous = common::read_file(marker);
        // A missing or unreadable marker counts as a new build. Trimming lets a trailing newline
        // still match.
        if (previous && QString::fromUtf8(*previous).trimmed() == fingerprint)
            return;
        for (const char *stale : {"engine", "webview_data", "updates"})
            QDir(root.filePath(QString::fromLatin1(stale))).removeRecursively();
        try {
            common::write_file_atomic(marker, fingerprint.toUtf8());
        } catch (const common::FileError &) {
            // Not fatal: the folders are simply wiped again at the next start.
        }
    } catch (...) {
    }
}

QString _load_allinone_module() {
    return common::is_packaged_run() ? load_packaged() : load_unpacked();
}

} // namespace AppLauncher

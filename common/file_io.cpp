/*
 * Provides whole-file reads and crash-safe writes, copies, renames and removals, each reporting
 * failure as FileError with a message naming the path.
 */
#include "file_io.h"

#include "errors.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <filesystem>

namespace common {

namespace {

void make_parent(const QString &path)
{
    // absolutePath gives the file's parent even for a relative path, and mkpath also succeeds when
    // the folder already exists.
    const QString parent = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(parent))
        throw FileError(QStringLiteral("No se pudo crear la carpeta %1").arg(parent));
}

} // namespace

void write_file_atomic(const QString &path, const QByteArray &bytes)
{
    make_parent(path);
    // QSaveFile writes to a temporary file, and only commit() puts it in place at path; an
    // uncommitted save is discarded when file goes out of scope.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw FileError(
            QStringLiteral("No se pudo escribir %1: %2").arg(path, file.errorString()));
    // A short write and a failed commit are reported alike, and any old file at path is left
    // untouched.
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw FileError(
            QStringLiteral("No se pudo escribir %1: %2").arg(path, file.errorString()));
}

std::optional<QByteArray> read_file(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

void copy_file_atomic(const QString &from, const QString &to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        throw FileError(
            QStringLiteral("No se pudo leer %1: %2").arg(from, source.errorString()));
    make_parent(to);

    // The temporary sits beside the target, so the final rename stays on one file system.
    QTemporaryFile temp(QFileInfo(to).absoluteFilePath() + QStringLiteral(".XXXXXX.tmp"));
    if (!temp.open())
        throw FileError(
            QStringLiteral("No se pudo escribir %1: %2").arg(to, temp.errorString()));
    // Copies in blocks of 1 MiB (1,048,576 bytes), so a large file is never held whole in memory.
    constexpr qint64 chunk = 1 << 20;
    while (!source.atEnd()) {
        const QByteArray block = source.read(chunk);
        if (block.isEmpty() && source.error() != QFile::NoError)
            throw FileError(
                QStringLiteral("No se pudo leer %1: %2").arg(from, source.errorString()));
        if (temp.write(block) != block.size())
            throw FileError(
                QStringLiteral("No se pudo escribir %1: %2").arg(to, temp.errorString()));
    }
    if (!temp.flush())
        throw FileError(
            QStringLiteral("No se pudo escribir %1: %2").arg(to, temp.errorString()));
    temp.setPermissions(source.permissions());
    temp.setFileTime(QFileInfo(from).lastModified(), QFileDevice::FileModificationTime);

    const QString temp_path = temp.fileName();
    // Auto-removal is turned off before close so that the finished temporary survives to be
    // renamed. If the rename fails, the temporary is removed here and the error is rethrown.
    temp.setAutoRemove(false);
    temp.close();
    try {
        rename_replace(temp_path, to);
    } catch (...) {
        QFile::remove(temp_path);
        throw;
    }
}

void rename_replace(const QString &from, const QString &to)
{
    std::error_code ec;
    // std::filesystem::rename replaces an existing regular file at the target. The error_code form
    // reports failure without throwing, so the failure can be wrapped as FileError.
    std::filesystem::rename(std::filesystem::path(from.toStdU16String()),
                            std::filesystem::path(to.toStdU16String()), ec);
    if (ec)
        throw FileError(QStringLiteral("No se pudo mover %1 a %2: %3")
                            .arg(from, to, QString::fromStdString(ec.message())));
}

void remove_file_if_exists(const QString &path)
{
    // QFileInfo::exists follows links, so the symlink test lets a dangling link still be removed.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return;
    QFile file(path);
    if (!file.remove())
        throw FileError(
            QStringLiteral("No se pudo borrar %1: %2").arg(path, file.errorString()));
}

} // namespace common

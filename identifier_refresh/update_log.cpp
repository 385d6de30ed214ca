/*
 * Writes timestamped diagnostic lines to the console and to update.log, and turns failures into
 * logged text or a logged stop. The log path is fixed once and shared behind a mutex. log is the
 * single writer: log_line forwards to it, log_exc builds a description of the exception being
 * handled, and fail logs before throwing common::Stop.
 */
#include "update_log.h"

#include "common/paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>

#include <cstdio>
#include <exception>
#include <typeinfo>

namespace AppUpdater {

namespace {

// Guards g_logfile only; the append to the file itself takes no lock.
QMutex g_path_mutex;
// Empty means not fixed yet; LOGFILE fills it and _reset_logfile empties it again.
QString g_logfile;

QString fix_logfile() {
    const QString root = common::_data_root();
    if (QDir().mkpath(root))
        return QDir(root).filePath(QStringLiteral("update.log"));
    return QDir(QDir::tempPath()).filePath(QStringLiteral("update.log"));
}

#ifdef Q_OS_WIN
// Lines on disk use the platform's break, e.g. "a\nb" is written as "a\r\nb\r\n" on Windows; the
// console always gets "\n".
constexpr char kLineBreak[] = "\r\n";
#else
constexpr char kLineBreak[] = "\n";
#endif

// Names the engine's error classes by hand; any other exception falls back to the
// implementation-defined typeid name.
QString kind_of(const std::exception &e) {
    if (dynamic_cast<const common::InjectError *>(&e))
        return QStringLiteral("InjectError");
    if (dynamic_cast<const common::UpdateError *>(&e))
        return QStringLiteral("UpdateError");
    if (dynamic_cast<const common::SyncError *>(&e))
        return QStringLiteral("SyncError");
    if (dynamic_cast<const common::FileError *>(&e))
        return QStringLiteral("FileError");
    return QString::fromLatin1(typeid(e).name());
}

} // namespace

QString LOGFILE() {
    QMutexLocker lock(&g_path_mutex);
    if (g_logfile.isEmpty())
        g_logfile = fix_logfile();
    return g_logfile;
}

void _reset_logfile() {
    QMutexLocker lock(&g_path_mutex);
    g_logfile.clear();
}

void log(const QString &msg) {
    const QString stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QString line = QStringLiteral("[%1] %2").arg(stamp, msg);
    // Folding CRLF first keeps a message with Windows breaks from turning into "\r\r\n" on disk
    // once "\n" is replaced below.
    line.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));

    const QByteArray console = line.toUtf8() + '\n';
    std::fwrite(console.constData(), 1, size_t(console.size()), stdout);
    std::fflush(stdout);

    QString on_disk = line;
    on_disk.replace(QLatin1Char('\n'), QString::fromLatin1(kLineBreak));
    QFile file(LOGFILE());
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(on_disk.toUtf8() + kLineBreak);
}

void log_line(const QString &msg) {
    log(msg);
}

void log_exc(const QString &prefix) {
    QString description = QStringLiteral("(sin detalle)");
    try {
        // Rethrowing the current exception lets the catch clauses below pick its type; outside a
        // catch block there is none, and "(sin detalle)" stays.
        if (const auto current = std::current_exception())
            std::rethrow_exception(current);
    } catch (const std::exception &e) {
        description = QStringLiteral("%1: %2").arg(kind_of(e), common::error_text(e));
    } catch (const common::Stop &stop) {
        description = QStringLiteral("Stop(%1): %2").arg(stop.status()).arg(stop.message());
    } catch (...) {
        description = QStringLiteral("error desconocido");
    }
    log(prefix + QStringLiteral(":\n") + description);
}

void fail(const QString &msg, int code) {
    log(QStringLiteral("ERROR: ") + msg);
    throw common::Stop(code, msg);
}

} // namespace AppUpdater

/*
 * Works out the program's folders: the per-user data root under the platform's usual
 * application-data place, its subfolders, the program folder and the distributable's folder. Data
 * folders are created again on every request. The program folder comes from the override set by
 * set_program_dir when there is one, else from the running executable. The override sits behind a
 * mutex, so threads may read it while another thread sets it.
 */
#include "paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

namespace common {

namespace {

QMutex g_mutex;
QString g_program_dir_override;

QString env(const char *name)
{
    return qEnvironmentVariable(name);
}

// Without a Qt application object, Linux falls back to resolving /proc/self/exe, and anything else
// falls back to the current working directory.
QString running_executable_dir()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
#ifdef Q_OS_LINUX
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    const QString target = self.canonicalFilePath();
    if (!target.isEmpty())
        return QFileInfo(target).absolutePath();
#endif
    return QDir::currentPath();
}

} // namespace

QString home_dir()
{
#ifdef Q_OS_WIN
    const QString profile = env("USERPROFILE");
    if (!profile.isEmpty())
        return profile;
#endif
    const QString home = env("HOME");
    return home.isEmpty() ? QDir::homePath() : home;
}

QString _data_root()
{
    QString base;
#if defined(Q_OS_WIN)
    base = env("APPDATA");
    if (base.isEmpty())
        base = home_dir();
#elif defined(Q_OS_MACOS)
    base = home_dir() + QStringLiteral("/Library/Application Support");
#else
    base = env("XDG_DATA_HOME");
    if (base.isEmpty())
        base = home_dir() + QStringLiteral("/.local/share");
#endif
    // Example on Linux with XDG_DATA_HOME unset and HOME=/home/u:
    // /home/u/.local/share/RavoZovification.
    return QDir(base).filePath(QString::fromLatin1(APP_NAME));
}

QString get_data_dir()
{
    const QString root = _data_root();
    QDir().mkpath(root);
    return root;
}

QString data_subdir(const QString &name)
{
    const QString dir = QDir(get_data_dir()).filePath(name);
    QDir().mkpath(dir);
    return dir;
}

bool is_packaged_run()
{
    return !env("APPIMAGE").isEmpty() && !env("APPDIR").isEmpty();
}

QString program_dir()
{
    {
        QMutexLocker lock(&g_mutex);
        if (!g_program_dir_override.isEmpty())
            return g_program_dir_override;
    }
    return running_executable_dir();
}

void set_program_dir(const QString &dir)
{
    QMutexLocker lock(&g_mutex);
    // An empty dir clears the override; any other dir is made absolute against the current folder
    // at the time of the call.
    g_program_dir_override = dir.isEmpty() ? QString() : QDir(dir).absolutePath();
}

QString executable_dir()
{
    // In a packaged run this is the folder holding the APPIMAGE file, not the folder it unpacked
    // into.
    if (is_packaged_run())
        return QFileInfo(env("APPIMAGE")).absolutePath();
    return program_dir();
}

} // namespace common

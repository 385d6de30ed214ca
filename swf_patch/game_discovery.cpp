/*
 * Searches for the game folder in a fixed order, and the first hit wins. The order is the saved
 * setting, the default store folders, the folders under the Steam library paths read from
 * libraryfolders.vdf, and then known subfolders of each drive. Drives are the drive letters on
 * Windows and the mount folders elsewhere. find_brawlhalla_swf starts from that folder and also
 * requires the menu file inside it. The mount root is the one piece of shared state; a mutex
 * guards it, the tests set it, and every drive search reads it.
 */
#include "swf_patch/app_config.h"

#include "common/file_io.h"
#include "common/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>

#include <exception>

namespace AppConfig {

namespace {

QMutex g_mount_mutex;
// Empty means the real root "/".
QString g_mount_root;

QString join(const QString &base, const QString &relative) {
    return QDir::cleanPath(base + QLatin1Char('/') + relative);
}

bool exists(const QString &path) {
    return QFileInfo::exists(path);
}

QString mount_root() {
    QMutexLocker lock(&g_mount_mutex);
    return g_mount_root.isEmpty() ? QStringLiteral("/") : g_mount_root;
}

QStringList library_files() {
#ifdef Q_OS_WIN
    return {QStringLiteral("C:\\Program Files (x86)\\Steam\\steamapps\\libraryfolders.vdf"),
            QStringLiteral("C:\\Program Files\\Steam\\steamapps\\libraryfolders.vdf")};
#else
    QStringList files;
    // Outside Windows, one libraryfolders.vdf is read under each Steam root found, in the order of
    // _steam_roots.
    for (const QString &root : _steam_roots())
        files << join(root, QStringLiteral("steamapps/libraryfolders.vdf"));
    return files;
#endif
}

QStringList candidate_dirs_before_libraries() {
#ifdef Q_OS_WIN
    return {QStringLiteral("C:\\Program Files (x86)\\Steam\\steamapps\\common\\Brawlhalla"),
            QStringLiteral("C:\\Program Files\\Steam\\steamapps\\common\\Brawlhalla"),
            QStringLiteral("C:\\Program Files\\Epic Games\\Brawlhalla"),
            QStringLiteral("C:\\Program Files (x86)\\Epic Games\\Brawlhalla")};
#else
    QStringList dirs;
    for (const QString &root : _steam_roots())
        dirs << join(root, QStringLiteral("steamapps/common/Brawlhalla"));
    return dirs;
#endif
}

} // namespace

QStringList _steam_roots() {
    const QString home = common::home_dir();
    QStringList roots;
    QSet<QString> seen;
    for (const char *relative : {".local/share/Steam", ".steam/steam", ".steam/root",
                                 ".var/app/com.valvesoftware.Steam/.local/share/Steam",
                                 "snap/steam/common/.local/share/Steam"}) {
        const QString root = join(home, QLatin1String(relative));
        if (!exists(root))
            continue;
        // The canonical path resolves links. If ~/.steam/steam links to ~/.local/share/Steam, both
        // resolve alike and only the first name is kept. A path that cannot be resolved falls back
        // to its raw name.
        QString resolved = QFileInfo(root).canonicalFilePath();
        if (resolved.isEmpty())
            resolved = root;
        if (seen.contains(resolved))
            continue;
        seen.insert(resolved);
        roots << root;
    }
    return roots;
}

QStringList _library_paths_in(const QString &vdf_text) {
    // Captures the quoted value after "path" and halves doubled backslashes. For example, the file
    // text "D:\\Lib" gives D:\Lib. Each match is added in file order, duplicates included.
    static const QRegularExpression path_entry(QStringLiteral("\"path\"\\s*\"([^\"]+)\""));
    QStringList paths;
    auto it = path_entry.globalMatch(vdf_text);
    while (it.hasNext())
        paths << it.next().captured(1).replace(QLatin1String("\\\\"), QLatin1String("\\"));
    return paths;
}

QStringList _steam_library_paths() {
    QStringList paths;
    for (const QString &file : library_files()) {
        // A missing or unreadable file is skipped, and the search goes on with the next one.
        const auto bytes = common::read_file(file);
        if (!bytes)
            continue;
        // Steam writes UTF-8; a damaged byte is dropped rather than stopping the search.
        QString text = QString::fromUtf8(*bytes);
        text.remove(QChar::ReplacementCharacter);
        paths << _library_paths_in(text);
    }
    return paths;
}

QStringList _mounted_drives() {
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = QFileInfo(QDir::cleanPath(common::home_dir())).fileName();
    const QString root = mount_root();
    QStringList drives;
    // The parents are scanned in this order, and each one's folders are added sorted by name. A
    // parent that does not exist adds nothing.
    for (const QString &parent :
         {join(root, QStringLiteral("run/media/") + user),
          join(root, QStringLiteral("media/") + user), join(root, QStringLiteral("var/mnt")),
          join(root, QStringLiteral("mnt"))}) {
        // Without QDir::Hidden, names that begin with a dot are left out; links to folders count.
        const QFileInfoList entries =
            QDir(parent).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo &entry : entries)
            drives << entry.filePath();
    }
    return drives;
}

void _set_mount_root(const QString &root) {
    QMutexLocker lock(&g_mount_mutex);
    g_mount_root = root;
}

std::optional<QString> find_brawlhalla_dir() {
    // The saved setting can throw while the settings folder is being created, and that is
    // swallowed so the search goes on.
    try {
        if (auto saved = get_saved_brawlhalla_path())
            return saved;
    } catch (const std::exception &) {
        // A settings folder that cannot even be created must not stop the search.
    }

    for (const QString &dir : candidate_dirs_before_libraries())
        if (exists(dir))
            return dir;

    for (const QString &library : _steam_library_paths()) {
        const QString dir = join(library, QStringLiteral("steamapps/common/Brawlhalla"));
        if (exists(dir))
            return QDir::toNativeSeparators(dir);
    }

#ifdef Q_OS_WIN
    // Drives are tried A to Z, with the three known subfolders on each, and letters with no drive
    // are skipped.
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const QString drive = QStringLiteral("%1:\\").arg(QLatin1Char(letter));
        if (!QFileInfo::exists(drive))
            continue;
        for (const char *sub : {"SteamLibrary\\steamapps\\common\\Brawlhalla",
                                "Steam\\steamapps\\common\\Brawlhalla", "Epic Games\\Brawlhalla"}) {
            const QString dir = drive + QLatin1String(sub);
            if (exists(dir))
                return dir;
        }
    }
#else
    // Each drive is tried with four subfolders in turn, the first existing one winning, before the
    // next drive is tried.
    for (const QString &drive : _mounted_drives()) {
        for (const char *sub :
             {"SteamLibrary/steamapps/common/Brawlhalla", "steamapps/common/Brawlhalla",
              "Steam/steamapps/common/Brawlhalla", "Games/Brawlhalla"}) {
            const QString dir = join(drive, QLatin1String(sub));
            if (exists(dir))
                return dir;
        }
    }
#endif
    return std::nullopt;
}

std::optional<QString> find_brawlhalla_swf() {
    const auto dir = find_brawlhalla_dir();
    if (!dir)
        return std::nullopt;
    const QString swf = QDir(*dir).filePath(QLatin1String(SWF_NAME));
    // isFile, so a folder bearing the menu file's name does not count.
    if (!QFileInfo(swf).isFile())
        return std::nullopt;
    return QDir::toNativeSeparators(swf);
}

} // namespace AppConfig

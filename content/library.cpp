/*
 * Manages the page's library on disk: pre-rendered images in one folder per sprite type under the
 * pre-render root, and sprite-type XML files in a flat folder. Every incoming name is cleaned
 * through the shared forbidden-character pattern before it becomes a path, and every folder
 * listing goes through sorted_entries, so results come back in the same code-point order on any
 * platform. Pre-render saves never overwrite: they search for a free name. Sprite-type saves
 * replace a file of the same name atomically. The two seeding functions copy bundled files only
 * where no entry of that name exists yet.
 */
#include "library.h"

#include "common/errors.h"
#include "common/file_io.h"
#include "common/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>

namespace AppLibrary {

namespace {

// Matches runs of the characters Windows forbids in names, both path separators included. Folder
// keys replace each run with one "_" and file names drop it. Built once and shared.
const QRegularExpression &forbidden_runs() {
    static const QRegularExpression re(QStringLiteral(R"([\\/:*?"<>|]+)"));
    return re;
}

// Null or invalid counts as empty. Anything else goes through toString, so a number 3 becomes "3".
QString text_of(const QVariant &value) {
    return value.isNull() || !value.isValid() ? QString() : value.toString();
}

// Example: "img. ." loses characters from the end until "img" remains. An all-dots name becomes
// empty, and callers then fall back to a default.
QString strip_trailing_dots_and_spaces(QString text) {
    while (!text.isEmpty() && (text.endsWith(QLatin1Char('.')) || text.endsWith(QLatin1Char(' '))))
        text.chop(1);
    return text;
}

// Entry names of a folder (hidden ones included), in code-point order; nothing when the
// folder cannot be listed.
std::optional<QStringList> sorted_entries(const QString &dir) {
    QDir folder(dir);
    if (!folder.exists() || !folder.isReadable())
        return std::nullopt;
    QStringList names = folder.entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    // entryList is asked for no order, so sorting here makes listings independent of the file
    // system: "B.png" comes before "a.png".
    std::sort(names.begin(), names.end(), _codepoint_less);
    return names;
}

// A name is taken when anything sits there, a dangling link included, so a save never
// writes through a link into another folder.
bool entry_exists(const QString &path) {
    const QFileInfo info(path);
    // exists() follows the link and is false for a dangling one; isSymLink() still reports it.
    return info.exists() || info.isSymLink();
}

QString library_dir(const char *name) {
    return common::data_subdir(QString::fromLatin1(name));
}

// Copies each regular file of `from` that passes `wanted` into `to` unless `to` already
// has an entry of that name. Copy errors skip the file.
template <typename Wanted>
void copy_missing_files(const QString &from, const QString &to, Wanted wanted) {
    const auto names = sorted_entries(from);
    if (!names)
        return;
    for (const QString &name : *names) {
        const QString source = QDir(from).filePath(name);
        if (!QFileInfo(source).isFile() || !wanted(name))
            continue;
        const QString target = QDir(to).filePath(name);
        // An existing entry is never replaced, so a file the user changed or a link placed there
        // stays as it is.
        if (entry_exists(target))
            continue;
        try {
            common::copy_file_atomic(source, target);
        } catch (const std::exception &) {
            // A file that cannot be copied now is tried again at the next start.
        }
    }
}

} // namespace

QString get_sprite_types_dir() {
    return library_dir("SpriteTypes");
}

QString get_prerenders_dir() {
    return library_dir("PreRenders");
}

bool _codepoint_less(const QString &a, const QString &b) {
    // Comparing UCS-4 values orders characters outside the Basic Multilingual Plane by their real
    // code point, not by UTF-16 surrogate units.
    const QList<uint> left = a.toUcs4();
    const QList<uint> right = b.toUcs4();
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

std::pair<QString, QString> _split_extension(const QString &file_name) {
    // Examples: "a.b.png" gives ("a.b", ".png"). ".png" has dot 0 and gives no extension. "..png"
    // has only dots before its last dot and falls through to no extension. "x." gives ("x", ".").
    const qsizetype dot = file_name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return {file_name, QString()};
    for (qsizetype i = 0; i < dot; ++i) {
        if (file_name.at(i) != QLatin1Char('.'))
            return {file_name.left(dot), file_name.mid(dot)};
    }
    return {file_name, QString()};
}

QString _prerender_mime(const QString &file_name) {
    // Lower-cased first, so "IMG.PNG" counts as a PNG.
    const QString extension = _split_extension(file_name).second.toLower();
    if (extension == QLatin1String(".svg"))
        return QStringLiteral("image/svg+xml");
    if (extension == QLatin1String(".png"))
        return QStringLiteral("image/png");
    if (extension == QLatin1String(".jpg") || extension == QLatin1String(".jpeg"))
        return QStringLiteral("image/jpeg");
    return {};
}

QString _type_folder_name(const QString &key) {
    QString name = key.isEmpty() ? QString::fromLatin1(DEFAULT_SPRITE_TYPE) : key;
    // Trimmed before replacing, so " a/b " becomes "a_b". Whitespace only, ".", or ".." fall back
    // to the default key, which keeps the folder inside the pre-render root.
    name = name.trimmed().replace(forbidden_runs(), QStringLiteral("_"));
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QString::fromLatin1(DEFAULT_SPRITE_TYPE);
    return name;
}

QString _prerenders_type_dir(const QVariant &key) {
    const QString dir = QDir(get_prerenders_dir()).filePath(_type_folder_name(text_of(key)));
    // Created eagerly, so even a delete call makes the folder for its key.
    QDir().mkpath(dir);
    return dir;
}

QString _prerender_file_name(const QString &name) {
    QString clean = name.isEmpty() ? QStringLiteral("sprite") : name;
    // Forbidden runs are removed, not replaced: "a/b.png" becomes "ab.png", and "..." ends up
    // empty and so becomes "sprite".
    clean = strip_trailing_dots_and_spaces(clean.trimmed().remove(forbidden_runs()));
    return clean.isEmpty() ? QStringLiteral("sprite") : clean;
}

QString _sprite_type_file_name(const QString &name) {
    // "foo" becomes "foo.xml" and "x.XML" stays as it is. An empty result becomes
    // "SpriteType.xml".
    QString clean = strip_trailing_dots_and_spaces(name.trimmed().remove(forbidden_runs()));
    if (clean.isEmpty())
        clean = QStringLiteral("SpriteType");
    if (!clean.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
        clean += QLatin1String(".xml");
    return clean;
}

QVariantList list_prerenders(const QVariant &sprite_type) {
    QVariantList records;
    const QString root = get_prerenders_dir();
    QStringList keys;
    // A given key selects only its own folder. Otherwise every entry of the root is tried as a
    // key, and plain files there are skipped by the isDir check.
    if (const QString key = text_of(sprite_type); !key.isEmpty()) {
        keys << key;
    } else {
        const auto names = sorted_entries(root);
        if (!names)
            return records;
        keys = *names;
    }
    for (const QString &key : keys) {
        const QString dir = QDir(root).filePath(_type_folder_name(key));
        if (!QFileInfo(dir).isDir())
            continue;
        const auto names = sorted_entries(dir);
        if (!names)
            continue;
        for (const QString &name : *names) {
            const QString mime = _prerender_mime(name);
            const QString path = QDir(dir).filePath(name);
            // Files without an image extension, and unreadable files, are skipped silently, which
            // is why listing never fails.
            if (mime.isEmpty() || !QFileInfo(path).isFile())
                continue;
            const auto bytes = common::read_file(path);
            if (!bytes)
                continue;
            records.append(QVariantMap{
                {QStringLiteral("filename"), name},
                {QStringLiteral("spriteType"), key},
                {QStringLiteral("dataUrl"), QStringLiteral("data:%1;base64,%2")
                                                .arg(mime, QString::fromLatin1(bytes->toBase64()))},
            });
        }
    }
    return records;
}

QVariantMap save_prerender(const QVariant &data_url, const QVariant &filename,
                           const QVariant &sprite_type) {
    static const QRegularExpression form(QStringLiteral("^data:([^;]+);base64,(.*)$"),
                                         QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = form.match(text_of(data_url));
    if (!match.hasMatch())
        throw common::AppError(QStringLiteral("data_url invalida"));

    // Like a lenient base64 decoder: whatever is not of the alphabet (line breaks, blanks)
    // is skipped, but the rest must form whole four-character groups.
    QByteArray encoded;
    // Characters outside the base64 alphabet are dropped rather than rejected, including the
    // URL-safe "-" and "_".
    for (const QChar c : match.capturedView(2)) {
        const char16_t u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
            u == '+' || u == '/' || u == '=')
            encoded += char(u);
    }
    const auto decoded =
        QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    // The length check rejects input the decoder alone might accept. "QUJ" has 3 characters, 3 % 4
    // != 0, so it fails even though it could decode.
    if (encoded.size() % 4 != 0 || !decoded)
        throw common::AppError(QStringLiteral("base64 invalido: relleno incorrecto"));

    const QString clean = _prerender_file_name(text_of(filename));
    const QString dir = _prerenders_type_dir(sprite_type);
    const auto [stem, extension] = _split_extension(clean);
    QString candidate = clean;
    // Example: if "img.png" is taken, the loop tries "img (1).png", then "img (2).png", until a
    // name is free.
    for (int i = 1;; ++i) {
        const QString path = QDir(dir).filePath(candidate);
        if (!entry_exists(path)) {
            QFile file(path);
            // NewOnly: a name another save took a moment ago moves on to the next one.
            if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
                if (file.write(decoded.decoded) != decoded.decoded.size() || !file.flush())
                    throw common::FileError(file.errorString());
                break;
            }
            // If the open failed but the name is still free, the failure was not a name clash;
            // throwing here keeps the loop from spinning forever.
            if (!entry_exists(path))
                throw common::FileError(file.errorString());
        }
        candidate = QStringLiteral("%1 (%2)%3").arg(stem).arg(i).arg(extension);
    }
    return QVariantMap{
        {QStringLiteral("filename"), candidate},
        {QStringLiteral("spriteType"), sprite_type.isValid() ? sprite_type : QVariant()},
    };
}

bool delete_prerender(const QVariant &sprite_type, const QVariant &filename) {
    try {
        const QString dir = _prerenders_type_dir(sprite_type);
        QString name = text_of(filename);
#ifdef Q_OS_WIN
        // On Windows a backslash is also a separator, so "a\b.png" is cut down to "b.png" below.
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
#endif
        // Only the last component counts: a name can never reach outside the type folder.
        name = name.section(QLatin1Char('/'), -1);
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
            return false;
        const QString path = QDir(dir).filePath(name);
        const QFileInfo info(path);
        // Only regular files are removed, never folders.
        if (!info.isFile())
            return false;
        return QFile::remove(path);
    } catch (...) {
        return false;
    }
}

QVariantList list_custom_sprite_types() {
    QVariantList entries;
    const QString dir = get_sprite_types_dir();
    const auto names = sorted_entries(dir);
    if (!names)
        return entries;
    for (const QString &name : *names) {
        if (!name.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
            continue;
        QVariantMap entry{
            {QStringLiteral("filename"), name},
            {QStringLiteral("name"), _split_extension(name).first},
        };
        QFile file(QDir(dir).filePath(name));
        // A folder named like "x.xml" is still listed, but with an error instead of XML.
        if (QFileInfo(file.fileName()).isDir()) {
            entry.insert(QStringLiteral("error"),
                         QStringLiteral("Es una carpeta: %1").arg(file.fileName()));
        } else if (!file.open(QIODevice::ReadOnly)) {
            entry.insert(QStringLiteral("error"), file.errorString());
        } else {
            QString text = QString::fromUtf8(file.readAll());
            // CRLF is handled before lone CR, so "\r\n" becomes one "\n", not two. The page always
            // sees LF line ends.
            text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
            text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
            entry.insert(QStringLiteral("xml"), text);
        }
        entries.append(entry);
    }
    return entries;
}

QVariantMap save_sprite_type_xml(const QVariant &xml_text, const QVariant &name) {
    const QString file_name = _sprite_type_file_name(text_of(name));
    const QString path = QDir(get_sprite_types_dir()).filePath(file_name);
    QString text = text_of(xml_text);
#ifdef Q_OS_WIN
    // The reverse of the listing's normalisation: on Windows the file gets CRLF line ends.
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
#endif
    // Written whole and renamed into place: a listing running at the same time sees the
    // old definition or the new one, never half of it.
    common::write_file_atomic(path, text.toUtf8());
    return QVariantMap{
        {QStringLiteral("filename"), file_name},
        {QStringLiteral("path"), path},
    };
}

QString open_sprite_types_folder() {
    const QString dir = get_sprite_types_dir();
#if defined(Q_OS_WIN)
    QProcess::startDetached(QStringLiteral("explorer.exe"), {QDir::toNativeSeparators(dir)});
#elif defined(Q_OS_MACOS)
    // On macOS this waits for "open" to return. The other platforms start the file manager
    // detached. The folder is returned either way.
    QProcess::execute(QStringLiteral("open"), {dir});
#else
    QProcess::startDetached(QStringLiteral("xdg-open"), {dir});
#endif
    return dir;
}

void _seed_bundled_prerenders() {
    try {
        // Seed folders are never front-end files, so the web update never answers for
        // them: they always come from the program folder.
        const QString source = QDir(common::program_dir()).filePath(QStringLiteral("PreRenders"));
        if (!QFileInfo(source).isDir())
            return;
        const QString library = get_prerenders_dir();
        const auto types = sorted_entries(source);
        if (!types)
            return;
        for (const QString &type : *types) {
            const QString from = QDir(source).filePath(type);
            // Only subfolders count as type folders. Loose files at the top of the bundle are
            // ignored.
            if (!QFileInfo(from).isDir())
                continue;
            const QString to = QDir(library).filePath(type);
            // A type folder that cannot be created is skipped; the others are still seeded.
            if (!QDir().mkpath(to))
                continue;
            copy_missing_files(from, to, [](const QString &) { return true; });
        }
    } catch (...) {
    }
}

void _seed_bundled_sprite_types() {
    try {
        const QString source = QDir(common::program_dir()).filePath(QStringLiteral("SpriteTypes"));
        if (!QFileInfo(source).isDir())
            return;
        // The sprite-type bundle is flat: only its .xml files are copied, any case of the
        // extension accepted.
        copy_missing_files(source, get_sprite_types_dir(), [](const QString &name) {
            return name.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive);
        });
    } catch (...) {
    }
}

} // namespace AppLibrary

/*
 * Tests the local content library under a temporary home. It covers how keys and file names are
 * cleaned, and how prerender images are listed, saved from data URLs and deleted. It also covers
 * how sprite type XML files are saved and listed, how bundled files are seeded from the program
 * folder, and that opening the sprite types folder works without a file manager. Tests write files
 * directly and compare the maps and lists each call returns.
 */
#include "content/library.h"

#include "common/errors.h"
#include "common/paths.h"
#include "test_env.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// Builds a base64 data URL in the form save_prerender accepts and list_prerenders reports.
QString data_url(const QString &mime, const QByteArray &bytes) {
    return QStringLiteral("data:%1;base64,%2").arg(mime, QString::fromLatin1(bytes.toBase64()));
}

// Collects one key from each record, in list order and as text, so order and content are compared
// at once.
QStringList field(const QVariantList &records, const char *key) {
    QStringList values;
    for (const QVariant &record : records)
        values << record.toMap().value(QString::fromLatin1(key)).toString();
    return values;
}

// Members initialise in declaration order, so the folder paths are resolved after TempHome and
// point into the temporary home.
class LibraryTest : public ::testing::Test {
protected:
    TempHome home;
    QString prerenders = AppLibrary::get_prerenders_dir();
    QString sprite_types = AppLibrary::get_sprite_types_dir();
};

TEST(LibraryNames, CleaningRules) {
    // Type keys that are empty, blank, . or .. fall back to color; forbidden characters and
    // separators become _, a run of them gives a single _, and blanks are trimmed, so " a<>b "
    // becomes a_b.
    const std::vector<std::pair<QString, QString>> type_folders = {
        {"", "color"}, {"  ", "color"}, {"..", "color"},   {".", "color"},
        {"*", "_"},    {"a/b", "a_b"},  {" a<>b ", "a_b"}, {"Hero", "Hero"},
    };
    for (const auto &[key, folder] : type_folders)
        EXPECT_EQ(AppLibrary::_type_folder_name(key), folder) << key.toStdString();

    // Prerender names drop forbidden characters instead of replacing them, lose trailing dots and
    // blanks, and become sprite when nothing is left; ../up.png keeps its dots as ..up.png, so no
    // separator remains.
    const std::vector<std::pair<QString, QString>> prerender_names = {
        {" ..:/ ", "sprite"},           {"", "sprite"},
        {"my:file?.png", "myfile.png"}, {"a.png. ", "a.png"},
        {"../up.png", "..up.png"},
    };
    for (const auto &[name, clean] : prerender_names)
        EXPECT_EQ(AppLibrary::_prerender_file_name(name), clean) << name.toStdString();

    // Sprite type names keep an existing .xml extension in any case, otherwise gain .xml, and fall
    // back to SpriteType.xml when nothing usable is left.
    const std::vector<std::pair<QString, QString>> sprite_type_names = {
        {"Hero.XML", "Hero.XML"}, {"Hero", "Hero.xml"}, {"...", "SpriteType.xml"},
        {"", "SpriteType.xml"},   {"a/b", "ab.xml"},
    };
    for (const auto &[name, file] : sprite_type_names)
        EXPECT_EQ(AppLibrary::_sprite_type_file_name(name), file) << name.toStdString();

    // The extension starts at the last dot, except that a name whose only dots are leading ones
    // has no extension, as with .png and ..png.
    const std::vector<std::tuple<QString, QString, QString>> splits = {
        {"a.png", "a", ".png"}, {".png", ".png", ""},   {"noext", "noext", ""},
        {"a.b.c", "a.b", ".c"}, {"..png", "..png", ""},
    };
    for (const auto &[name, stem, extension] : splits)
        EXPECT_EQ(AppLibrary::_split_extension(name), std::make_pair(stem, extension));
}

TEST_F(LibraryTest, ListsTypeFoldersAndImagesInCodePointOrder) {
    write_all(prerenders + "/b/one.svg", "<svg/>");
    write_all(prerenders + "/A/x.PNG", "png");
    write_all(prerenders + "/A/.png", "hidden");
    write_all(prerenders + "/A/y.gif", "gif");
    write_all(prerenders + "/A/z.jpeg", "jpeg");
    write_all(prerenders + "/A/a.png.part", "partial");
    QDir().mkpath(prerenders + "/A/dir.png");
    write_all(prerenders + "/stray.png", "top level");

    // Only x.PNG, z.jpeg and one.svg are listed; the dotfile .png, the .gif, the .part download,
    // the folder named dir.png and stray.png outside any type folder are skipped. Folders sort by
    // code point, so A comes before b.
    const QVariantList all = AppLibrary::list_prerenders();
    EXPECT_EQ(field(all, "filename"), (QStringList{"x.PNG", "z.jpeg", "one.svg"}));
    EXPECT_EQ(field(all, "spriteType"), (QStringList{"A", "A", "b"}));
    // The MIME type follows the extension, with svg reported as image/svg+xml.
    EXPECT_EQ(field(all, "dataUrl"),
              (QStringList{data_url("image/png", "png"), data_url("image/jpeg", "jpeg"),
                           data_url("image/svg+xml", "<svg/>")}));

    // One key: the key is reported as given, the folder found by its cleaned name.
    write_all(prerenders + "/a_b/p.png", "p");
    const QVariantList one = AppLibrary::list_prerenders(QStringLiteral("a/b"));
    EXPECT_EQ(field(one, "spriteType"), QStringList{"a/b"});
    EXPECT_TRUE(AppLibrary::list_prerenders(QStringLiteral("missing")).isEmpty());
    // Listing an unknown key returns nothing and does not create its folder.
    EXPECT_FALSE(QFileInfo::exists(prerenders + "/missing"));
}

TEST_F(LibraryTest, SavesUnderFreeNames) {
    const QString url = data_url("image/png", "\x89PNG");
    QStringList names;
    for (int i = 0; i < 3; ++i)
        names << AppLibrary::save_prerender(url, QStringLiteral("a.png"), QStringLiteral("hero"))
                     .value("filename")
                     .toString();
    for (int i = 0; i < 2; ++i)
        names << AppLibrary::save_prerender(url, QStringLiteral("noext"), QStringLiteral("hero"))
                     .value("filename")
                     .toString();
    // A taken name gets " (n)" before its extension, counting from 1; a name without an extension
    // gets the suffix at the end.
    EXPECT_EQ(names, (QStringList{"a.png", "a (1).png", "a (2).png", "noext", "noext (1)"}));
    EXPECT_EQ(read_all(prerenders + "/hero/a (2).png"), "\x89PNG");

    // Line breaks inside the base64 are skipped; no key means the default folder and null.
    const QVariantMap saved =
        AppLibrary::save_prerender(QStringLiteral("data:image/png;base64,aGVs\r\nbG8="), {}, {});
    EXPECT_EQ(saved.value("filename"), "sprite");
    // Without a key the file goes to color, and the returned spriteType is null rather than the
    // folder name.
    EXPECT_TRUE(saved.value("spriteType").isNull());
    EXPECT_EQ(read_all(prerenders + "/color/sprite"), "hello");
}

TEST_F(LibraryTest, RefusesMalformedDataUrlsBeforeCreatingAnything) {
    const std::vector<std::pair<QString, QString>> cases = {
        {"data:image/png;charset=utf-8;base64,aGVsbG8=", "data_url invalida"},
        {"image/png;base64,aGVsbG8=", "data_url invalida"},
        {"", "data_url invalida"},
        {"data:image/png;base64,aGVsbG8", ""}, // incomplete group: a decoding error
    };
    // Only data:<mime>;base64,<data> is accepted: an extra parameter, a missing data: prefix or an
    // empty string give "data_url invalida", while bad base64 raises some other AppError.
    for (const auto &[url, message] : cases) {
        try {
            AppLibrary::save_prerender(url, QStringLiteral("x.png"), QStringLiteral("fresh"));
            ADD_FAILURE() << "saved " << url.toStdString();
        } catch (const common::AppError &e) {
            if (!message.isEmpty())
                EXPECT_EQ(e.message(), message);
            else
                EXPECT_NE(e.message(), "data_url invalida");
        }
    }
    // No case created the fresh type folder, so both checks happen before any folder is made.
    EXPECT_FALSE(QFileInfo::exists(prerenders + "/fresh"));
}

TEST_F(LibraryTest, DeleteStaysInsideTheTypeFolder) {
    write_all(home.data_root() + "/installed_schemes.json", "{}");
    write_all(prerenders + "/color/a.png", "a");
    write_all(prerenders + "/installed_schemes.json", "{}");
    QDir().mkpath(prerenders + "/color/sub");

    // Names with .., a subfolder or no name at all return false and delete nothing, neither in the
    // data root nor in the prerenders folder.
    EXPECT_FALSE(AppLibrary::delete_prerender({}, QStringLiteral("../installed_schemes.json")));
    EXPECT_FALSE(AppLibrary::delete_prerender({}, QStringLiteral("../../installed_schemes.json")));
    EXPECT_FALSE(AppLibrary::delete_prerender({}, QStringLiteral("sub")));
    EXPECT_FALSE(AppLibrary::delete_prerender({}, QStringLiteral("..")));
    EXPECT_FALSE(AppLibrary::delete_prerender({}, {}));
    EXPECT_TRUE(QFileInfo::exists(home.data_root() + "/installed_schemes.json"));
    EXPECT_TRUE(QFileInfo::exists(prerenders + "/installed_schemes.json"));

    // x/../a.png resolves to a.png inside color and is removed; deleting it again returns false
    // because it is gone.
    EXPECT_TRUE(
        AppLibrary::delete_prerender(QStringLiteral("color"), QStringLiteral("x/../a.png")));
    EXPECT_FALSE(QFileInfo::exists(prerenders + "/color/a.png"));
    EXPECT_FALSE(AppLibrary::delete_prerender(QStringLiteral("color"), QStringLiteral("a.png")));
}

TEST_F(LibraryTest, SpriteTypesAreSavedReplacedAndListed) {
    // The returned map gives the file name as saved and its full path.
    EXPECT_EQ(AppLibrary::save_sprite_type_xml(QStringLiteral("<a/>"), QStringLiteral("Hero.XML")),
              (QVariantMap{{"filename", "Hero.XML"}, {"path", sprite_types + "/Hero.XML"}}));
    AppLibrary::save_sprite_type_xml(QStringLiteral("<first/>"), QStringLiteral("Hero"));
    AppLibrary::save_sprite_type_xml(QStringLiteral("<second \u00e9/>"), QStringLiteral("Hero"));
    // Saving the same name again replaces the file, which is written as UTF-8.
    EXPECT_EQ(read_all(sprite_types + "/Hero.xml"), QStringLiteral("<second \u00e9/>").toUtf8());
    AppLibrary::save_sprite_type_xml(QStringLiteral("<dots/>"), QStringLiteral("..."));
    EXPECT_TRUE(QFileInfo::exists(sprite_types + "/SpriteType.xml"));

    // Invalid bytes and CRLF and CR line endings, to check how the listing decodes them.
    write_all(sprite_types + "/bad.xml", "<a>\xff\xfe</a>\r\nnext\rlast");
    write_all(sprite_types + "/notes.txt", "ignored");
    QDir().mkpath(sprite_types + "/dir.xml");

    // Only .xml entries are listed, in any case and including folders, in code point order; name
    // is the file name without its extension.
    const QVariantList entries = AppLibrary::list_custom_sprite_types();
    EXPECT_EQ(field(entries, "filename"),
              (QStringList{"Hero.XML", "Hero.xml", "SpriteType.xml", "bad.xml", "dir.xml"}));
    EXPECT_EQ(field(entries, "name"), (QStringList{"Hero", "Hero", "SpriteType", "bad", "dir"}));
    const QVariantMap bad = entries.at(3).toMap();
    // Each invalid byte reads as U+FFFD, and every line ending becomes \n.
    EXPECT_EQ(bad.value("xml").toString(), QStringLiteral("<a>\ufffd\ufffd</a>\nnext\nlast"));
    const QVariantMap dir = entries.at(4).toMap();
    EXPECT_FALSE(dir.contains("xml"));
    // An entry that cannot be read carries an error instead of xml.
    EXPECT_FALSE(dir.value("error").toString().isEmpty());
}

TEST_F(LibraryTest, SeedingAddsMissingFilesAndNeverReplaces) {
    QTemporaryDir program;
    // The program folder becomes a temporary directory holding the bundled files.
    common::set_program_dir(program.path());
    write_all(program.filePath("PreRenders/color/a.png"), "bundled a");
    write_all(program.filePath("PreRenders/color/b.png"), "bundled b");
    write_all(program.filePath("PreRenders/color/nested/c.png"), "nested");
    write_all(program.filePath("PreRenders/stray.png"), "stray");
    write_all(program.filePath("SpriteTypes/Hero.xml"), "<bundled/>");
    write_all(program.filePath("SpriteTypes/Mage.XML"), "<mage/>");
    write_all(program.filePath("SpriteTypes/readme.txt"), "no");
    const QDateTime old_time = QDateTime::fromSecsSinceEpoch(1600000000);
    // An old modification time on one bundled file, to check that seeding keeps it.
    QFile b(program.filePath("PreRenders/color/b.png"));
    b.open(QIODevice::ReadWrite);
    b.setFileTime(old_time, QFileDevice::FileModificationTime);
    b.close();

    write_all(prerenders + "/color/a.png", "user changed");
    write_all(sprite_types + "/Hero.xml", "<user/>");

    // Seeding copies only files directly inside a type folder, and sprite type files ending in
    // .xml in any case; files already in the library are left as the user has them.
    AppLibrary::_seed_bundled_prerenders();
    AppLibrary::_seed_bundled_sprite_types();

    EXPECT_EQ(read_all(prerenders + "/color/a.png"), "user changed");
    EXPECT_EQ(read_all(prerenders + "/color/b.png"), "bundled b");
    EXPECT_EQ(QFileInfo(prerenders + "/color/b.png").lastModified(), old_time);
    // Neither nested/ nor stray.png outside a type folder nor readme.txt is copied.
    EXPECT_FALSE(QFileInfo::exists(prerenders + "/color/nested"));
    EXPECT_FALSE(QFileInfo::exists(prerenders + "/stray.png"));
    EXPECT_EQ(read_all(sprite_types + "/Hero.xml"), "<user/>");
    EXPECT_EQ(read_all(sprite_types + "/Mage.XML"), "<mage/>");
    EXPECT_FALSE(QFileInfo::exists(sprite_types + "/readme.txt"));

    // A file the user deleted comes back while the program still carries it.
    QFile::remove(prerenders + "/color/b.png");
    AppLibrary::_seed_bundled_prerenders();
    EXPECT_TRUE(QFileInfo::exists(prerenders + "/color/b.png"));
}

TEST_F(LibraryTest, OpeningTheFolderReturnsItsPathEvenWithoutAFileManager) {
    QTemporaryDir empty_path;
    // An empty PATH leaves no file manager that could be launched.
    ScopedEnv path("PATH", empty_path.path());
    // The folder is removed first, which shows that opening it recreates it.
    QDir(sprite_types).removeRecursively();
    EXPECT_EQ(AppLibrary::open_sprite_types_folder(), sprite_types);
    EXPECT_TRUE(QFileInfo(sprite_types).isDir());
}

} // namespace

/*
 * Tests how AppConfig finds the game folder. A saved folder wins, then the common game folder
 * under a root from _steam_roots, then folders listed in libraryfolders.vdf files, then folders on
 * mounted drives. DiscoveryTest redirects mount points into the test home with _set_mount_root and
 * builds aliased roots with symbolic links. Each helper (_steam_roots, _library_paths_in,
 * _steam_library_paths, _mounted_drives) is also checked on its own.
 */
#include "swf_patch/app_config.h"

#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace AppConfig;
using testing_support::ScopedEnv;
using testing_support::TempHome;
using testing_support::write_all;

namespace {

class DiscoveryTest : public testing::Test {
protected:
    // Mount points such as media and mnt are looked up under home/fs during the test; TearDown
    // sets the mount root back to empty.
    void SetUp() override { _set_mount_root(home.path("fs")); }
    void TearDown() override { _set_mount_root({}); }

    QString game_at(const QString &relative, bool with_menu = true) {
        const QString dir = home.path(relative);
        QDir().mkpath(dir);
        if (with_menu)
            write_all(dir + "/UI_MainMenu.swf", "swf");
        return dir;
    }
    void link(const QString &target, const QString &relative) {
        QDir().mkpath(QFileInfo(home.path(relative)).absolutePath());
        // Symbolic links let two root names lead to one folder, which _steam_roots must list only
        // once.
        ASSERT_TRUE(QFile::link(target, home.path(relative)));
    }

    TempHome home;
};

} // namespace

TEST_F(DiscoveryTest, FirstHitWinsInOrder) {
    EXPECT_EQ(find_brawlhalla_dir(), std::nullopt);

    // Later places first, so each step shows it beats the ones after it.
    const QString user = QFileInfo(home.home()).fileName();
    const QString mounted = game_at("fs/media/" + user + "/Disk/Games/Brawlhalla");
    ScopedEnv no_user("USER", "");
    EXPECT_EQ(find_brawlhalla_dir(), mounted);

    const QString library = home.path("Libraries/Steam Lib");
    const QString in_library = game_at("Libraries/Steam Lib/steamapps/common/Brawlhalla");
    // A minimal libraryfolders.vdf under .steam/root with one path entry naming the library.
    write_all(home.path(".steam/root/steamapps/libraryfolders.vdf"),
              "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + library.toUtf8() +
                  "\"\n\t}\n}\n");
    EXPECT_EQ(find_brawlhalla_dir(), in_library);

    // The game folder directly under a root beats the one in a listed library.
    const QString in_root = game_at(".steam/root/steamapps/common/Brawlhalla");
    EXPECT_EQ(find_brawlhalla_dir(), in_root);

    const QString chosen = game_at("Elsewhere/Brawlhalla");
    // A saved folder beats every searched place.
    set_brawlhalla_path(chosen);
    EXPECT_EQ(find_brawlhalla_dir(), chosen);
    EXPECT_EQ(find_brawlhalla_swf(), chosen + "/UI_MainMenu.swf");

    // A saved folder that went away is ignored but stays saved.
    QDir(chosen).removeRecursively();
    EXPECT_EQ(find_brawlhalla_dir(), in_root);
    // get_saved_brawlhalla_path checks that the folder still exists, so it reads as absent while
    // config.json keeps the entry.
    EXPECT_EQ(get_saved_brawlhalla_path(), std::nullopt);
    EXPECT_TRUE(testing_support::read_all(home.data_root() + "/config.json").contains("Elsewhere"));
}

TEST_F(DiscoveryTest, SteamRootsAreListedOnceUnderTheirFirstName) {
    QDir().mkpath(home.path(".local/share/Steam"));
    link(home.path(".local/share/Steam"), ".steam/steam");
    QDir().mkpath(home.path("real/Steam"));
    link(home.path("real/Steam"), ".steam/root");
    link(home.path("real/Steam"), "snap/steam/common/.local/share/Steam");
    const QStringList expected = {home.path(".local/share/Steam"), home.path(".steam/root")};
    // Worked case: .steam/steam links to .local/share/Steam, so it repeats the first root.
    // .steam/root and the snap path both lead to real/Steam, and only the first name reached,
    // .steam/root, is listed.
    EXPECT_EQ(_steam_roots(), expected);
}

TEST(SteamLibraries, PathEntriesOfLibraryFolders) {
    struct Case {
        QString vdf;
        QStringList paths;
    } cases[] = {
        {"\"path\"\t\t\"D:\\\\SteamLibrary\"", {"D:\\SteamLibrary"}},
        {"\"1\" { \"path\" \"/mnt/a\" \"label\" \"\" }\n\"2\" {\"path\"\"/mnt/b c\"}",
         {"/mnt/a", "/mnt/b c"}},
        {"\"PATH\" \"/no\" \"path\" \"\" path \"/no\"", {}},
        {"\x01\x02 garbage {{{ \"path", {}},
    };
    // Only a lowercase quoted "path" key followed by a non-empty quoted value counts, and a
    // doubled backslash becomes one. An uppercase key, an empty value, an unquoted key and a
    // truncated file give nothing.
    for (const Case &c : cases)
        EXPECT_EQ(_library_paths_in(c.vdf), c.paths) << c.vdf.toStdString();
}

TEST_F(DiscoveryTest, LibraryFilesAreReadInRootOrderDroppingBadBytes) {
    QDir().mkpath(home.path(".steam/steam"));
    // The same entry twice in one file is kept twice; no deduplication happens here.
    write_all(home.path(".local/share/Steam/steamapps/libraryfolders.vdf"),
              "\"path\" \"/lib/one\"\n\"path\" \"/lib/one\"");
    // Bytes that are not valid text are dropped rather than failing the read, so the value comes
    // back as /lib/two.
    write_all(home.path(".steam/steam/steamapps/libraryfolders.vdf"),
              "\xff\xfe\"path\" \"/lib/t\xffwo\"");
    // The .local/share/Steam file is read before the .steam/steam one, matching root order.
    const QStringList expected = {"/lib/one", "/lib/one", "/lib/two"};
    EXPECT_EQ(_steam_library_paths(), expected);
}

TEST_F(DiscoveryTest, MountedDrivesUseUserOrHomeNameAndSkipHiddenAndFiles) {
    ScopedEnv user("USER", "ana");
    QDir().mkpath(home.path("fs/run/media/ana/USB"));
    QDir().mkpath(home.path("fs/run/media/ana/.hidden"));
    write_all(home.path("fs/run/media/ana/file"), "");
    QDir().mkpath(home.path("fs/media/ana/Disk"));
    QDir().mkpath(home.path("fs/var/mnt/Data"));
    QDir().mkpath(home.path("fs/mnt/b"));
    QDir().mkpath(home.path("fs/mnt/a"));
    QDir().mkpath(home.path("fs/media/other/Nope"));
    // The expected order is run/media/<user>, media/<user>, var/mnt, then mnt with its entries
    // sorted by name. Hidden entries, plain files and another user's folder are skipped.
    const QStringList expected = {home.path("fs/run/media/ana/USB"), home.path("fs/media/ana/Disk"),
                                  home.path("fs/var/mnt/Data"), home.path("fs/mnt/a"),
                                  home.path("fs/mnt/b")};
    EXPECT_EQ(_mounted_drives(), expected);

    // Without USER, the home folder's name selects the user folder under media, and that drive
    // comes first.
    qunsetenv("USER");
    const QString name = QFileInfo(home.home()).fileName();
    QDir().mkpath(home.path("fs/media/" + name + "/Mine"));
    EXPECT_EQ(_mounted_drives().first(), home.path("fs/media/" + name + "/Mine"));
}

TEST_F(DiscoveryTest, DriveSubPathsInOrderAndSwfMustBeInTheFirstFolderFound) {
    ScopedEnv user("USER", "ana");
    game_at("fs/mnt/d/Games/Brawlhalla");
    const QString first = game_at("fs/mnt/d/Steam/steamapps/common/Brawlhalla", false);
    write_all(first + "/BrawlhallaAir.swf", "main");
    // The steamapps location on a drive is checked before Games, so the folder without a menu file
    // is chosen.
    EXPECT_EQ(find_brawlhalla_dir(), first);
    EXPECT_EQ(find_brawlhalla_swf(), std::nullopt); // not looked for in the next folder
}

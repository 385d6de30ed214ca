/*
 * Tests the scheme stores and related helpers. Scheme names are turned into file names, and the
 * installed-schemes JSON is written in an exact layout and read back as empty when unreadable. The
 * lists shown to the page are checked for order and visibility. Per-folder locking must treat
 * different spellings of one folder as one lock and allow the same thread to lock it again.
 */
#include "engine_fixtures.h"

#include "scheme_engine/engine.h"

#include <QFile>

#include <atomic>
#include <chrono>
#include <thread>

using namespace AppPublic;
using common::ordered_json;
using engine_testing::EngineTest;
using testing_support::read_all;
using testing_support::write_all;

TEST(Stores, SafeFilename) {
    const std::vector<std::pair<QString, QString>> cases = {
        {"My:Scheme", "MyScheme"}, {"A/B", "AB"},
        {"  Spaced  ", "Spaced"},  {"a\\b*c?d\"e<f>g|h", "abcdefgh"},
        {"::**", "ColourScheme"},  {" / \t ", "ColourScheme"},
        {"", "ColourScheme"},      {"Café ñandú", "Café ñandú"},
        {"x : y", "x  y"},
    };
    for (const auto &[name, expected] : cases)
        EXPECT_EQ(_safe_filename(name), expected) << name.toStdString();
}

TEST_F(EngineTest, OneSchemeStoreLayout) {
    ordered_json store = ordered_json::object();
    std::vector<quint32> colours(35, 0);
    colours[1] = 16711680;
    store["Café"] = {{"colors", colours}, {"pushbyte", 33}};
    // The parent folder "sub" does not exist yet, so saving must create it.
    save_installed_schemes(file("sub/installed_schemes.json"), store);

    const QByteArray bytes = read_all(file("sub/installed_schemes.json"));
    const QList<QByteArray> lines = bytes.split('\n');
    ASSERT_EQ(lines.size(), 42);
    EXPECT_EQ(lines[0], "{");
    EXPECT_EQ(lines[1], "  \"Caf\xc3\xa9\": {"); // non-ASCII written as itself
    EXPECT_EQ(lines[2], "    \"colors\": [");
    EXPECT_EQ(lines[3], "      0,");
    EXPECT_EQ(lines[4], "      16711680,");
    EXPECT_EQ(lines[37], "      0");
    EXPECT_EQ(lines[38], "    ],");
    EXPECT_EQ(lines[39], "    \"pushbyte\": 33");
    EXPECT_EQ(lines[40], "  }");
    EXPECT_EQ(lines[41], "}"); // no final line break

    save_installed_schemes(file("sub/installed_schemes.json"), ordered_json::object());
    // An empty store is written as "{}" on a single line.
    EXPECT_EQ(read_all(file("sub/installed_schemes.json")), "{}");
}

TEST_F(EngineTest, UnreadableStoresReadAsEmpty) {
    // Broken JSON, an array root, an empty file and bytes that are not valid UTF-8 all load as an
    // empty store, as does a missing file.
    for (const QByteArray &content : {QByteArray("{not json"), QByteArray("[1, 2]"), QByteArray(""),
                                      QByteArray("\xff\xfe{}")}) {
        write_all(file("installed_schemes.json"), content);
        EXPECT_TRUE(load_installed_schemes(file("installed_schemes.json")).empty());
    }
    EXPECT_TRUE(load_installed_schemes(file("missing.json")).empty());
}

TEST_F(EngineTest, ListsOfInstalledSchemes) {
    write_all(file("installed_schemes.json"), R"({
  "late": {"colors": [], "pushbyte": 51},
  "none": {"colors": []},
  "early": {"colors": [], "pushbyte": 33},
  "odd": {"colors": [], "pushbyte": 70},
  "also-early": {"colors": [], "pushbyte": 33}
})");
    const QVariantList list = list_installed_schemes(base());
    // All five entries are listed, including one without a pushbyte and one outside the named
    // range.
    ASSERT_EQ(list.size(), 5);
    const auto row = [&](int i) { return list[i].toMap(); };
    // Sorted by pushbyte, 33, 33, 51, 70, with the entry that has none placed last. Ties keep file
    // order, so early comes before also-early.
    EXPECT_EQ(row(0)["name"], "early");
    EXPECT_EQ(row(0)["old_name"], "Synthwave");
    EXPECT_EQ(row(1)["name"], "also-early");
    EXPECT_EQ(row(2)["name"], "late");
    EXPECT_EQ(row(2)["pushbyte"].toInt(), 51);
    EXPECT_EQ(row(3)["name"], "odd");
    // 70 has no old name, so the field is null rather than the fixed "out of range" text.
    EXPECT_TRUE(row(3)["old_name"].isNull());
    EXPECT_EQ(row(4)["name"], "none");
    EXPECT_TRUE(row(4)["pushbyte"].isNull());

    write_all(file("installed_team_schemes.json"), R"({
  "TeamBlue1": {"colors": [], "scheme_name": "Blue one"},
  "TeamRed2": {"colors": [], "scheme_name": "Red two"},
  "TeamRed3": {},
  "TeamGreen1": {"colors": [], "scheme_name": "not a slot"}
})");
    EXPECT_TRUE(list_installed_team_schemes(base()).isEmpty()); // hidden while locked
    write_all(file("dev_mode.flag"), "1");
    const QVariantList team = list_installed_team_schemes(base());
    // Only TeamRed2 and TeamBlue1 appear: TeamRed3 has no fields and TeamGreen1's key is not a
    // slot. TeamRed2 comes first, the reverse of file order.
    ASSERT_EQ(team.size(), 2);
    EXPECT_EQ(
        team[0].toMap(),
        (QVariantMap{{"slot", "TeamRed2"}, {"label", "TeamRed 2"}, {"scheme_name", "Red two"}}));
    EXPECT_EQ(team[1].toMap()["slot"], "TeamBlue1");
}

TEST_F(EngineTest, OneLockPerFolderWhateverItsSpelling) {
    // Two spellings of one folder, the first taken before the folder exists, must share
    // one lock: the other thread may only get it once this one lets go.
    std::atomic<bool> entered = false;
    // The lock is taken while "profile" does not yet exist. Creating the folder afterwards must
    // not split the lock.
    auto held = lock_base_dir(file("profile"));
    QDir().mkpath(file("profile/x"));
    std::thread other([&] {
        auto lock = lock_base_dir(file("profile/x/../"));
        entered = true;
    });
    // 200 ms gives the other thread time to reach the lock. If entered is still false, it is
    // blocked.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(entered);
    // Releasing the lock lets the other thread finish, so join returns with entered set.
    held.unlock();
    other.join();
    EXPECT_TRUE(entered);

    // Recursive: an operation may call another on the same folder.
    auto outer = lock_base_dir(base());
    auto inner = lock_base_dir(base() + "/.");
    // The same thread locks the same folder twice and still owns the second lock, so nested
    // operations do not deadlock.
    EXPECT_TRUE(inner.owns_lock());
}

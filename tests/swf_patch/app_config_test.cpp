#include "swf_patch/app_config.h"

#include "common/errors.h"
#include "test_env.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace AppConfig;
using testing_support::read_all;
using testing_support::TempHome;
using testing_support::write_all;

namespace {

QString config_path(const TempHome &home) {
    return home.data_root() + "/config.json";
}

} // namespace

TEST(ConfigStore, WritesTwoSpaceAsciiEscapedAndKeepsKeyOrder) {
    TempHome home;
    // The existing keys include an array and non-ASCII keys and values, to show that unrelated
    // entries survive a rewrite unchanged apart from formatting.
    write_all(config_path(home), "{\"zeta\": [1, true], \"brawlhalla_dir\": \"old\", \"\xc3\xb1\": "
                                 "\"\xc3\xbc\xf0\x9f\x8e\xae\"}");
    // The box name is stored trimmed, so the surrounding blanks and the tab are dropped.
    set_box_name("  caja \t");
    set_brawlhalla_path("C:\\Juegos\\Brawlhallá");
    EXPECT_EQ(read_all(config_path(home)),
              "{\n"
              "  \"zeta\": [\n"
              "    1,\n"
              "    true\n"
              "  ],\n"
              "  \"brawlhalla_dir\": \"C:\\\\Juegos\\\\Brawlhall\\u00e1\",\n"
              "  \"\\u00f1\": \"\\u00fc\\ud83c\\udfae\",\n"
              "  \"distrobox\": \"caja\"\n"
              "}");
    EXPECT_EQ(get_box_name(), "caja");

    // Clearing removes both keys entirely; the two remaining keys keep their order.
    clear_box_name();
    clear_brawlhalla_path();
    EXPECT_EQ(
        read_all(config_path(home)),
        "{\n  \"zeta\": [\n    1,\n    true\n  ],\n  \"\\u00f1\": \"\\u00fc\\ud83c\\udfae\"\n}");
}

TEST(ConfigStore, UnreadableOrNonObjectFilesReadAsEmpty) {
    // The cases are a JSON array, a JSON string, truncated JSON, binary bytes and an empty file.
    for (const QByteArray &content :
         {QByteArray("[]"), QByteArray("\"texto\""), QByteArray("{\"a\": "),
          QByteArray("\xff\xfe garbage"), QByteArray()}) {
        TempHome home;
        // The folder must exist for the saved path to read back, as the ValuesThatReadAsNothing
        // cases show.
        QDir().mkpath(home.path("game"));
        write_all(config_path(home), content);
        EXPECT_EQ(get_saved_brawlhalla_path(), std::nullopt);
        EXPECT_EQ(get_box_name(), std::nullopt);
        EXPECT_EQ(read_all(config_path(home)), content); // reading never rewrites
        // Writing over an unreadable file starts from an empty object, so the new key is the only
        // one.
        set_brawlhalla_path(home.path("game"));
        EXPECT_EQ(read_all(config_path(home)),
                  "{\n  \"brawlhalla_dir\": \"" + home.path("game").toUtf8() + "\"\n}");
        EXPECT_EQ(get_saved_brawlhalla_path(), home.path("game"));
    }
}

TEST(ConfigStore, ValuesThatReadAsNothing) {
    TempHome home;
    struct Case {
        QByteArray config;
        bool has_dir;
        bool has_box;
    } cases[] = {
        {"{\"brawlhalla_dir\": \"\", \"distrobox\": \"   \"}", false, false},
        {"{\"brawlhalla_dir\": 5, \"distrobox\": null}", false, false},
        {"{\"brawlhalla_dir\": \"GAME\", \"distrobox\": \" box \"}", true, true},
        {"{\"brawlhalla_dir\": \"GAME/UI_MainMenu.swf\"}", false, false}, // a file, not a folder
        {"{\"brawlhalla_dir\": \"GAME/deleted\"}", false, false},
    };
    // Only the menu file exists in game. The fourth case points brawlhalla_dir at that file to
    // show that a file is not accepted as the folder.
    write_all(home.path("game/UI_MainMenu.swf"), "swf");
    for (const Case &c : cases) {
        QByteArray text = c.config;
        text.replace("GAME", home.path("game").toUtf8());
        write_all(config_path(home), text);
        EXPECT_EQ(get_saved_brawlhalla_path().has_value(), c.has_dir) << text.constData();
        EXPECT_EQ(get_box_name().has_value(), c.has_box) << text.constData();
        if (c.has_box) {
            // Only a blank-only name reads as absent. A name with text in it comes back with its
            // blanks, because trimming happens on write.
            EXPECT_EQ(*get_box_name(), " box "); // read back as stored
        }
    }
}

TEST(ConfigStore, ClearingAnAbsentKeyWritesNothing) {
    TempHome home;
    // With no file present, clearing must not create one, although the config folder exists
    // afterwards.
    clear_brawlhalla_path();
    clear_box_name();
    EXPECT_FALSE(QFileInfo::exists(config_path(home)));
    EXPECT_TRUE(QFileInfo(get_config_dir()).isDir());

    write_all(config_path(home), "{\"other\":1}");
    clear_brawlhalla_path();
    // The compact original formatting survives byte for byte, which shows that the file was not
    // rewritten.
    EXPECT_EQ(read_all(config_path(home)), "{\"other\":1}");

    // A blank-only name is stored as an empty string, which reformats the file, and it then reads
    // back as absent.
    set_box_name("   ");
    EXPECT_EQ(read_all(config_path(home)), "{\n  \"other\": 1,\n  \"distrobox\": \"\"\n}");
    EXPECT_EQ(get_box_name(), std::nullopt);
}

TEST(ConfigStore, WriteFailureReachesTheCaller) {
    TempHome home;
    // A folder at the file's path makes the write fail. Unlike a failed read, this failure must
    // reach the caller as common::FileError.
    QDir().mkpath(config_path(home)); // a folder where the file should be
    EXPECT_THROW(set_brawlhalla_path("/x"), common::FileError);
}

/*
 * Tests resetting the GameBanana build folder, both through ApiOperations::reset_all_schemes with
 * the "gamebanana" profile and through reset_gamebanana_build directly. A successful reset removes
 * the menu SWF, both installed-scheme lists and the exported pcode files. It keeps the SWF backup
 * and leaves the normal profile's files in the data root alone.
 */
#include "fake_swf.h"
#include "shell_fixture.h"
#include "test_env.h"

#include "scheme_engine/definitions.h"
#include "shell/api_operations.h"
#include "shell/gamebanana.h"
#include "shell/messages.h"
#include "shell/profiles.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using testing_support::read_all;
using testing_support::TempHome;
using testing_support::write_all;

namespace {

QString text(const char *utf8) {
    return QString::fromUtf8(utf8);
}

// Resolves a name inside the folder returned by get_gamebanana_dir.
QString in_build(const QString &name) {
    return QDir(AppLauncher::get_gamebanana_dir()).filePath(name);
}

} // namespace

TEST(GamebananaReset, RemovesTheBuildButKeepsItsBackup) {
    TempHome home;
    const QStringList doomed{"UI_MainMenu.swf", "installed_schemes.json",
                             "installed_team_schemes.json", "export/MultiColorSwap.pcode",
                             "export/TeamColorSwap.pcode"};
    for (const QString &name : doomed)
        write_all(in_build(name), "x");
    write_all(in_build("UI_MainMenu.swf.bak"), "backup");
    const QString game_config = home.data_root() + QStringLiteral("/installed_schemes.json");
    write_all(game_config, "{}");

    // The ffdec and SWF paths point nowhere, which shows a gamebanana-profile reset succeeds
    // without them.
    const auto reset = AppLauncher::ApiOperations().reset_all_schemes(
        QStringLiteral("/no/ffdec"), QStringLiteral("/no/swf"), QStringLiteral("gamebanana"));

    EXPECT_EQ(reset, QVariantMap({{"success", true},
                                  {"message", text(AppLauncher::msg::GAMEBANANA_RESET_DONE)}}));
    for (const QString &name : doomed)
        EXPECT_FALSE(QFileInfo::exists(in_build(name))) << name.toStdString();
    EXPECT_EQ(read_all(in_build("UI_MainMenu.swf.bak")), "backup");
    EXPECT_TRUE(QFileInfo::exists(game_config)); // the normal profile is not touched

    // Resetting nothing is the same success.
    EXPECT_EQ(AppLauncher::reset_gamebanana_build().to_variant(), reset);
}

TEST(GamebananaReset, StopsAtTheFirstFileThatCannotGo) {
    TempHome home;
    // A folder sits where installed_schemes.json should be, so that removal fails.
    // installed_team_schemes.json surviving shows that no later removals are attempted after a
    // failure.
    write_all(in_build("installed_schemes.json/blocker"), "a folder where a file should be");
    write_all(in_build("installed_team_schemes.json"), "{}");

    const common::OpResult reset = AppLauncher::reset_gamebanana_build();

    EXPECT_FALSE(reset.success);
    EXPECT_TRUE(
        reset.message.startsWith(QStringLiteral("Fallo el reseteo del build de GameBanana: ")))
        << reset.message.toStdString();
    EXPECT_TRUE(QFileInfo::exists(in_build("installed_team_schemes.json")));
}

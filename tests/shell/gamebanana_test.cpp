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
    write_all(in_build("installed_schemes.json/blocker"), "a folder where a file should be");
    write_all(in_build("installed_team_schemes.json"), "{}");

    const common::OpResult reset = AppLauncher::reset_gamebanana_build();

    EXPECT_FALSE(reset.success);
    EXPECT_TRUE(
        reset.message.startsWith(QStringLiteral("Fallo el reseteo del build de GameBanana: ")))
        << reset.message.toStdString();
    EXPECT_TRUE(QFileInfo::exists(in_build("installed_team_schemes.json")));
}

TEST(GamebananaRefresh, FailedIdentifierRefreshEndsAfterRereadingDefinitions) {
    TempHome home;
    const QString definitions = home.path(QStringLiteral("defs/AppPublic"));
    write_all(definitions, shell_testing::definitions_text("_-OLD"));
    ASSERT_TRUE(AppPublic::load_definitions(definitions));
    write_all(in_build("UI_MainMenu.swf"), "current copy");

    const auto failing = [&](const std::optional<QString> &, const QString &path,
                             const common::LogFn &) -> std::optional<common::OpResult> {
        write_all(path, shell_testing::definitions_text("_-HALF"));
        return common::OpResult::brief(false, QStringLiteral("Fallo actualizando identificadores"));
    };
    const common::OpResult result =
        AppLauncher::_update_color_values_gamebanana({}, {}, {}, failing);

    EXPECT_EQ(result.to_variant(),
              QVariantMap({{"success", false},
                           {"message", QStringLiteral("Fallo actualizando identificadores")}}));
    EXPECT_EQ(AppPublic::get_identifiers().cls, "_-HALF");
    EXPECT_EQ(read_all(in_build("UI_MainMenu.swf")), "current copy");
    EXPECT_TRUE(read_all(home.data_root() + QStringLiteral("/update.log"))
                    .contains(text(AppLauncher::msg::GAMEBANANA_REFRESH_HEADER).toUtf8()));
    AppPublic::load_definitions(QStringLiteral(RZ_BIN_DIR "/AppPublic"));
}

TEST(GamebananaRefresh, RebuildsTheCopyFromTheGamesBackupBeforeReinjecting) {
    TempHome home;
    ASSERT_TRUE(AppPublic::load_definitions(QStringLiteral(RZ_BIN_DIR "/AppPublic")));
    const QString menu = shell_testing::make_game(home, "game patched", "game original");
    write_all(in_build("UI_MainMenu.swf"), "old copy");
    write_all(in_build("UI_MainMenu.swf.bak"), "old copy backup");
    const auto succeeding = [](const std::optional<QString> &, const QString &,
                               const common::LogFn &) -> std::optional<common::OpResult> {
        return std::nullopt;
    };

    // No FFDec here: the re-injection reports its own failure, returned unchanged.
    const common::OpResult result = AppLauncher::_update_color_values_gamebanana(
        {}, home.path(QStringLiteral("no-ffdec/ffdec.sh")), menu, succeeding);

    EXPECT_FALSE(result.message.startsWith(text(AppLauncher::msg::GAMEBANANA_REFRESH_PREFIX)))
        << result.message.toStdString();
    EXPECT_EQ(read_all(in_build("UI_MainMenu.swf")), "game original");
    EXPECT_FALSE(QFileInfo::exists(in_build("UI_MainMenu.swf.bak")));
    EXPECT_EQ(read_all(menu), "game patched");
    const QByteArray log = read_all(home.data_root() + QStringLiteral("/update.log"));
    EXPECT_TRUE(log.contains(text(AppLauncher::msg::GAMEBANANA_REBUILD_HEADER).toUtf8()));
    EXPECT_TRUE(log.contains(text(AppLauncher::msg::GAMEBANANA_REINJECT_HEADER).toUtf8()));
}

TEST(GamebananaRefresh, ReinjectsTheSavedColoursIntoAFreshCopy) {
    TempHome home;
    ASSERT_TRUE(AppPublic::load_definitions(QStringLiteral(RZ_BIN_DIR "/AppPublic")));
    const QString menu = home.path(QStringLiteral("game/UI_MainMenu.swf"));
    ASSERT_TRUE(ffdec_double::menu_swf().save(menu));
    const QByteArray game_bytes = read_all(menu);
    const QString ffdec = ffdec_double::double_path();
    const AppLauncher::ApiOperations api;

    const QVariantMap installed = api.install_scheme(
        "<ColorSchemeType><Hair_Swap>123456</Hair_Swap></ColorSchemeType>",
        QStringLiteral("Guardado"), 35, true, ffdec, menu, QStringLiteral("gamebanana"));
    ASSERT_TRUE(installed.value("injected").toBool())
        << installed.value("message").toString().toStdString();
    const QString new_class = QStringLiteral("_-NEWCLS");
    const auto refresh = [&](const std::optional<QString> &, const QString &definitions,
                             const common::LogFn &) -> std::optional<common::OpResult> {
        write_all(definitions, shell_testing::definitions_text(new_class));
        return std::nullopt;
    };
    const QString definitions = home.path(QStringLiteral("defs/AppPublic"));
    write_all(definitions, shell_testing::definitions_text("_-31J"));
    ASSERT_TRUE(AppPublic::load_definitions(definitions));

    const common::OpResult result =
        AppLauncher::_update_color_values_gamebanana({}, ffdec, menu, refresh);

    ASSERT_TRUE(result.success) << result.message.toStdString();
    EXPECT_TRUE(result.message.startsWith(text(AppLauncher::msg::GAMEBANANA_REFRESH_PREFIX)));
    const auto copy = ffdec_double::FakeSwf::load(in_build("UI_MainMenu.swf"));
    ASSERT_TRUE(copy);
    // A fresh copy of the game's file got exactly one injection, with the new class name.
    ASSERT_EQ(copy->replaced.size(), 1u);
    EXPECT_TRUE(copy->replaced[0].text.contains(new_class));
    EXPECT_TRUE(copy->replaced[0].text.contains(QStringLiteral("pushbyte 35")));
    EXPECT_TRUE(QFileInfo::exists(in_build("UI_MainMenu.swf.bak")));
    EXPECT_EQ(read_all(menu), game_bytes);
    AppPublic::load_definitions(QStringLiteral(RZ_BIN_DIR "/AppPublic"));
}

TEST(GamebananaRefresh, RebuildFailureLeavesNoCopy) {
    TempHome home;
    write_all(in_build("UI_MainMenu.swf"), "old copy");
    const auto succeeding = [](const std::optional<QString> &, const QString &,
                               const common::LogFn &) -> std::optional<common::OpResult> {
        return std::nullopt;
    };

    const common::OpResult result =
        AppLauncher::_update_color_values_gamebanana({}, {}, {}, succeeding);

    EXPECT_EQ(
        result.to_variant(),
        QVariantMap({{"success", false},
                     {"message", text(AppLauncher::msg::GAMEBANANA_REBUILD_FAILED)
                                     .arg(text(AppLauncher::msg::GAMEBANANA_NO_MENU_FILE))}}));
    EXPECT_FALSE(QFileInfo::exists(in_build("UI_MainMenu.swf")));
}

/*
 * Tests ApiOperations, the layer between the page and the scheme engine. A profile string and an
 * optional menu path resolve to a data folder and menu file, and "gamebanana" gets its own folder
 * with a copy made from the game's backup. The game folder can be set, cleared or chosen through
 * an injected picker, and its messages quote the path as given. Engine capabilities decide whether
 * team colours and developer mode answer from the engine or fall back. Separate profiles keep
 * separate stores.
 */
#include "shell_fixture.h"
#include "test_env.h"

#include "common/errors.h"
#include "common/paths.h"
#include "scheme_engine/definitions.h"
#include "scheme_engine/operations.h"
#include "shell/api_operations.h"
#include "shell/messages.h"
#include "shell/profiles.h"
#include "swf_patch/app_config.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using AppLauncher::ApiOperations;
using AppLauncher::EngineCapabilities;
using testing_support::read_all;
using testing_support::TempHome;
using testing_support::write_all;

namespace {

// Turns a UTF-8 message constant into a QString for comparison.
QString text(const char *utf8) {
    return QString::fromUtf8(utf8);
}

// A small scheme that sets HairLt_Swap with a '#' prefix and Cloth_Swap without one.
const char kScheme[] = "<ColorSchemeType ColorSchemeName=\"Prueba\">"
                       "<HairLt_Swap>#FF0000</HairLt_Swap><Cloth_Swap>00FF00</Cloth_Swap>"
                       "</ColorSchemeType>";

// The success and message record that the operations return.
QVariantMap result(bool success, const QString &message) {
    return {{QStringLiteral("success"), success}, {QStringLiteral("message"), message}};
}

} // namespace

TEST(ProfileResolution, AnythingButGamebananaIsTheNormalProfile) {
    TempHome home;
    // Only the exact, lowercase "gamebanana" selects the other profile. Different case or a
    // leading space falls back to normal.
    for (const std::optional<QString> &profile :
         {std::optional<QString>(), std::optional<QString>(QString()),
          std::optional<QString>(QStringLiteral("normal")),
          std::optional<QString>(QStringLiteral("GameBanana")),
          std::optional<QString>(QStringLiteral(" gamebanana"))}) {
        SCOPED_TRACE(profile ? profile->toStdString() : "null");
        const auto none = AppLauncher::_resolve_profile(profile, std::nullopt);
        EXPECT_EQ(none.base_dir, home.data_root());
        EXPECT_FALSE(none.swf_path);
        // For the normal profile, the menu path passes through unchanged.
        const auto given = AppLauncher::_resolve_profile(profile, QStringLiteral("/x/menu.swf"));
        EXPECT_EQ(given.swf_path, QStringLiteral("/x/menu.swf"));
    }
    // No GameBanana folder is created by normal resolution.
    EXPECT_FALSE(QFileInfo::exists(home.data_root() + QStringLiteral("/GameBananaBuild")));
}

TEST(ProfileResolution, GamebananaCopyStartsFromTheGamesBackupAndThenStays) {
    TempHome home;
    // make_game writes the current menu file and its backup with the two given contents.
    const QString menu = shell_testing::make_game(home, "patched by us", "as the game shipped");

    const auto resolved = AppLauncher::_resolve_profile(QStringLiteral("gamebanana"), menu);
    const QString copy = home.data_root() + QStringLiteral("/GameBananaBuild/UI_MainMenu.swf");
    EXPECT_EQ(resolved.base_dir, home.data_root() + QStringLiteral("/GameBananaBuild"));
    EXPECT_EQ(resolved.swf_path, copy);
    // The copy is taken from the backup, not from the patched menu file.
    EXPECT_EQ(read_all(copy), "as the game shipped");

    // Once made, the copy is the profile's menu file whatever the caller passes.
    const QString other = home.path(QStringLiteral("other/UI_MainMenu.swf"));
    write_all(other, "another menu");
    // Once the copy exists, it wins over any path passed in and is not overwritten.
    EXPECT_EQ(AppLauncher::_resolve_profile(QStringLiteral("gamebanana"), other).swf_path, copy);
    EXPECT_EQ(read_all(copy), "as the game shipped");
}

TEST(ProfileResolution, GamebananaCopyFailures) {
    TempHome home;
    try {
        // With no menu path given, there is nothing to copy, so resolution throws with the
        // GameBanana message.
        AppLauncher::_resolve_profile(QStringLiteral("gamebanana"), std::nullopt);
        FAIL() << "no game, yet a copy";
    } catch (const common::AppError &e) {
        EXPECT_EQ(e.message(), text(AppLauncher::msg::GAMEBANANA_NO_MENU_FILE));
    }
    // A named menu file that does not exist (and has no backup) fails with the copy error.
    EXPECT_THROW(AppLauncher::_resolve_profile(QStringLiteral("gamebanana"),
                                               home.path(QStringLiteral("nowhere.swf"))),
                 common::AppError);
    // A failed copy leaves no file behind.
    EXPECT_FALSE(QFileInfo::exists(AppLauncher::get_gamebanana_swf_path()));
}

TEST(GameFolder, ValidationMessagesQuoteTheFolderAsGiven) {
    TempHome home;
    const ApiOperations api;
    const QString game = home.path(QStringLiteral("Brawlhalla"));
    QDir().mkpath(game);
    write_all(home.path(QStringLiteral("file.txt")), "x");

    struct Case {
        std::optional<QString> raw;
        QVariantMap expected;
    };
    const QString with_slash = game + QStringLiteral("/");
    const QString missing = home.path(QStringLiteral("nope/"));
    const QString file = home.path(QStringLiteral("file.txt"));
    // Null and empty give the no-folder message. A missing path and a plain file both fail the
    // folder check. An existing folder without UI_MainMenu.swf fails the game check. Each message
    // quotes the input exactly, trailing slash included.
    const Case cases[] = {
        {std::nullopt, result(false, text(AppLauncher::msg::NO_FOLDER_GIVEN))},
        {QString(), result(false, text(AppLauncher::msg::NO_FOLDER_GIVEN))},
        {missing, result(false, QStringLiteral("'%1' no es una carpeta valida.").arg(missing))},
        {file, result(false, QStringLiteral("'%1' no es una carpeta valida.").arg(file))},
        {with_slash,
         result(false, QStringLiteral("No encontre UI_MainMenu.swf dentro de '%1'. Elegi la "
                                      "carpeta donde esta instalado Brawlhalla (la que tiene "
                                      "BrawlhallaAir.exe adentro).")
                           .arg(with_slash))},
    };
    for (const Case &c : cases)
        EXPECT_EQ(api.set_brawlhalla_folder(c.raw), c.expected);
    // No failed case saves a path.
    EXPECT_FALSE(AppConfig::get_saved_brawlhalla_path());
}

TEST(GameFolder, SavedInNormalFormAndClearedBackToDiscovery) {
    TempHome home;
    // Pointing the mount root at a missing folder keeps discovery from finding a game elsewhere.
    AppConfig::_set_mount_root(home.path(QStringLiteral("no-drives")));
    const ApiOperations api;
    const QString game = home.path(QStringLiteral("Brawlhalla"));
    write_all(game + QStringLiteral("/UI_MainMenu.swf"), "swf");

    QVariantMap expected = result(true, text(AppLauncher::msg::FOLDER_SAVED));
    expected.insert(QStringLiteral("path"), game);
    // "Brawlhalla/./" is saved and reported in normal form, without "./" or a trailing slash.
    EXPECT_EQ(api.set_brawlhalla_folder(game + QStringLiteral("/./")), expected);
    EXPECT_EQ(AppConfig::get_saved_brawlhalla_path(), game);

    const QVariantMap saved{{QStringLiteral("path"), game}, {QStringLiteral("source"), "saved"}};
    EXPECT_EQ(api.get_brawlhalla_status(), saved);
    // The private home has no known game place, so nothing is found automatically.
    const QVariantMap none{{QStringLiteral("path"), QVariant()},
                           {QStringLiteral("source"), "none"}};
    EXPECT_EQ(api.clear_brawlhalla_folder(), none);
    // Restores the mount root so later tests use the default.
    AppConfig::_set_mount_root(QString());
}

TEST(GameFolder, BrowseReportsCancelFailureAndChoice) {
    TempHome home;
    const QString game = home.path(QStringLiteral("Brawlhalla"));
    write_all(game + QStringLiteral("/UI_MainMenu.swf"), "swf");

    // The second constructor argument is the folder picker, and a picker that returns nothing
    // counts as cancelled.
    const ApiOperations cancelled({}, [] { return std::optional<QString>(); });
    EXPECT_EQ(cancelled.browse_brawlhalla_folder(), result(false, QStringLiteral("cancelled")));

    const ApiOperations broken({}, []() -> std::optional<QString> {
        throw common::AppError(QStringLiteral("sin pantalla"));
    });
    // A picker's AppError is reported after a fixed prefix.
    EXPECT_EQ(broken.browse_brawlhalla_folder(),
              result(false, QStringLiteral("No pude abrir el selector de carpetas: sin pantalla")));

    const ApiOperations windowless;
    // With no picker at all, browsing fails.
    EXPECT_FALSE(windowless.browse_brawlhalla_folder().value("success").toBool());

    const ApiOperations chosen({}, [game] { return std::optional<QString>(game); });
    const QVariantMap answer = chosen.browse_brawlhalla_folder();
    EXPECT_TRUE(answer.value("success").toBool());
    EXPECT_EQ(answer.value("path"), game);
}

TEST(Capabilities, EngineWithoutTeamColoursOrDeveloperModeFallsBack) {
    TempHome home;
    // Both capabilities are off.
    const ApiOperations api(EngineCapabilities{false, false});

    EXPECT_TRUE(api.get_team_slot_options().isEmpty());
    // Without developer mode, the build counts as unlocked, and unlocking succeeds without writing
    // a flag file.
    EXPECT_TRUE(api.get_dev_mode_status());
    EXPECT_EQ(
        api.unlock_dev_mode(QStringLiteral("000000")),
        result(true, QString::fromUtf8("Esta build ya tiene todos los colores disponibles.")));
    EXPECT_FALSE(QFileInfo::exists(home.data_root() + QStringLiteral("/dev_mode.flag")));

    // No profile is resolved: a GameBanana call without any game still answers.
    QVariantMap four =
        result(false, QString::fromUtf8("Team colors no está disponible en esta build."));
    four.insert(QStringLiteral("output_path"), QVariant());
    four.insert(QStringLiteral("injected"), false);
    // Team calls refuse before resolving any profile, so GameBanana without a game still gets an
    // answer. The install record also has output_path null and injected false.
    EXPECT_EQ(api.install_team_scheme(kScheme, QStringLiteral("x"), QStringLiteral("TeamRed1"),
                                      true, {}, {}, QStringLiteral("gamebanana")),
              four);
    EXPECT_EQ(api.uninstall_team_scheme(QStringLiteral("TeamRed1"), true, {}, {},
                                        QStringLiteral("gamebanana")),
              result(false, QString::fromUtf8("Team colors no está disponible en esta build.")));
    EXPECT_TRUE(api.list_installed_team_schemes(QStringLiteral("gamebanana")).isEmpty());
    // No GameBanana copy is made by these refusals.
    EXPECT_FALSE(QFileInfo::exists(AppLauncher::get_gamebanana_swf_path()));
}

TEST(Capabilities, FullEngineAnswersFromTheEngine) {
    TempHome home;
    const ApiOperations api;
    // With full capabilities, the engine starts locked, so team slots are hidden and 16 pushbytes
    // are offered.
    EXPECT_FALSE(api.get_dev_mode_status());
    EXPECT_TRUE(api.get_team_slot_options().isEmpty()); // hidden while locked
    EXPECT_EQ(api.get_old_color_names().size(), 64);
    EXPECT_EQ(api.get_pushbyte_options().size(), 16);
    EXPECT_FALSE(api.unlock_dev_mode(QStringLiteral("nope")).value("success").toBool());
}

TEST(SchemeOperations, ProfilesKeepStoresApart) {
    TempHome home;
    // The definitions are loaded from the build folder, which pcode writing needs.
    AppPublic::load_definitions(QStringLiteral(RZ_BIN_DIR "/AppPublic"));
    const QString menu = shell_testing::make_game(home, "menu", "backup");
    const ApiOperations api;

    // With injection off, install only updates the store and rewrites the pcode.
    const QVariantMap normal =
        api.install_scheme(kScheme, QStringLiteral("Normal"), 32, false, {}, menu, {});
    ASSERT_TRUE(normal.value("success").toBool())
        << normal.value("message").toString().toStdString();
    EXPECT_FALSE(normal.value("injected").toBool());
    const QVariantMap banana = api.install_scheme(kScheme, QStringLiteral("Banana"), 33, false, {},
                                                  menu, QStringLiteral("gamebanana"));
    ASSERT_TRUE(banana.value("success").toBool());

    // Any profile other than "gamebanana" reads the normal store.
    const QVariantList normal_list = api.list_installed_schemes(QStringLiteral("other"));
    ASSERT_EQ(normal_list.size(), 1);
    EXPECT_EQ(normal_list[0].toMap().value("name"), "Normal");
    const QVariantList banana_list = api.list_installed_schemes(QStringLiteral("gamebanana"));
    ASSERT_EQ(banana_list.size(), 1);
    EXPECT_EQ(banana_list[0].toMap().value("pushbyte").toInt(), 33);
    // The GameBanana install wrote its pcode under its own folder.
    EXPECT_TRUE(QFileInfo::exists(home.data_root() +
                                  QStringLiteral("/GameBananaBuild/export/MultiColorSwap.pcode")));
    // The GameBanana copy comes from the game's backup.
    EXPECT_EQ(read_all(AppLauncher::get_gamebanana_swf_path()), "backup");

    EXPECT_TRUE(
        api.uninstall_scheme(QStringLiteral("Banana"), false, {}, {}, QStringLiteral("gamebanana"))
            .value("success")
            .toBool());
    EXPECT_TRUE(api.list_installed_schemes(QStringLiteral("gamebanana")).isEmpty());
    // Uninstalling from GameBanana leaves the normal store's one scheme in place.
    EXPECT_EQ(api.list_installed_schemes().size(), 1);
}

TEST(SchemeOperations, ListingGamebananaMakesTheCopyFromTheSavedGame) {
    TempHome home;
    const QString menu = shell_testing::make_game(home, "patched", "original");
    // Only a saved game folder is set, and no menu path is passed to the listing.
    AppConfig::set_brawlhalla_path(QFileInfo(menu).absolutePath());
    const ApiOperations api;

    EXPECT_TRUE(api.list_installed_schemes(QStringLiteral("gamebanana")).isEmpty());
    // Listing alone resolves the profile and makes the copy from the saved game's backup.
    EXPECT_EQ(read_all(AppLauncher::get_gamebanana_swf_path()), "original");
}

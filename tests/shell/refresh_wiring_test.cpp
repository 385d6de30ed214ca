// "Update Color Values" as the page reaches it: the bridge hands the definitions file in use
// to the relinker, has the engine read it again afterwards, and later installs of the same
// run use the new identifiers.
#include "refresh_env.h"

#include "identifier_refresh/update_log.h"
#include "scheme_engine/definitions.h"
#include "shell/api_operations.h"
#include "shell/profiles.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using AppLauncher::ApiOperations;
using refresh_testing::RefreshEnv;
using testing_support::read_all;
using testing_support::write_all;

namespace {

// A minimal scheme with one Hair_Swap value, used for every install in these tests.
const char kScheme[] = "<ColorSchemeType><Hair_Swap>123456</Hair_Swap></ColorSchemeType>";
const QString kOldCls = QStringLiteral("_-31J"); // the delivered definitions
// kNewCls is the first identifier written into the fake game SWF, so it is the class name the
// refresh should find.
const QString kNewCls = QStringLiteral("_-Nw1");

// Returns the replacements recorded in the fake SWF. A file that cannot be loaded counts as a
// failure and yields an empty list.
std::vector<ffdec_double::Replacement> replacements(const QString &swf) {
    const auto loaded = ffdec_double::FakeSwf::load(swf);
    EXPECT_TRUE(loaded.has_value()) << swf.toStdString();
    return loaded ? loaded->replaced : std::vector<ffdec_double::Replacement>{};
}

class RefreshThroughTheBridge : public ::testing::Test {
protected:
    // The game SWF is written first, then a definitions file is written and loaded into the
    // engine, then a fresh menu SWF is saved where installs modify it.
    void SetUp() override {
        game = env.write_game_swf({kNewCls, QStringLiteral("_-Vv2"), QStringLiteral("_-Ar3")});
        defs = env.write_definitions(QStringLiteral("AppPublic"));
        ASSERT_TRUE(AppPublic::load_definitions(defs));
        menu = env.path(QStringLiteral("game/UI_MainMenu.swf"));
        ASSERT_TRUE(ffdec_double::menu_swf().save(menu));
    }
    // Reloads the definitions shipped in the build folder, so identifiers changed here do not
    // carry into later tests.
    void TearDown() override {
        AppPublic::load_definitions(QStringLiteral(RZ_BIN_DIR "/AppPublic"));
    }

    RefreshEnv env;
    QString game, defs, menu;
    const QString ffdec = ffdec_double::double_path();
    const ApiOperations api;
};

} // namespace

TEST_F(RefreshThroughTheBridge, NormalProfileRelinksTheGameAndLaterInstallsUseTheNewNames) {
    const QVariantMap first =
        api.install_scheme(kScheme, QStringLiteral("Antes"), 35, true, ffdec, menu);
    ASSERT_TRUE(first.value("injected").toBool())
        << first.value("message").toString().toStdString();

    const QVariantMap refreshed = api.update_color_values(game, ffdec, menu);
    // The answer has exactly the message and success keys.
    EXPECT_EQ(refreshed.keys(), QStringList({"message", "success"}));
    ASSERT_TRUE(refreshed.value("success").toBool())
        << refreshed.value("message").toString().toStdString();
    EXPECT_TRUE(refreshed.value("message").toString().startsWith(
        QStringLiteral("Listo: AppAllInOne y UI_MainMenu.swf quedaron al día")));
    EXPECT_EQ(AppPublic::get_identifiers().cls, kNewCls);
    EXPECT_TRUE(QString::fromUtf8(read_all(defs)).contains(kNewCls));

    // Two replacements: the first install, then the reinjection done by the refresh, which carries
    // the new class name and not the old one.
    auto done = replacements(menu);
    ASSERT_EQ(done.size(), 2u);
    EXPECT_TRUE(done[1].text.contains(QStringLiteral("pushstring \"%1\"").arg(kNewCls)));
    EXPECT_FALSE(done[1].text.contains(kOldCls));

    // The same run, no restart: the next install generates with what the file now holds.
    const QVariantMap second =
        api.install_scheme(kScheme, QStringLiteral("Despues"), 36, true, ffdec, menu);
    ASSERT_TRUE(second.value("injected").toBool())
        << second.value("message").toString().toStdString();
    // The third replacement comes from the second install. It carries both 35 and 36, so the
    // earlier scheme is injected again alongside the new one, using the refreshed names.
    done = replacements(menu);
    ASSERT_EQ(done.size(), 3u);
    EXPECT_TRUE(done[2].text.contains(QStringLiteral("pushbyte 35")));
    EXPECT_TRUE(done[2].text.contains(QStringLiteral("pushbyte 36")));
    EXPECT_FALSE(done[2].text.contains(kOldCls));

    // Its progress went through the one update log as well as the console.
    const QString log = env.log_text();
    EXPECT_TRUE(log.contains(QStringLiteral("] --- Paso 1/4: identificadores nuevos")));
    EXPECT_TRUE(log.contains(QStringLiteral("\n--- Reinyectando (")));
}

TEST_F(RefreshThroughTheBridge, GamebananaProfileRebuildsItsCopyWithTheSavedColours) {
    const QVariantMap installed = api.install_scheme(kScheme, QStringLiteral("Guardado"), 35, true,
                                                     ffdec, menu, QStringLiteral("gamebanana"));
    ASSERT_TRUE(installed.value("injected").toBool())
        << installed.value("message").toString().toStdString();
    // The game's menu is saved here to check that the gamebanana refresh leaves it byte-for-byte
    // unchanged.
    const QByteArray game_menu = read_all(menu);

    const QVariantMap refreshed =
        api.update_color_values(game, ffdec, menu, QStringLiteral("gamebanana"));

    ASSERT_TRUE(refreshed.value("success").toBool())
        << refreshed.value("message").toString().toStdString();
    EXPECT_TRUE(refreshed.value("message").toString().startsWith(QStringLiteral(
        "Identificadores actualizados y build de GameBanana regenerado desde cero. ")));
    EXPECT_EQ(AppPublic::get_identifiers().cls, kNewCls);
    // A fresh copy of the game's file, injected once, with the new names.
    const auto done = replacements(AppLauncher::get_gamebanana_swf_path());
    ASSERT_EQ(done.size(), 1u);
    EXPECT_TRUE(done[0].text.contains(QStringLiteral("pushstring \"%1\"").arg(kNewCls)));
    EXPECT_TRUE(done[0].text.contains(QStringLiteral("pushbyte 35")));
    EXPECT_EQ(read_all(menu), game_menu);
    EXPECT_TRUE(
        env.log_text().contains(QStringLiteral("] --- GameBanana: reinyectando los colores")));
}

// For the normal profile and then gamebanana, the class name in the file in use is swapped for
// _-HALF1 or _-HALF2, and the refresh is pointed at a nonexistent game SWF. The failure message
// points to the update log, and the engine then holds the written name, so the file is read again
// even after a failed refresh.
TEST_F(RefreshThroughTheBridge, AStoppedDiscoveryIsAFailedRecordAndTheDefinitionsAreReadAgain) {
    const QString missing = env.path(QStringLiteral("game/missing.swf"));
    int round = 0;
    for (const std::optional<QString> &profile :
         {std::optional<QString>(), std::optional<QString>(QStringLiteral("gamebanana"))}) {
        SCOPED_TRACE(profile.value_or(QStringLiteral("normal")).toStdString());
        // What an earlier, interrupted refresh may have left in the file in use.
        const QString written = QStringLiteral("_-HALF%1").arg(++round);
        write_all(defs,
                  read_all(defs).replace("\"" + AppPublic::get_identifiers().cls.toUtf8() + "\"",
                                         "\"" + written.toUtf8() + "\""));

        const QVariantMap answer = api.update_color_values(missing, ffdec, menu, profile);

        EXPECT_EQ(answer,
                  QVariantMap({{"success", false},
                               {"message", QStringLiteral("No se pudieron extraer los "
                                                          "identificadores nuevos desde "
                                                          "BrawlhallaAir.swf. Revisa el log en: ") +
                                               AppUpdater::LOGFILE()}}));
        EXPECT_EQ(AppPublic::get_identifiers().cls, written);
    }
    // Neither failed refresh created a GameBanana copy or injected anything into the game's menu.
    EXPECT_FALSE(QFileInfo::exists(AppLauncher::get_gamebanana_swf_path()));
    EXPECT_TRUE(replacements(menu).empty());
}

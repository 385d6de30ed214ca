/*
 * Tests the bridge layer the page calls. _envelope turns a value into an ok/value map and any
 * thrown failure into an ok/error map. Api methods return futures, so each test waits on them and
 * checks the envelope and the record inside. Null arguments behave like defaults, and a missing
 * GameBanana game becomes a rejected call. Prerenders and custom sprite types are saved, listed
 * and deleted through the same bridge.
 */
#include "shell_fixture.h"
#include "test_env.h"

#include "common/errors.h"
#include "shell/api.h"
#include "shell/messages.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using testing_support::TempHome;

namespace {

// Blocks until the future finishes, then returns its envelope map.
QVariantMap wait(QFuture<QVariantMap> future) {
    future.waitForFinished();
    return future.result();
}

} // namespace

TEST(ApiEnvelope, WrapsValuesAndEveryKindOfFailure) {
    EXPECT_EQ(AppLauncher::_envelope([] { return QVariant(QStringList{"a"}); }),
              QVariantMap({{"ok", true}, {"value", QStringList{"a"}}}));
    // AppError, a standard exception and Stop each give their own text as the error.
    EXPECT_EQ(AppLauncher::_envelope([]() -> QVariant { throw common::AppError("texto"); }),
              QVariantMap({{"ok", false}, {"error", "texto"}}));
    EXPECT_EQ(AppLauncher::_envelope([]() -> QVariant { throw std::runtime_error("raw"); }),
              QVariantMap({{"ok", false}, {"error", "raw"}}));
    EXPECT_EQ(AppLauncher::_envelope([]() -> QVariant { throw common::Stop(3, "parado"); }),
              QVariantMap({{"ok", false}, {"error", "parado"}}));
    // A throw of something that is not an exception still gives ok false and does not escape.
    EXPECT_FALSE(AppLauncher::_envelope([]() -> QVariant { throw 42; }).value("ok").toBool());
}

TEST(ApiEnvelope, BridgeCallsRunOffTheCallingThreadAndTreatNullAsDefault) {
    TempHome home;
    // Empty arguments build an Api with no extra hooks, and TempHome keeps all its data in a
    // private folder.
    AppLauncher::Api api({}, {});

    // A failure that must reach the page as a rejected call with its text.
    EXPECT_EQ(
        wait(api.list_installed_schemes(QStringLiteral("gamebanana"))),
        QVariantMap({{"ok", false},
                     {"error", QString::fromUtf8(AppLauncher::msg::GAMEBANANA_NO_MENU_FILE)}}));

    // JSON null for optional parameters behaves like leaving them out: do_inject stays
    // true, so the record says the injection was tried (and failed without FFDec).
    const QVariant null = QVariant::fromValue(nullptr);
    // The scheme is installed, and only the injection fails because FFDec is missing. So the call
    // is ok and the record says success.
    const QVariantMap installed = wait(api.install_scheme(
        "<ColorSchemeType><Hair_Swap>112233</Hair_Swap></ColorSchemeType>", "Nulo", 40, null,
        home.path(QStringLiteral("missing/ffdec.sh")), null, null));
    ASSERT_TRUE(installed.value("ok").toBool());
    const QVariantMap record = installed.value("value").toMap();
    EXPECT_TRUE(record.value("success").toBool())
        << record.value("message").toString().toStdString();
    EXPECT_FALSE(record.value("injected").toBool());
    EXPECT_TRUE(record.value("message").toString().contains("la inyeccion automatica fallo"));
    EXPECT_TRUE(QFileInfo::exists(home.data_root() + QStringLiteral("/installed_schemes.json")));

    // A null profile lists the normal store, which holds the one scheme just installed.
    const QVariantMap listed = wait(api.list_installed_schemes(null));
    EXPECT_EQ(listed.value("value").toList().size(), 1);
}

TEST(ApiEnvelope, LibraryAndVersionRowsAnswerThroughTheBridge) {
    TempHome home;
    AppLauncher::Api api({}, {});
    const QVariant null = QVariant::fromValue(nullptr);

    const QVariantMap version = wait(api.get_app_version()).value("value").toMap();
    // The version row has exactly these two keys.
    EXPECT_EQ(version.keys(), QStringList({"updater_enabled", "web_version"}));
    EXPECT_EQ(version.value("web_version"), "bundled");

    // The library's own refusals reach the page as failed calls with their text.
    EXPECT_EQ(wait(api.save_prerender("data:image/png,not-base64", "x.png", "color")),
              QVariantMap({{"ok", false}, {"error", "data_url invalida"}}));

    // A 12-byte payload with a PNG header, sent base64 encoded.
    const QByteArray png("\x89PNG\r\n\x1a\nrest", 12);
    const QString data_url = QStringLiteral("data:image/png;base64,") + png.toBase64();
    const QVariantMap saved = wait(api.save_prerender(data_url, "Mi esquema.png", "color"));
    ASSERT_TRUE(saved.value("ok").toBool()) << saved.value("error").toString().toStdString();
    const QString file = saved.value("value").toMap().value("filename").toString();
    // The requested filename is kept as given, space included, and the file lands under
    // PreRenders/color.
    EXPECT_EQ(file, "Mi esquema.png");
    EXPECT_EQ(testing_support::read_all(home.data_root() + "/PreRenders/color/" + file), png);

    const QVariantList listed = wait(api.list_prerenders(null)).value("value").toList();
    ASSERT_EQ(listed.size(), 1);
    // Listing rebuilds the same data URL from the saved bytes.
    EXPECT_EQ(listed[0].toMap().value("dataUrl"), data_url);
    EXPECT_EQ(wait(api.delete_prerender("color", file)),
              QVariantMap({{"ok", true}, {"value", true}}));
    // After deletion, listing with no profile argument is empty.
    EXPECT_TRUE(wait(api.list_prerenders()).value("value").toList().isEmpty());

    const QVariantMap sprite = wait(api.save_sprite_type_xml("<svg/>", "Nuevo"));
    ASSERT_TRUE(sprite.value("ok").toBool()) << sprite.value("error").toString().toStdString();
    const QString sprite_path = sprite.value("value").toMap().value("path").toString();
    EXPECT_EQ(testing_support::read_all(sprite_path), "<svg/>");
    // Other custom sprite types may already be listed, so the test only checks that "Nuevo" is
    // among them.
    bool found = false;
    for (const QVariant &entry : wait(api.list_custom_sprite_types()).value("value").toList())
        found = found || entry.toMap().value("name") == "Nuevo";
    EXPECT_TRUE(found);
}

#include "shell_fixture.h"
#include "test_env.h"

#include "common/errors.h"
#include "shell/api.h"
#include "shell/messages.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using testing_support::TempHome;

namespace {

QVariantMap wait(QFuture<QVariantMap> future) {
    future.waitForFinished();
    return future.result();
}

} // namespace

TEST(ApiEnvelope, WrapsValuesAndEveryKindOfFailure) {
    EXPECT_EQ(AppLauncher::_envelope([] { return QVariant(QStringList{"a"}); }),
              QVariantMap({{"ok", true}, {"value", QStringList{"a"}}}));
    EXPECT_EQ(AppLauncher::_envelope([]() -> QVariant { throw common::AppError("texto"); }),
              QVariantMap({{"ok", false}, {"error", "texto"}}));
    EXPECT_EQ(AppLauncher::_envelope([]() -> QVariant { throw std::runtime_error("raw"); }),
              QVariantMap({{"ok", false}, {"error", "raw"}}));
    EXPECT_EQ(AppLauncher::_envelope([]() -> QVariant { throw common::Stop(3, "parado"); }),
              QVariantMap({{"ok", false}, {"error", "parado"}}));
    EXPECT_FALSE(AppLauncher::_envelope([]() -> QVariant { throw 42; }).value("ok").toBool());
}

TEST(ApiEnvelope, BridgeCallsRunOffTheCallingThreadAndTreatNullAsDefault) {
    TempHome home;
    AppLauncher::Api api({}, {});

    // A failure that must reach the page as a rejected call with its text.
    EXPECT_EQ(
        wait(api.list_installed_schemes(QStringLiteral("gamebanana"))),
        QVariantMap({{"ok", false},
                     {"error", QString::fromUtf8(AppLauncher::msg::GAMEBANANA_NO_MENU_FILE)}}));

    // JSON null for optional parameters behaves like leaving them out: do_inject stays
    // true, so the record says the injection was tried (and failed without FFDec).
    const QVariant null = QVariant::fromValue(nullptr);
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

    const QVariantMap listed = wait(api.list_installed_schemes(null));
    EXPECT_EQ(listed.value("value").toList().size(), 1);
}

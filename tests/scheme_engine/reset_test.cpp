#include "engine_fixtures.h"

#include "scheme_engine/engine.h"
#include "swf_patch/messages.h"

#include <QFileInfo>

using namespace AppPublic;
using common::OpResult;
using engine_testing::EngineTest;
using testing_support::read_all;
using testing_support::write_all;

namespace {
// No FFDec can be found in the test home: the injector's own failure.
const QString kNotReady = AppCodeInstaller::msg::FFDEC_NOT_FOUND;
} // namespace

// FFDec cannot be located in this build, which is the first thing a reset needs.
TEST_F(EngineTest, ResetWithoutFfdecChangesNothing) {
    const QString swf = m_home.path("game/UI_MainMenu.swf");
    write_all(swf, "patched");
    write_all(swf + ".bak", "original");
    write_all(file("installed_schemes.json"), R"({"A": {"colors": [], "pushbyte": 33}})");
    write_all(file("installed_team_schemes.json"), R"({"TeamRed1": {"colors": []}})");
    write_all(file("export/MultiColorSwap.pcode"), "pcode");

    std::vector<QString> lines;
    const OpResult result = reset_all_schemes(base(), QStringLiteral("/nowhere/ffdec.sh"), swf,
                                              [&](const QString &l) { lines.push_back(l); });
    EXPECT_EQ(result.to_variant(),
              (QVariantMap{{"success", false},
                           {"message", AppCodeInstaller::msg::ffdec_explicit_missing(
                                           QStringLiteral("/nowhere/ffdec.sh"))}}));
    // Reset logs whatever the verbose switch says.
    EXPECT_EQ(lines, std::vector<QString>{"--- Ubicando el swf y su backup ---"});
    EXPECT_EQ(read_all(swf), "patched");
    EXPECT_EQ(read_all(file("installed_schemes.json")), R"({"A": {"colors": [], "pushbyte": 33}})");
    EXPECT_TRUE(QFileInfo::exists(file("installed_team_schemes.json")));
    EXPECT_TRUE(QFileInfo::exists(file("export/MultiColorSwap.pcode")));
}

TEST_F(EngineTest, ReinjectReportsAFailedInjectionAsAFailure) {
    write_all(file("installed_schemes.json"), R"({"A": {"colors": [1, 2], "pushbyte": 33}})");
    const QByteArray store_before = read_all(file("installed_schemes.json"));

    const OpResult result = reinject_installed(base());
    const QString out = file("export/MultiColorSwap.pcode");
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message, "Pcode reconstruido en " + out +
                                  ", pero la reinyeccion automatica fallo: " + kNotReady +
                                  " Podes inyectarlo a mano con FFDec.");
    EXPECT_EQ(result.output_path, out);
    EXPECT_FALSE(result.injected);
    EXPECT_TRUE(read_all(out).contains("pushuint 2\r\n"));
    EXPECT_EQ(read_all(file("installed_schemes.json")), store_before);

    // Empty stores still give a method of header and footer.
    QFile::remove(file("installed_schemes.json"));
    EXPECT_FALSE(reinject_installed(base()).success);
    EXPECT_EQ(QString::fromUtf8(read_all(out)).split("\r\n").size(), 39);
}

TEST_F(EngineTest, ReinjectOfAMalformedStoreIsAGeneralFailure) {
    write_all(file("installed_schemes.json"), R"({"A": {"colors": [1, 2]}})");
    const OpResult result = reinject_installed(base());
    EXPECT_FALSE(result.success);
    EXPECT_TRUE(
        result.message.startsWith("Fallo reconstruyendo/reinyectando los colores guardados: "))
        << result.message.toStdString();
    EXPECT_FALSE(result.output_path);
    EXPECT_FALSE(result.injected);
}

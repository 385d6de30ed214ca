/*
 * Tests resetting and re-injecting installed schemes when FFDec cannot be found. A reset must stop
 * before it touches the menu file, the stores or the pcode. A re-injection still rebuilds the
 * pcode from the store, then reports the failed injection as a failure while keeping the store's
 * bytes.
 */
#include "engine_fixtures.h"

#include "scheme_engine/engine.h"

#include <QFileInfo>

using namespace AppPublic;
using common::OpResult;
using engine_testing::EngineTest;
using testing_support::read_all;
using testing_support::write_all;

namespace {
// A path that exists nowhere, so FFDec lookup fails with an error message that quotes this path.
const QString kNoFfdec = QStringLiteral("/nowhere/ffdec.sh");
const QString kNoFfdecError =
    QStringLiteral("No se encontró FFDec en la ruta indicada: ") + kNoFfdec;
} // namespace

// Locating FFDec is the first thing a reset needs; a path given but missing stops it there,
// even with an FFDec on PATH.
TEST_F(EngineTest, ResetWithoutFfdecChangesNothing) {
    const QString swf = m_home.path("game/UI_MainMenu.swf");
    write_all(swf, "patched");
    write_all(swf + ".bak", "original");
    write_all(file("installed_schemes.json"), R"({"A": {"colors": [], "pushbyte": 33}})");
    write_all(file("installed_team_schemes.json"), R"({"TeamRed1": {"colors": []}})");
    write_all(file("export/MultiColorSwap.pcode"), "pcode");
    put_ffdec_on_path();

    std::vector<QString> lines;
    // The explicit FFDec path is used in place of the one on PATH, so the reset fails.
    const OpResult result =
        reset_all_schemes(base(), kNoFfdec, swf, [&](const QString &l) { lines.push_back(l); });
    EXPECT_EQ(result.to_variant(), (QVariantMap{{"success", false}, {"message", kNoFfdecError}}));
    // Reset logs whatever the verbose switch says.
    EXPECT_EQ(lines, std::vector<QString>{"--- Ubicando el swf y su backup ---"});
    // The menu file, both stores and the pcode keep their contents, since the failure happens
    // before any change.
    EXPECT_EQ(read_all(swf), "patched");
    EXPECT_EQ(read_all(file("installed_schemes.json")), R"({"A": {"colors": [], "pushbyte": 33}})");
    EXPECT_TRUE(QFileInfo::exists(file("installed_team_schemes.json")));
    EXPECT_TRUE(QFileInfo::exists(file("export/MultiColorSwap.pcode")));
}

TEST_F(EngineTest, ReinjectReportsAFailedInjectionAsAFailure) {
    write_all(file("installed_schemes.json"), R"({"A": {"colors": [1, 2], "pushbyte": 33}})");
    const QByteArray store_before = read_all(file("installed_schemes.json"));

    // No swf path is given, and FFDec lookup fails on the missing path.
    const OpResult result = reinject_installed(base(), {}, kNoFfdec);
    const QString out = file("export/MultiColorSwap.pcode");
    EXPECT_FALSE(result.success);
    // The message has three parts: where the pcode was written, the FFDec error, and the hint to
    // inject by hand.
    EXPECT_EQ(result.message, "Pcode reconstruido en " + out +
                                  ", pero la reinyeccion automatica fallo: " + kNoFfdecError +
                                  " Podes inyectarlo a mano con FFDec.");
    EXPECT_EQ(result.output_path, out);
    EXPECT_FALSE(result.injected);
    // The colours [1, 2] are written out, so the pcode was rebuilt even though injection failed. A
    // two-entry colour list with a pushbyte is accepted.
    EXPECT_TRUE(read_all(out).contains("pushuint 2\r\n"));
    EXPECT_EQ(read_all(file("installed_schemes.json")), store_before);

    // Empty stores still give a method of header and footer.
    QFile::remove(file("installed_schemes.json"));
    EXPECT_FALSE(reinject_installed(base(), {}, kNoFfdec).success);
    // 39 CRLF-split pieces means 38 breaks, the same count as the empty golden file.
    EXPECT_EQ(QString::fromUtf8(read_all(out)).split("\r\n").size(), 39);
}

TEST_F(EngineTest, ReinjectOfAMalformedStoreIsAGeneralFailure) {
    // An entry with colors but no pushbyte makes the rebuild throw. This is reported under the
    // general failure prefix and not as an injection failure.
    write_all(file("installed_schemes.json"), R"({"A": {"colors": [1, 2]}})");
    const OpResult result = reinject_installed(base());
    EXPECT_FALSE(result.success);
    EXPECT_TRUE(
        result.message.startsWith("Fallo reconstruyendo/reinyectando los colores guardados: "))
        << result.message.toStdString();
    // No pcode path is reported because the rebuild never completed.
    EXPECT_FALSE(result.output_path);
    EXPECT_FALSE(result.injected);
}

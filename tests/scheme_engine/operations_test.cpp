/*
 * Tests the engine's install and uninstall operations with injection either turned off or aimed at
 * an FFDec path that does not exist, so only the stores and the P-code file change. Each test
 * reads the two JSON stores through load_installed_schemes, and the merged P-code from the export
 * folder of the private data root that EngineTest prepares. The cases cover result messages,
 * cleaning and ordering of store names, pushbyte parsing, refused input, failures that come after
 * a store was saved, and installs from several threads at once.
 */
#include "engine_fixtures.h"

#include "scheme_engine/engine.h"

#include <QFileInfo>

#include <thread>

using namespace AppPublic;
using common::OpResult;
using common::ordered_json;
using engine_testing::EngineTest;
using testing_support::read_all;
using testing_support::write_all;

namespace {

// An FFDec path that does not exist: the injector's first InjectError, whatever the machine has.
const QString kNoFfdec = QStringLiteral("/nowhere/ffdec.sh");
// Expected as the injection detail in every "injection failed" message below.
const QString kNoFfdecError =
    QStringLiteral("No se encontró FFDec en la ruta indicada: ") + kNoFfdec;

// With do_inject off the operation writes the stores and the P-code and never looks for FFDec, so
// its messages carry no injection warning.
OperationOptions file_only() {
    OperationOptions options;
    options.do_inject = false;
    return options;
}

QString red_scheme() {
    return engine_testing::scheme_xml({{"Hair_Swap", 0xFF0000}, {"Cloth_Swap", 0x00FF00}});
}

class Operations : public EngineTest {
protected:
    QString pcode() const { return file("export/MultiColorSwap.pcode"); }
    ordered_json normal_store() const {
        return load_installed_schemes(file("installed_schemes.json"));
    }
    ordered_json team_store() const {
        return load_installed_schemes(file("installed_team_schemes.json"));
    }
};

} // namespace

// The cases share one data root and run in order. The install of "A/B" is what the later uninstall
// of "AB" removes, because both names map to one store entry; "C" and TeamBlue4 are installed and
// then removed the same way.
TEST_F(Operations, MessagesOfEachOutcome) {
    const QString out = pcode();
    // A missing FFDec makes injection fail at once, while the store and P-code steps still run.
    OperationOptions inject;
    inject.ffdec_path = kNoFfdec;
    struct Case {
        const char *what;
        std::function<OpResult()> run;
        bool success;
        QString message;
        bool has_output;
    };
    const std::vector<Case> cases = {
        {"install, file only",
         [&] { return install_scheme_and_inject(red_scheme(), "A/B", 33, base(), file_only()); },
         true, "\"A/B\" agregado. Pcode generado en " + out + ".", true},
        {"install, injection failed",
         [&] { return install_scheme_and_inject(red_scheme(), "C", 34, base(), inject); }, true,
         "\"C\" agregado y pcode generado en " + out + ", pero la inyeccion automatica fallo: " +
             kNoFfdecError + " Podes inyectarlo a mano con FFDec.",
         true},
        {"team install, file only",
         [&] {
             return install_team_scheme_and_inject(red_scheme(), "Rojo", "TeamRed1", base(),
                                                   file_only());
         },
         true, "\"Rojo\" instalado en TeamRed1. Pcode generado en " + out + ".", true},
        {"team install, injection failed",
         [&] {
             return install_team_scheme_and_inject(red_scheme(), "Azul", "TeamBlue4", base(),
                                                   inject);
         },
         true,
         "\"Azul\" instalado en TeamBlue4 y pcode generado en " + out +
             ", pero la inyeccion automatica fallo: " + kNoFfdecError +
             " Podes inyectarlo a mano con FFDec.",
         true},
        {"team install, invalid slot",
         [&] {
             return install_team_scheme_and_inject(red_scheme(), "Verde", "TeamGreen1", base(),
                                                   file_only());
         },
         false, "\"TeamGreen1\" no es un slot de equipo valido.", false},
        {"uninstall, not installed", [&] { return uninstall_scheme("A/B", base(), file_only()); },
         false, "\"A/B\" no esta instalado.", false},
        {"uninstall, file only", [&] { return uninstall_scheme("AB", base(), file_only()); }, true,
         "\"AB\" quitado. Pcode actualizado en " + out + ".", true},
        {"uninstall, injection failed", [&] { return uninstall_scheme("C", base(), inject); }, true,
         "\"C\" quitado y pcode actualizado en " + out +
             ", pero la reinyeccion automatica fallo: " + kNoFfdecError +
             " Podes inyectarlo a mano con FFDec.",
         true},
        {"team uninstall, not installed",
         [&] { return uninstall_team_scheme("TeamRed2", base(), file_only()); }, false,
         "\"TeamRed2\" no tiene ningun color instalado.", false},
        {"team uninstall, file only",
         [&] { return uninstall_team_scheme("TeamRed1", base(), file_only()); }, true,
         "\"TeamRed1\" vaciado. Pcode actualizado en " + out + ".", true},
        {"team uninstall, injection failed",
         [&] { return uninstall_team_scheme("TeamBlue4", base(), inject); }, true,
         "\"TeamBlue4\" vaciado y pcode actualizado en " + out +
             ", pero la reinyeccion automatica fallo: " + kNoFfdecError +
             " Podes inyectarlo a mano con FFDec.",
         true},
    };
    for (const Case &c : cases) {
        const OpResult result = c.run();
        EXPECT_EQ(result.success, c.success) << c.what;
        EXPECT_EQ(result.message, c.message) << c.what;
        // An output path is present whenever the P-code was written, even when injection then
        // failed.
        EXPECT_EQ(result.output_path, c.has_output ? std::optional(out) : std::nullopt) << c.what;
        EXPECT_FALSE(result.injected) << c.what;
    }
    // Every install in the cases is undone by a later case, so both stores end empty.
    EXPECT_TRUE(normal_store().empty());
    EXPECT_TRUE(team_store().empty());
}

TEST_F(Operations, InstallRecordsTheSchemeUnderItsStoreName) {
    ASSERT_TRUE(install_scheme_and_inject(red_scheme(), "First", 40, base(), file_only()).success);
    ASSERT_TRUE(install_scheme_and_inject(red_scheme(), "A/B", 33, base(), file_only()).success);
    const QString green = engine_testing::scheme_xml({{"Hair_Swap", 0x00FF00}});
    // AB is the same store name as A/B: replaced in place, with the new colours and pushbyte.
    ASSERT_TRUE(
        install_scheme_and_inject(green, "AB", QString(" 45 "), base(), file_only()).success);
    // A name with nothing usable left is stored under "ColourScheme", while the message keeps
    // "?*"; "+32" is read as 32.
    const OpResult odd = install_scheme_and_inject(red_scheme(), "?*", "+32", base(), file_only());
    EXPECT_EQ(odd.message, "\"?*\" agregado. Pcode generado en " + pcode() + ".");

    const ordered_json store = normal_store();
    std::vector<std::string> keys;
    for (const auto &[key, value] : store.items())
        keys.push_back(key);
    // AB replaced A/B in its own position, so the order stays that of first insertion.
    EXPECT_EQ(keys, (std::vector<std::string>{"First", "AB", "ColourScheme"}));
    EXPECT_EQ(store["AB"]["pushbyte"], 45);
    // Hair_Swap lands at index 2 and Cloth_Swap at 28. AB sets no Cloth_Swap, so index 28 holds 0
    // there.
    EXPECT_EQ(store["AB"]["colors"][2], 0x00FF00);
    EXPECT_EQ(store["AB"]["colors"][28], 0);
    EXPECT_EQ(store["First"]["colors"][28], 0x00FF00);
    EXPECT_EQ(store["ColourScheme"]["pushbyte"], 32);
    // Each entry holds exactly two fields, with colors first.
    EXPECT_EQ(store["AB"].size(), 2u);
    EXPECT_EQ(store["AB"].begin().key(), "colors");

    // My:Scheme is kept as MyScheme, and only that name removes it.
    ASSERT_TRUE(
        install_scheme_and_inject(red_scheme(), "My:Scheme", 36, base(), file_only()).success);
    // The store holds the cleaned name, so the name as typed does not match it.
    EXPECT_EQ(uninstall_scheme("My:Scheme", base(), file_only()).message,
              "\"My:Scheme\" no esta instalado.");
    EXPECT_TRUE(uninstall_scheme("MyScheme", base(), file_only()).success);
    EXPECT_FALSE(normal_store().contains("MyScheme"));

    // A name removed and installed again goes to the end.
    ASSERT_TRUE(uninstall_scheme("First", base(), file_only()).success);
    ASSERT_TRUE(install_scheme_and_inject(red_scheme(), "First", 41, base(), file_only()).success);
    // Removal followed by a new install appends the entry instead of restoring its old position.
    EXPECT_EQ(normal_store().back()["pushbyte"], 41);
}

TEST_F(Operations, PushbyteConversion) {
    // Accepted values run from 1 to 64. Text may carry spaces, a sign and leading zeros, and
    // doubles are truncated, so 44.9 gives 44.
    const std::vector<std::pair<QVariant, qint64>> accepted = {
        {QVariant(32), 32},
        {QVariant("51"), 51},
        {QVariant(" +08 "), 8},
        {QVariant(44.9), 44},
        {QVariant(qulonglong(64)), 64},
        {QVariant(1.0f), 1},
        {QVariant(QByteArray("\t7\n")), 7},
    };
    for (const auto &[value, expected] : accepted) {
        const OpResult result =
            install_scheme_and_inject(red_scheme(), "P", value, base(), file_only());
        EXPECT_TRUE(result.success)
            << value.toString().toStdString() << result.message.toStdString();
        EXPECT_EQ(normal_store()["P"]["pushbyte"], expected) << value.toString().toStdString();
    }

    // Every refused value below must leave these bytes unchanged.
    ASSERT_TRUE(install_scheme_and_inject(red_scheme(), "Kept", 33, base(), file_only()).success);
    const QByteArray before = read_all(file("installed_schemes.json"));
    // Refused values include 0 and 65 just outside the range, 64.99 + 1 = 65.99 after truncation,
    // decimal or exponent text, an empty or null value, NaN, and text or unsigned values too
    // large.
    const std::vector<QVariant> refused = {
        QVariant("abc"),
        QVariant("3.5"),
        QVariant(""),
        QVariant("1e2"),
        QVariant(0),
        QVariant(65),
        QVariant(-3),
        QVariant(64.99 + 1),
        QVariant(-0.5),
        QVariant(),
        QVariant(std::numeric_limits<double>::quiet_NaN()),
        QVariant("99999999999999999999"),
        QVariant(qulonglong(1) << 63),
        QVariant(QStringList{"32"}),
    };
    for (const QVariant &value : refused) {
        const OpResult result =
            install_scheme_and_inject(red_scheme(), "Kept", value, base(), file_only());
        EXPECT_FALSE(result.success) << value.toString().toStdString();
        EXPECT_TRUE(result.message.startsWith("Fallo la generacion: pushbyte invalido"))
            << result.message.toStdString();
        EXPECT_FALSE(result.output_path);
    }
    EXPECT_EQ(read_all(file("installed_schemes.json")), before);
}

TEST_F(Operations, BadInputLeavesTheStoresAlone) {
    ASSERT_TRUE(install_scheme_and_inject(red_scheme(), "Kept", 33, base(), file_only()).success);
    ASSERT_TRUE(
        install_team_scheme_and_inject(red_scheme(), "Kept", "TeamRed1", base(), file_only())
            .success);
    const QByteArray normal_before = read_all(file("installed_schemes.json"));
    const QByteArray team_before = read_all(file("installed_team_schemes.json"));

    // Cases: an unclosed element, text that is not XML, a root with no keys, an empty string, and
    // a root holding text but no key elements.
    for (const QString &xml :
         {QString("<ColorSchemeType><Hair_Swap>"), QString("no xml"), QString("<ColorSchemeType/>"),
          QString(), QString("<ColorSchemeType>#FF0000</ColorSchemeType>")}) {
        const OpResult normal = install_scheme_and_inject(xml, "New", 40, base(), file_only());
        const OpResult team =
            install_team_scheme_and_inject(xml, "New", "TeamRed2", base(), file_only());
        for (const OpResult &r : {normal, team}) {
            EXPECT_FALSE(r.success) << xml.toStdString();
            EXPECT_TRUE(r.message.startsWith("Fallo la generacion: ")) << r.message.toStdString();
            // The prefix alone is not enough; each failure carries a reason after it.
            EXPECT_GT(r.message.size(), QString("Fallo la generacion: ").size());
            EXPECT_FALSE(r.output_path);
            EXPECT_FALSE(r.injected);
        }
    }
    EXPECT_EQ(read_all(file("installed_schemes.json")), normal_before);
    EXPECT_EQ(read_all(file("installed_team_schemes.json")), team_before);

    // An invalid slot is refused before anything is written anywhere.
    const QString elsewhere = m_home.path("other-profile");
    EXPECT_FALSE(
        install_team_scheme_and_inject(red_scheme(), "x", "TeamGreen1", elsewhere, {}).success);
    EXPECT_FALSE(QFileInfo::exists(elsewhere));
}

// A store that is not JSON is read as empty and overwritten by the next save, so each store then
// holds only the new entry.
TEST_F(Operations, NonJsonStoreIsReplacedByTheNextInstall) {
    write_all(file("installed_schemes.json"), "{ \"broken\": ");
    write_all(file("installed_team_schemes.json"), "\x00\x01 not json");
    ASSERT_TRUE(install_scheme_and_inject(red_scheme(), "Only", 33, base(), file_only()).success);
    ASSERT_TRUE(
        install_team_scheme_and_inject(red_scheme(), "T", "TeamRed3", base(), file_only()).success);
    EXPECT_EQ(normal_store().size(), 1u);
    EXPECT_TRUE(normal_store().contains("Only"));
    EXPECT_EQ(team_store().size(), 1u);
    EXPECT_EQ(team_store()["TeamRed3"]["scheme_name"], "T");
}

TEST_F(Operations, FailuresAfterTheStoreWasSavedKeepTheChange) {
    ASSERT_TRUE(install_scheme_and_inject(red_scheme(), "Gone", 33, base(), file_only()).success);
    ASSERT_TRUE(
        install_team_scheme_and_inject(red_scheme(), "T", "TeamRed1", base(), file_only()).success);
    QFile::remove(pcode());
    QDir().rmdir(file("export"));
    // A plain file named "export" stops the P-code from being written after the store was already
    // saved.
    write_all(file("export"), "a file where the folder should be");

    const OpResult install =
        install_scheme_and_inject(red_scheme(), "New", 34, base(), file_only());
    EXPECT_FALSE(install.success);
    EXPECT_TRUE(install.message.startsWith("Fallo la generacion: "));
    // The failure comes after the save, so the new entry stays in the store.
    EXPECT_TRUE(normal_store().contains("New"));

    const OpResult removal = uninstall_scheme("Gone", base(), file_only());
    EXPECT_FALSE(removal.success);
    EXPECT_TRUE(removal.message.startsWith("Fallo al quitar el color: "))
        << removal.message.toStdString();
    EXPECT_FALSE(normal_store().contains("Gone"));

    const OpResult team = uninstall_team_scheme("TeamRed1", base(), file_only());
    EXPECT_FALSE(team.success);
    EXPECT_TRUE(team.message.startsWith("Fallo al quitar el color de equipo: "));
    EXPECT_TRUE(team_store().empty());
    // The emptied team store is still written as "{}" even though the P-code step failed.
    EXPECT_EQ(read_all(file("installed_team_schemes.json")), "{}");
}

TEST_F(Operations, RemovingTheLastNormalSchemeKeepsTheTeamBlocks) {
    ASSERT_TRUE(install_scheme_and_inject(red_scheme(), "N", 33, base(), file_only()).success);
    ASSERT_TRUE(
        install_team_scheme_and_inject(red_scheme(), "T", "TeamYellow2", base(), file_only())
            .success);
    std::vector<QString> lines;
    OperationOptions logged = file_only();
    logged.log = [&](const QString &line) { lines.push_back(line); };
    // Removing the only normal scheme still rewrites the P-code with the team block in it.
    ASSERT_TRUE(uninstall_scheme("N", base(), logged).success);
    EXPECT_TRUE(lines.empty()); // the verbose switch is off in the tests

    const QString text = QString::fromUtf8(read_all(pcode()));
    EXPECT_EQ(text.split("\r\n").size(), 34 + 45 + 5);
    // The team slot's code is written into the method although the normal store is empty.
    EXPECT_TRUE(text.contains("getproperty QName(PackageNamespace(\"\",\"4\"),\"_-gQ\")"));
    EXPECT_TRUE(text.contains("; ---- TeamYellow2 (_-a6H)"));
    EXPECT_EQ(read_all(file("installed_schemes.json")), "{}");
    // Team blocks are written although the hidden team list shows nothing.
    EXPECT_TRUE(list_installed_team_schemes(base()).isEmpty());
}

// A key that is not a valid slot name is still removable, while installing refuses such a slot.
TEST_F(Operations, TeamSlotRemovalAcceptsAnyStoredKey) {
    write_all(file("installed_team_schemes.json"),
              R"({"Legacy": {"colors": [], "scheme_name": "old"}})");
    const OpResult result = uninstall_team_scheme("Legacy", base(), file_only());
    EXPECT_TRUE(result.success) << result.message.toStdString();
    EXPECT_TRUE(team_store().empty());
}

// Six threads install three schemes each, with 18 distinct names and pushbytes from 32 to 37, all
// within range. A lost update between overlapping saves would leave fewer than 18 entries or
// blocks.
TEST_F(Operations, OverlappingInstallsLoseNothing) {
    constexpr int kThreads = 6;
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            for (int round = 0; round < 3; ++round) {
                const QString name = QStringLiteral("S%1-%2").arg(i).arg(round);
                install_scheme_and_inject(red_scheme(), name, 32 + i, base(), file_only());
            }
        });
    }
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(normal_store().size(), size_t(kThreads * 3));
    const QString text = QString::fromUtf8(read_all(pcode()));
    // Each installed scheme appears as one block marker in the final P-code.
    EXPECT_EQ(text.count("; ---- S"), kThreads * 3);
}

TEST_F(Operations, EnginePaths) {
    // engine_paths() reports the root that configure_paths set, so this call must come first.
    configure_paths(base());
    const EnginePaths paths = engine_paths();
    EXPECT_EQ(paths.base, base());
    EXPECT_EQ(paths.img, base() + "/img");
    EXPECT_EQ(paths.export_dir, base() + "/export");
    EXPECT_EQ(paths.import_dir, base() + "/import");
    EXPECT_EQ(paths.merged_pcode, base() + "/export/MultiColorSwap.pcode");
    EXPECT_EQ(paths.pushbyte_map, base() + "/pushbyte_map.json");
}

/*
 * Tests how the launcher chooses, copies and loads the engine definitions file in packaged and
 * unpacked runs. The fixture fakes a packaged run by setting APPIMAGE and APPDIR and pointing the
 * program directory at a temporary package folder. The data root holds the persisted engine
 * copies, the cache folders and the build fingerprint marker. The tests cover the fingerprint
 * digest, wiping the cache when the marker differs, falling back from a damaged persisted engine,
 * the first-start copy and load failures. Unpacked runs read straight from the program folder and
 * leave the data root untouched.
 */
#include "shell_fixture.h"
#include "test_env.h"

#include "common/errors.h"
#include "common/paths.h"
#include "scheme_engine/definitions.h"
#include "shell/engine_loading.h"
#include "shell/messages.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using testing_support::read_all;
using testing_support::ScopedEnv;
using testing_support::TempHome;
using testing_support::write_all;

namespace {

// A packaged run: the package unpacked into <home>/pkg, the distributable in <home>/dist.
class PackagedRun : public ::testing::Test {
protected:
    // home is declared before m_image and m_appdir, so it is built first and home.path is usable
    // in their initialisers. Reordering the members would break this. Destruction runs in reverse,
    // so the environment is restored before the temporary home goes away.
    PackagedRun()
        : m_image("APPIMAGE", home.path(QStringLiteral("dist/RavoZovification.AppImage")))
        , m_appdir("APPDIR", home.path(QStringLiteral("pkg"))) {
        QDir().mkpath(package());
        common::set_program_dir(package());
    }
    // Points the program directory back at the build's binary folder, so later tests in the same
    // process do not resolve files against the removed package folder.
    ~PackagedRun() override { common::set_program_dir(QStringLiteral(RZ_BIN_DIR)); }

    QString package() const { return home.path(QStringLiteral("pkg")); }
    QString in_package(const QString &name) const { return QDir(package()).filePath(name); }
    QString in_root(const QString &name) const { return QDir(home.data_root()).filePath(name); }

    TempHome home;

private:
    ScopedEnv m_image;
    ScopedEnv m_appdir;
};

// Gives the lowercase hex SHA-256 of the bytes, which is the form the fingerprint is compared
// against in these tests.
QString sha256_hex(const QByteArray &bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace

TEST_F(PackagedRun, FingerprintDigestsThePresentFilesInOrder) {
    // With no package files present, the fingerprint is the digest of empty input.
    EXPECT_EQ(AppLauncher::compute_build_fingerprint(), sha256_hex(""));
    // styles.css is written first, yet the expected digest input is "defscss\r\n". So AppPublic is
    // hashed before styles.css by a fixed order, and the raw bytes are joined with nothing between
    // them.
    write_all(in_package("styles.css"), "css\r\n");
    write_all(in_package("AppPublic"), "defs");
    // "app.js" and the others are missing and count for nothing; line ends stay as stored.
    EXPECT_EQ(AppLauncher::compute_build_fingerprint(), sha256_hex("defscss\r\n"));
}

TEST_F(PackagedRun, StaleCacheIsWipedOnlyWhenTheMarkerDiffers) {
    struct Case {
        const char *name;
        std::optional<QByteArray> marker; // nothing: no marker file
        bool wiped;
    };
    // The fingerprint is computed once from a package holding only index.html, and every case's
    // marker is compared against this value.
    write_all(in_package("index.html"), "<html></html>");
    const QString fingerprint = AppLauncher::compute_build_fingerprint();
    // The two "same build" cases show the marker is compared after surrounding blanks and line
    // breaks are trimmed.
    const Case cases[] = {
        {"first start", std::nullopt, true},
        {"same build, line break after it", fingerprint.toUtf8() + "\n", false},
        {"same build, blanks around it", "  " + fingerprint.toUtf8() + " ", false},
        {"another build", QByteArray("0123"), true},
    };
    // Each case rebuilds the same start: the three cache folders each hold a file, config.json
    // exists, and the marker is removed and then written only if the case has one.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const char *dir : {"engine", "webview_data", "updates"})
            write_all(in_root(QString::fromLatin1(dir) + QStringLiteral("/kept")), "x");
        write_all(in_root("config.json"), "{}");
        QFile::remove(in_root("build_fingerprint.txt"));
        if (c.marker)
            write_all(in_root("build_fingerprint.txt"), *c.marker);

        AppLauncher::_reset_stale_cache_if_new_build();

        // When wiped, the cache folders are removed whole. config.json always survives. The marker
        // is then rewritten as the bare fingerprint, without a line break.
        for (const char *dir : {"engine", "webview_data", "updates"})
            EXPECT_EQ(QFileInfo::exists(in_root(QString::fromLatin1(dir))), !c.wiped) << dir;
        EXPECT_TRUE(QFileInfo::exists(in_root("config.json")));
        if (c.wiped)
            EXPECT_EQ(read_all(in_root("build_fingerprint.txt")), fingerprint.toUtf8());
    }
}

// The marker matches the current build, so the engine folder is kept. The persisted AppAllInOne is
// not valid definitions, so the loader deletes it and uses the persisted AppPublic instead of the
// packaged AppAllInOne.
TEST_F(PackagedRun, DamagedPersistedFullEngineFallsBackToPersistedPublicOne) {
    write_all(in_package("AppAllInOne"), shell_testing::definitions_text("_-PKG"));
    write_all(in_root("build_fingerprint.txt"), AppLauncher::compute_build_fingerprint().toUtf8());
    write_all(in_root("engine/AppAllInOne"), "DEFAULT_CLASS = \"_-BAD\"\n");
    write_all(in_root("engine/AppPublic"), shell_testing::definitions_text("_-PUB"));

    EXPECT_EQ(AppLauncher::_load_allinone_module(), in_root("engine/AppPublic"));
    EXPECT_EQ(AppPublic::get_identifiers().cls, "_-PUB");
    EXPECT_FALSE(QFileInfo::exists(in_root("engine/AppAllInOne")));
}

// There is no marker, so this counts as a new build. Only AppAllInOne is copied into the engine
// folder, although AppPublic is packaged too, and the copy keeps the package file's modification
// time.
TEST_F(PackagedRun, FirstStartCopiesOnlyTheFullEngineWithItsTime) {
    write_all(in_package("AppAllInOne"), shell_testing::definitions_text("_-ALL"));
    write_all(in_package("AppPublic"), shell_testing::definitions_text("_-PUB"));
    // The time is three days in the past, so a copy stamped with the current time would fail the
    // comparison, which is made at one-second resolution.
    const QDateTime old_time = QDateTime::currentDateTime().addDays(-3);
    {
        QFile file(in_package("AppAllInOne"));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(old_time, QFileDevice::FileModificationTime));
    }

    EXPECT_EQ(AppLauncher::_load_allinone_module(), in_root("engine/AppAllInOne"));
    EXPECT_EQ(AppPublic::get_identifiers().cls, "_-ALL");
    EXPECT_FALSE(QFileInfo::exists(in_root("engine/AppPublic")));
    EXPECT_EQ(QFileInfo(in_root("engine/AppAllInOne")).lastModified().toSecsSinceEpoch(),
              old_time.toSecsSinceEpoch());
}

// The marker differs, so the engine folder is wiped and its _-OLD copy is replaced by the packaged
// _-31J one. The returned path is still the persisted location.
TEST_F(PackagedRun, NewBuildDiscardsIdentifiersAnEarlierRefreshWrote) {
    write_all(in_package("AppPublic"), shell_testing::definitions_text("_-31J"));
    write_all(in_root("build_fingerprint.txt"), "fingerprint of the previous build");
    write_all(in_root("engine/AppPublic"), shell_testing::definitions_text("_-OLD"));

    EXPECT_EQ(AppLauncher::_load_allinone_module(), in_root("engine/AppPublic"));
    EXPECT_EQ(AppPublic::get_identifiers().cls, "_-31J");
}

// There is no definitions file in the package. The loader must throw AppError with the
// NOT_PACKAGED message, and FAIL is reached only if it returns.
TEST_F(PackagedRun, PackageWithoutDefinitionsFailsToLoad) {
    try {
        AppLauncher::_load_allinone_module();
        FAIL() << "loaded without any definitions file";
    } catch (const common::AppError &e) {
        EXPECT_EQ(e.message(), QString::fromUtf8(AppLauncher::msg::NOT_PACKAGED));
    }
}

TEST_F(PackagedRun, DamagedPackagedCopyIsALoadFailure) {
    write_all(in_package("AppAllInOne"), "not definitions");
    write_all(in_package("AppPublic"), shell_testing::definitions_text("_-PUB"));
    // The first packaged file is the one in use; a bad one is fatal, not skipped.
    EXPECT_THROW(AppLauncher::_load_allinone_module(), common::AppError);
}

// Without the packaged-run setup, the loader reads from the program folder itself. AppPublic is
// used while it is the only file, and AppAllInOne takes precedence on the next load once it
// appears.
TEST(UnpackedRun, ReadsFromTheProgramFolderWithoutFingerprint) {
    TempHome home;
    const QString program = home.path(QStringLiteral("install"));
    common::set_program_dir(program);
    write_all(QDir(program).filePath("AppPublic"), shell_testing::definitions_text("_-PUB"));

    EXPECT_EQ(AppLauncher::_load_allinone_module(), QDir(program).filePath("AppPublic"));
    EXPECT_EQ(AppPublic::get_identifiers().cls, "_-PUB");

    write_all(QDir(program).filePath("AppAllInOne"), shell_testing::definitions_text("_-ALL"));
    EXPECT_EQ(AppLauncher::_load_allinone_module(), QDir(program).filePath("AppAllInOne"));
    EXPECT_EQ(AppPublic::get_identifiers().cls, "_-ALL");

    // This kind of run creates neither a fingerprint marker nor an engine folder in the data root.
    const QDir root(home.data_root());
    EXPECT_FALSE(QFileInfo::exists(root.filePath("build_fingerprint.txt")));
    EXPECT_FALSE(QFileInfo::exists(root.filePath("engine")));
    common::set_program_dir(QStringLiteral(RZ_BIN_DIR));
}

// The program folder is never created, so no definitions file can be read and loading throws.
TEST(UnpackedRun, UnreadableDefinitionsFailToLoad) {
    TempHome home;
    common::set_program_dir(home.path(QStringLiteral("empty-install")));
    EXPECT_THROW(AppLauncher::_load_allinone_module(), common::AppError);
    common::set_program_dir(QStringLiteral(RZ_BIN_DIR));
}

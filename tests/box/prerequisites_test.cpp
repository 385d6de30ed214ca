// Java and FFDec provisioning against a real HTTP server on 127.0.0.1.
#include "archives.h"
#include "test_env.h"
#include "test_server.h"

#include "common/paths.h"
#include "common/settings.h"
#include "identifier_refresh/toolchain.h"
#include "shell/prerequisites.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <gtest/gtest.h>

#include <filesystem>

using box_testing::Kind;
using box_testing::make_archive;
using box_testing::Member;
using testing_support::ScopedEnv;
using testing_support::TempHome;
using testing_support::TestServer;
using testing_support::write_all;

namespace {

// The paths the local server offers the two archives under. The release records point their links
// at them.
const QByteArray FFDEC_ARCHIVE = "/version25.0.0/ffdec_25.0.0.zip";
const QByteArray JAVA_ARCHIVE = "/binary/OpenJDK17U-jre.tar.xz";

// Lowercase hex text, the form the Java record publishes as is; FFDec's digest gets a "sha256:"
// prefix in front of it.
QByteArray sha256(const QByteArray &bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QByteArray java_record_target() {
    // Built from the same mapping the code uses for the current CPU, so the record is served at
    // exactly the path requested on this machine.
    const auto [os, arch] = AppLauncher::_adoptium_os_arch(QSysInfo::currentCpuArchitecture());
    return QStringLiteral("/v3/assets/latest/17/hotspot?architecture=%1&image_type=jre&os=%2"
                          "&vendor=eclipse")
        .arg(arch, os)
        .toUtf8();
}

// What the runtime's release archive holds: a top folder with bin/java, a library, a link
// between its own folders, plus members that try to get out.
std::vector<Member> java_members() {
    return {
        {QStringLiteral("jdk-17.0.9+9-jre/bin/java"), "#!/bin/sh\n", false, 0644},
        {QStringLiteral("jdk-17.0.9+9-jre/bin/keytool"), "#!/bin/sh\n", false, 0644},
        {QStringLiteral("jdk-17.0.9+9-jre/lib/libjli.so"), "elf", false, 0644},
        {QStringLiteral("jdk-17.0.9+9-jre/legal/LICENSE"), "../lib/libjli.so", true},
        {QStringLiteral("jdk-17.0.9+9-jre/legal/passwd"), "/etc/passwd", true},
        {QStringLiteral("../../evil-java.txt"), "x", false, 0644},
    };
}

std::vector<Member> ffdec_members() {
    return {
        {QStringLiteral("ffdec.sh"), "#!/bin/sh\n", false, 0644},
        {QStringLiteral("ffdec.jar"), "jar", false, 0644},
        {QStringLiteral("../evil-ffdec.txt"), "x", false, 0644},
    };
}

// One JRE package whose link points at the local server; the checksum is inserted verbatim, so an
// empty one publishes no usable sum.
QByteArray java_record(const QString &base, const QByteArray &checksum) {
    return "[{\"binary\": {\"image_type\": \"jre\", \"package\": {\"name\": \"jre.tar.xz\", "
           "\"link\": \"" +
           base.toUtf8() + JAVA_ARCHIVE + "\", \"checksum\": \"" + checksum +
           "\"}}, \"version\": {\"major\": 17}}]";
}

// A second asset with a similar name and a bogus digest sits first. Installs succeed only if the
// digest of the exact archive name is the one used.
QByteArray ffdec_record(const QByteArray &digest) {
    return R"({"assets": [{"name": "ffdec_25.0.0_lib.zip", "digest": "sha256:00"},
                          {"name": "ffdec_25.0.0.zip", "digest": ")" +
           digest + R"("}]})";
}

// A private home and program folder (an unpacked run keeps its prerequisites there), an
// empty PATH so the system's own Java is not found, and the download hosts pointed at a
// local server that offers both archives with their published digests.
class Provisioning : public ::testing::Test {
protected:
    // m_home is declared before m_path, and members initialize in declaration order, so
    // m_home.path is ready here.
    Provisioning()
        : m_path("PATH", m_home.path(QStringLiteral("emptybin")))
        , m_java_home("JAVA_HOME", QString()) {
        QDir().mkpath(m_home.path(QStringLiteral("emptybin")));
        QDir().mkpath(program());
        // Points the program folder at the private home so an install lands there. The destructor
        // points it back at the build's own folder.
        common::set_program_dir(program());
        common::override_setting(common::setting::JAVA_API_BASE, server.base());
        common::override_setting(common::setting::FFDEC_RELEASE_BASE, server.base());
        common::override_setting(common::setting::FFDEC_RELEASE_API,
                                 server.base() + QStringLiteral("/record"));
        serve_java(make_archive(Kind::TarXz, java_members()));
        serve_ffdec(make_archive(Kind::Zip, ffdec_members()));
    }
    ~Provisioning() override { common::set_program_dir(QStringLiteral(RZ_BIN_DIR)); }

    // A null published value means the archive's real digest. An empty but non-null one is
    // published as it stands, which is how the refused cases publish nothing.
    void serve_java(const QByteArray &archive, const QByteArray &published = {}) {
        server.set(JAVA_ARCHIVE, archive);
        server.set(java_record_target(),
                   java_record(server.base(), published.isNull() ? sha256(archive) : published));
    }
    void serve_ffdec(const QByteArray &archive, const QByteArray &published = {}) {
        server.set(FFDEC_ARCHIVE, archive);
        server.set("/record",
                   ffdec_record(published.isNull() ? "sha256:" + sha256(archive) : published));
    }

    QString program() const { return m_home.path(QStringLiteral("program")); }
    QString prereqs() const { return program() + QStringLiteral("/prerequisites"); }
    QString jre_bin() const { return prereqs() + QStringLiteral("/jre/jdk-17.0.9+9-jre/bin"); }
    QString ffdec_dir() const { return prereqs() + QStringLiteral("/ffdec"); }
    QString empty_bin() const { return m_home.path(QStringLiteral("emptybin")); }

    // Collects each logged line so tests can check exact messages and confirm that a quiet start
    // logged nothing.
    common::LogFn log() {
        return [this](const QString &line) { lines << line; };
    }
    bool logged(const QString &line) const { return lines.contains(line); }
    bool logged_start(const QString &start) const {
        for (const QString &line : lines)
            if (line.startsWith(start))
                return true;
        return false;
    }

    TempHome m_home;
    ScopedEnv m_path;
    ScopedEnv m_java_home;
    // Declared after the home and environment members; its base address is only read in the
    // constructor's body.
    TestServer server{TestServer::Mode::Plain};
    QStringList lines;
};

TEST_F(Provisioning, InstallsVerifiedArchivesInsideTheirFoldersAndTheNextStartMakesNoRequest) {
    AppLauncher::ensure_prerequisites(log());

    const QString java = jre_bin() + QStringLiteral("/java");
    EXPECT_TRUE(QFileInfo(java).isExecutable());
    EXPECT_TRUE(QFileInfo(jre_bin() + QStringLiteral("/keytool")).isExecutable());
    EXPECT_TRUE(logged(QStringLiteral("[*] Java portable listo: ") + java))
        << lines.join('\n').toStdString();
    EXPECT_TRUE(
        logged(QStringLiteral("[*] FFDec listo: ") + ffdec_dir() + QStringLiteral("/ffdec.sh")));
    EXPECT_TRUE(logged(QStringLiteral("[*] Descargando ") + server.base() +
                       QString::fromLatin1(JAVA_ARCHIVE) + QStringLiteral(" ...")));
    EXPECT_TRUE(logged(QStringLiteral("[*] Descarga completa, extrayendo...")));
    EXPECT_TRUE(logged(QStringLiteral("[*] Listo en ") + ffdec_dir()));

    // The launcher's folder went first on PATH after the runtime's.
    const QChar sep = QDir::listSeparator();
    // The launcher's folder comes first, then the runtime's bin, then the original PATH.
    EXPECT_EQ(qEnvironmentVariable("PATH"), ffdec_dir() + sep + jre_bin() + sep + empty_bin());
    EXPECT_TRUE(QFileInfo(ffdec_dir() + QStringLiteral("/ffdec.sh")).isExecutable());
    const QFileInfo alias(ffdec_dir() + QStringLiteral("/ffdec"));
    EXPECT_TRUE(alias.isSymLink());
    EXPECT_EQ(QFile::symLinkTarget(alias.absoluteFilePath()),
              ffdec_dir() + QStringLiteral("/ffdec.sh"));
    // The link itself stores the relative name "ffdec.sh", while symLinkTarget above resolves it
    // to the full path.
    EXPECT_EQ(std::filesystem::read_symlink(alias.absoluteFilePath().toStdString()).string(),
              "ffdec.sh");

    // A link between the runtime's own folders is kept; one leading out and members with
    // ".." in their names are not.
    const QString legal = prereqs() + QStringLiteral("/jre/jdk-17.0.9+9-jre/legal/");
    // "../lib/libjli.so" stays inside the runtime's folder and becomes a link; "/etc/passwd"
    // points outside and no link is made.
    EXPECT_TRUE(QFileInfo(legal + QStringLiteral("LICENSE")).isSymLink());
    EXPECT_FALSE(QFileInfo(legal + QStringLiteral("passwd")).isSymLink());
    // "../../evil-java.txt" would climb out of the runtime folder; neither place it could reach
    // holds it.
    EXPECT_FALSE(QFileInfo::exists(m_home.path(QStringLiteral("evil-java.txt"))));
    EXPECT_FALSE(QFileInfo::exists(program() + QStringLiteral("/evil-java.txt")));
    EXPECT_FALSE(QFileInfo::exists(prereqs() + QStringLiteral("/evil-ffdec.txt")));

    // The next start: PATH as a fresh process has it, and the copies are found offline.
    server.clear_requests();
    lines.clear();
    // A fresh process would not have the folders added above, so PATH is reset to the empty folder
    // alone.
    ScopedEnv fresh_path("PATH", empty_bin());
    EXPECT_TRUE(AppLauncher::ensure_java(log()));
    EXPECT_TRUE(AppLauncher::ensure_ffdec(log()));
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(lines.isEmpty()) << lines.join('\n').toStdString();
    // ensure_java put the runtime's bin back on PATH from the copy it found on disk.
    EXPECT_TRUE(qEnvironmentVariable("PATH").contains(jre_bin() + sep));
}

struct RefusedCase {
    const char *name;
    bool java; // else FFDec
    bool tamper;
    // An empty string is not null, so "" publishes an empty value instead of the real digest.
    QByteArray published; // null: the archive's real digest
    const char *reason;
};

// The fixture's server and private folders, run once per case below.
class RefusedArchive : public Provisioning, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedArchive, InstallsNothingAndLogsTheFailureWithTheReason) {
    const RefusedCase &c = GetParam();
    QByteArray archive =
        make_archive(c.java ? Kind::TarXz : Kind::Zip, c.java ? java_members() : ffdec_members());
    const QByteArray digest = sha256(archive);
    // The digest was taken before the bytes were appended, so the published sum belongs to the
    // untampered archive.
    if (c.tamper)
        archive.append("tampered");
    const QByteArray published =
        c.published.isNull() ? (c.java ? digest : "sha256:" + digest) : c.published;
    if (c.java)
        serve_java(archive, published);
    else
        serve_ffdec(archive, published);

    const bool ok = c.java ? AppLauncher::ensure_java(log()) : AppLauncher::ensure_ffdec(log());
    EXPECT_FALSE(ok);
    const QString dest = prereqs() + (c.java ? QStringLiteral("/jre") : QStringLiteral("/ffdec"));
    // A refused archive leaves no partial install behind in its destination.
    EXPECT_TRUE(QDir(dest).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    const QString start = c.java
                              ? QStringLiteral("[!] No se pudo instalar Java automaticamente: ")
                              : QStringLiteral("[!] No se pudo instalar FFDec automaticamente: ");
    ASSERT_TRUE(logged_start(start)) << lines.join('\n').toStdString();
    // The failure's reason is the last logged line.
    EXPECT_TRUE(lines.last().contains(QString::fromUtf8(c.reason))) << lines.last().toStdString();
    // A failed install adds nothing to PATH.
    EXPECT_EQ(qEnvironmentVariable("PATH"), empty_bin());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedArchive,
    ::testing::Values(
        RefusedCase{"java_tampered", true, true, {}, "no coincide con la publicada"},
        RefusedCase{"java_without_checksum", true, false, "", "no publica un paquete"},
        RefusedCase{"ffdec_tampered", false, true, {}, "no coincide con la publicada"},
        RefusedCase{"ffdec_without_published_digest", false, false, "",
                    "no se pudo obtener la suma SHA-256"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Provisioning, AJavaFileThatIsNoArchiveFailsJavaButNotFfdec) {
    // Served with a valid published digest, so only the content check can reject it.
    serve_java("just some bytes, neither zip nor tar");
    AppLauncher::ensure_prerequisites(log());
    EXPECT_TRUE(logged(QStringLiteral(
        "[!] No se pudo instalar Java automaticamente: El archivo descargado no es .zip ni "
        ".tar.gz. Instala un JDK/JRE a mano si el resto falla (en Bazzite: brew install "
        "openjdk, o dentro de distrobox).")))
        << lines.join('\n').toStdString();
    // The Java failure does not stop FFDec from being installed.
    EXPECT_TRUE(QFileInfo(ffdec_dir() + QStringLiteral("/ffdec.sh")).isFile());
    EXPECT_TRUE(
        logged(QStringLiteral("[*] FFDec listo: ") + ffdec_dir() + QStringLiteral("/ffdec.sh")));
}

TEST_F(Provisioning, AnArchiveWithoutTheProgramSaysSo) {
    // Both archives are valid and verified, but neither contains the program the installer looks
    // for.
    serve_java(make_archive(Kind::TarXz, {{QStringLiteral("jre/lib/rt.jar"), "x"}}));
    serve_ffdec(make_archive(Kind::Zip, {{QStringLiteral("docs/readme.txt"), "x"}}));
    EXPECT_FALSE(AppLauncher::ensure_java(log()));
    EXPECT_FALSE(AppLauncher::ensure_ffdec(log()));
    EXPECT_TRUE(
        logged(QStringLiteral("[!] Se descargo el JRE pero no se encontro bin/java adentro.")));
    EXPECT_TRUE(
        logged(QStringLiteral("[!] Se descargo FFDec pero no se encontro ffdec.sh adentro.")));
}

TEST_F(Provisioning, TheArchiveKindIsToldByContentNotByName) {
    const std::vector<Member> members{{QStringLiteral("top/bin/java"), "#!/bin/sh\n"},
                                      {QStringLiteral("top/lib/x"), "x"}};
    for (const Kind kind : {Kind::Zip, Kind::Tar, Kind::TarGz, Kind::TarBz2, Kind::TarXz}) {
        const QByteArray archive = make_archive(kind, members);
        // Every kind is served under a ".zip" name; extraction succeeding for each shows the
        // format is read from the bytes.
        server.set("/download.zip", archive);
        // A separate destination per kind keeps one extraction from satisfying the next check.
        const QString dest = m_home.path(QStringLiteral("out%1").arg(int(kind)));
        AppLauncher::_download_and_extract(server.base() + QStringLiteral("/download.zip"), dest,
                                           log(), sha256(archive));
        EXPECT_EQ(testing_support::read_all(dest + QStringLiteral("/top/lib/x")), "x")
            << "kind " << int(kind);
    }
}

TEST_F(Provisioning, ProgramsAlreadyThereAreUsedWithoutTheNetwork) {
    // FFDec the injector finds on PATH: the prerequisites folder is not even looked at and
    // PATH stays as it was.
    const QString tools = m_home.path(QStringLiteral("tools"));
    write_all(tools + QStringLiteral("/ffdec.sh"), "#!/bin/sh\n");
    // Owner read and execute only, enough for the launcher to count as executable.
    QFile::setPermissions(tools + QStringLiteral("/ffdec.sh"), QFile::ReadOwner | QFile::ExeOwner);
    ScopedEnv path("PATH", tools);
    EXPECT_TRUE(AppLauncher::ensure_ffdec(log()));
    EXPECT_EQ(qEnvironmentVariable("PATH"), tools);
    // Finding FFDec on PATH means its install folder is never created.
    EXPECT_FALSE(QFileInfo::exists(ffdec_dir()));

    // A runtime already in the prerequisites folder: only its java gets the execute bits.
    write_all(prereqs() + QStringLiteral("/jre/a/bin/java"), "#!/bin/sh\n");
    write_all(prereqs() + QStringLiteral("/jre/a/bin/other"), "x");
    EXPECT_TRUE(AppLauncher::ensure_java(log()));
    EXPECT_TRUE(QFileInfo(prereqs() + QStringLiteral("/jre/a/bin/java")).isExecutable());
    EXPECT_FALSE(QFileInfo(prereqs() + QStringLiteral("/jre/a/bin/other")).isExecutable());
    // PATH here is the tools folder set above, and the found runtime's bin goes in front of it.
    EXPECT_TRUE(qEnvironmentVariable("PATH").startsWith(prereqs() + QStringLiteral("/jre/a/bin")));
    // Nothing is logged and nothing is requested when everything is already in place.
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(Provisioning, AnExistingAliasBesideTheLauncherIsLeftAlone) {
    // The nested ffdec folder holds the launcher, and a plain file already sits under the alias's
    // name.
    write_all(ffdec_dir() + QStringLiteral("/ffdec/ffdec.sh"), "#!/bin/sh\n");
    write_all(ffdec_dir() + QStringLiteral("/ffdec/ffdec"), "mine");
    EXPECT_TRUE(AppLauncher::ensure_ffdec(log()));
    // The existing file is not replaced by a link.
    EXPECT_EQ(testing_support::read_all(ffdec_dir() + QStringLiteral("/ffdec/ffdec")), "mine");
    EXPECT_TRUE(QFileInfo(ffdec_dir() + QStringLiteral("/ffdec/ffdec.sh")).isExecutable());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(Provisioning, ThePackagedRuntimeIsMadeUsableAndThenFoundOnPath) {
    // APPIMAGE and APPDIR mark a packaged run whose runtime ships in the program folder.
    ScopedEnv appimage("APPIMAGE", m_home.path(QStringLiteral("app.AppImage")));
    ScopedEnv appdir("APPDIR", program());
    write_all(program() + QStringLiteral("/jre/bin/java"), "#!/bin/sh\n");
    write_all(program() + QStringLiteral("/jre/lib/jspawnhelper"), "x");
    write_all(program() + QStringLiteral("/jre/lib/other"), "x");

    // Only bin/java and lib/jspawnhelper get execute bits, and JAVA_HOME is set to the packaged
    // jre folder.
    AppLauncher::_java_runtime_hook();
    EXPECT_TRUE(QFileInfo(program() + QStringLiteral("/jre/bin/java")).isExecutable());
    EXPECT_TRUE(QFileInfo(program() + QStringLiteral("/jre/lib/jspawnhelper")).isExecutable());
    EXPECT_FALSE(QFileInfo(program() + QStringLiteral("/jre/lib/other")).isExecutable());
    EXPECT_EQ(qEnvironmentVariable("JAVA_HOME"), program() + QStringLiteral("/jre"));

    // The packaged runtime is then found with no log line and no request.
    EXPECT_TRUE(AppLauncher::ensure_java(log()));
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_TRUE(server.requests().isEmpty());
    // A packaged run keeps its prerequisites in the data root, never in the package.
    EXPECT_EQ(AppLauncher::_prereqs_dir(), m_home.data_root() + QStringLiteral("/prerequisites"));
}

TEST(AdoptiumNames, MachineTypesMapToTheApiNames) {
    // Only the ARM spellings map to "aarch64"; every other machine type here, 32-bit ones
    // included, falls back to "x64".
    const std::pair<const char *, const char *> cases[] = {
        {"aarch64", "aarch64"}, {"ARM64", "aarch64"}, {"arm64", "aarch64"},
        {"x86_64", "x64"},      {"i686", "x64"},      {"armv7l", "x64"},
    };
    for (const auto &[machine, arch] : cases) {
        const auto [os, got] = AppLauncher::_adoptium_os_arch(QString::fromLatin1(machine));
        EXPECT_EQ(got, QString::fromLatin1(arch)) << machine;
        // The operating system name is "linux" for every case.
        EXPECT_EQ(os, QStringLiteral("linux"));
    }
}

} // namespace

/*
 * Tests how AppUpdater finds a java executable and the ffdec.jar tool, and how it downloads,
 * verifies and unpacks the ffdec archive when no jar is present. Each test first builds a
 * RefreshEnv sandbox. The download tests then start a TestServer on localhost and point the
 * release base and release API settings at it, so ensure_ffdec fetches the release record from
 * /record and the zip from kArchivePath. Results are read from the returned paths, from the status
 * of any common::Stop thrown, from the files left on disk and from the update log text.
 */
#include "refresh_env.h"

#include "identifier_refresh/toolchain.h"
#include "identifier_refresh/update_log.h"

#include "common/errors.h"
#include "common/settings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>

#include <archive.h>
#include <archive_entry.h>

#include <gtest/gtest.h>

#include <map>

using namespace refresh_testing;
using testing_support::ScopedEnv;
using testing_support::write_all;

namespace {

// Writes a stub script and adds the owner execute bit to its permissions, so searches that need an
// executable file will accept it.
void make_executable(const QString &path, const QByteArray &content = "#!/bin/sh\n") {
    write_all(path, content);
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeUser);
}

// A plain HTTP/1.1 server on 127.0.0.1 that serves fixed bodies by path. It runs on the
// test's thread: the download's own event loop serves its connections.
class TestServer {
public:
    // Listening on LocalHost with no port picks a free one, which base() reads back. Bytes are
    // buffered per socket until the blank line that ends the headers arrives. The path is the
    // second space-separated word of the request line, so "GET /record HTTP/1.1" gives "/record".
    // Every request is counted in m_hits before the lookup, so unknown paths are counted too and
    // get a 404 with the body "missing".
    TestServer() {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_pending[socket] += socket->readAll();
                    if (!m_pending[socket].contains("\r\n\r\n"))
                        return;
                    const QByteArray path = m_pending[socket].split(' ').value(1);
                    ++m_hits[path];
                    const auto it = m_bodies.find(path);
                    const QByteArray body =
                        it == m_bodies.end() ? QByteArray("missing") : it->second;
                    // Content-Length plus Connection: close lets the client read the whole body
                    // and then see the close. The disconnected handler then deletes the socket.
                    socket->write((it == m_bodies.end() ? "HTTP/1.1 404 Not Found\r\n"
                                                        : "HTTP/1.1 200 OK\r\n") +
                                  QByteArray("Content-Length: ") + QByteArray::number(body.size()) +
                                  "\r\nConnection: close\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString base() const {
        return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
    }
    // Bodies are keyed by exact request path, and a later serve of the same path replaces the
    // earlier body.
    void serve(const QByteArray &path, const QByteArray &body) { m_bodies[path] = body; }
    int hits(const QByteArray &path) const {
        const auto it = m_hits.find(path);
        return it == m_hits.end() ? 0 : it->second;
    }

private:
    QTcpServer m_server;
    std::map<QByteArray, QByteArray> m_bodies;
    std::map<QByteArray, int> m_hits;
    // Bytes received so far on each socket, kept until the request headers are complete.
    std::map<QTcpSocket *, QByteArray> m_pending;
};

// Builds a zip in memory with libarchive. Each entry becomes a regular file with mode 0644 and its
// exact content size, written into a fixed 1 MiB buffer. The result is cut to the byte count
// libarchive reports as used. Names are written as given, so names with .. or a leading slash
// reach the archive unchanged.
QByteArray make_zip(const std::vector<std::pair<std::string, QByteArray>> &entries) {
    QByteArray out(1 << 20, '\0');
    size_t used = 0;
    archive *a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_open_memory(a, out.data(), size_t(out.size()), &used);
    for (const auto &[name, content] : entries) {
        archive_entry *e = archive_entry_new();
        archive_entry_set_pathname(e, name.c_str());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_entry_set_size(e, content.size());
        archive_write_header(a, e);
        archive_write_data(a, content.constData(), size_t(content.size()));
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
    out.truncate(qsizetype(used));
    return out;
}

QByteArray sha256(const QByteArray &bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// Release record JSON with two assets. ffdec_25.0.0.zip comes second, after an unrelated asset, so
// the updater has to pick the asset by name. The digest argument is inserted verbatim, prefix
// included.
QByteArray release_record(const QByteArray &digest) {
    return R"({"assets": [{"name": "other.zip", "digest": "sha256:00"},
                          {"name": "ffdec_25.0.0.zip", "digest": ")" +
           digest + R"("}]})";
}

// The failure test expects the download URL to be the release base followed by this path.
const QByteArray kArchivePath = "/version25.0.0/ffdec_25.0.0.zip";

} // namespace

// PATH is searched before JAVA_HOME: even with a valid JAVA_HOME/bin/java, both check_java and
// JAVA_BIN are expected to return the java in the sandbox's fake bin folder.
TEST(JavaSearch, JavaOnPathWinsOverJavaHome) {
    RefreshEnv env;
    const QString elsewhere = env.path(QStringLiteral("jdk"));
    make_executable(QDir(elsewhere).filePath(QStringLiteral("bin/java")));
    ScopedEnv java_home("JAVA_HOME", elsewhere);
    EXPECT_EQ(AppUpdater::check_java(), QDir(env.fake_bin()).filePath(QStringLiteral("java")));
    EXPECT_EQ(AppUpdater::JAVA_BIN(), QDir(env.fake_bin()).filePath(QStringLiteral("java")));
}

TEST(JavaSearch, WithoutJavaOnPathTheCandidatesAreTriedAndTheFolderGoesFirstOnPath) {
    RefreshEnv env;
    const QString empty_bin = env.path(QStringLiteral("nothing"));
    QDir().mkpath(empty_bin);
    // Only an empty folder is on PATH, so no java is found there and the fallback candidates are
    // used.
    ScopedEnv path("PATH", empty_bin);

    // Under the data root's prerequisites: the first `bin` folder of a top-down walk.
    const QString jre = QDir(env.data_root()).filePath(QStringLiteral("prerequisites/jre"));
    make_executable(jre + QStringLiteral("/jdk-17/bin/java"));
    make_executable(jre + QStringLiteral("/jdk-21/bin/java"));
    // aaa/bin/java sorts first but has no execute bit, so the walk skips it; jdk-17 then wins over
    // jdk-21 by order.
    write_all(jre + QStringLiteral("/aaa/bin/java"), "not executable");
    const QString expected = jre + QStringLiteral("/jdk-17/bin/java");
    EXPECT_EQ(AppUpdater::check_java(), expected);
    // The chosen java's folder is put in front of the old PATH, joined by the platform list
    // separator.
    EXPECT_EQ(qEnvironmentVariable("PATH"),
              jre + QStringLiteral("/jdk-17/bin") + QDir::listSeparator() + empty_bin);

    // JAVA_HOME comes before the prerequisites.
    const QString home_jdk = env.path(QStringLiteral("jdk"));
    make_executable(QDir(home_jdk).filePath(QStringLiteral("bin/java")));
    ScopedEnv java_home("JAVA_HOME", home_jdk);
    // PATH is reset because check_java above changed it. With no java on PATH, _find_java must
    // return JAVA_HOME/bin/java before it looks at the prerequisites.
    ScopedEnv path_again("PATH", empty_bin);
    EXPECT_EQ(AppUpdater::_find_java(), QDir(home_jdk).filePath(QStringLiteral("bin/java")));
}

TEST(FfdecArchive, AnArchiveBesideALinkedLauncherOnPathPreventsAnyDownload) {
    RefreshEnv env;
    QFile::remove(QDir(env.program_dir()).filePath(QStringLiteral("ffdec/ffdec.jar")));
    const QString install = env.path(QStringLiteral("opt/ffdec"));
    make_executable(QDir(install).filePath(QStringLiteral("ffdec.sh")));
    write_all(QDir(install).filePath(QStringLiteral("ffdec.jar")), "jar");
    // The launcher is reached through a symlink named ffdec in the fake bin folder. The jar is
    // expected beside the link's target in install, not beside the link itself.
    ASSERT_TRUE(QFile::link(QDir(install).filePath(QStringLiteral("ffdec.sh")),
                            QDir(env.fake_bin()).filePath(QStringLiteral("ffdec"))));

    AppUpdater::ensure_ffdec(); // the download location is unreachable: any request would stop
    EXPECT_EQ(AppUpdater::FFDEC_JAR(), QDir(install).filePath(QStringLiteral("ffdec.jar")));
    EXPECT_FALSE(env.log_text().contains(QStringLiteral("descargando")));
}

// One download scenario: whether a wrong digest is pinned in settings, whether the record
// publishes the real digest, the zip entries, the expected Stop status and a text the log must
// contain.
struct DownloadCase {
    const char *name;
    bool pin_wrong_digest;
    bool publish_digest;
    std::vector<std::pair<std::string, QByteArray>> entries;
    int stop_status; // 0: installs
    const char *log_part;
};

class FfdecDownload : public ::testing::TestWithParam<DownloadCase> {};

// Runs one scenario. The bundled jar is removed, the server serves the zip and a record, and any
// Stop thrown by ensure_ffdec is turned into its status.
TEST_P(FfdecDownload, VerifiesTheArchiveBeforeUnpackingItInsideTheInstallFolder) {
    const DownloadCase &c = GetParam();
    RefreshEnv env;
    QFile::remove(QDir(env.program_dir()).filePath(QStringLiteral("ffdec/ffdec.jar")));
    TestServer server;
    const QByteArray zip = make_zip(c.entries);
    server.serve(kArchivePath, zip);
    // With publish_digest set, the record carries sha256: plus the real hex hash of this zip;
    // otherwise the digest field is left empty.
    server.serve("/record", release_record(c.publish_digest ? "sha256:" + sha256(zip) : ""));
    common::override_setting(common::setting::FFDEC_RELEASE_BASE, server.base());
    common::override_setting(common::setting::FFDEC_RELEASE_API, server.base() + "/record");
    // A pinned value of 64 'a' characters is well-formed hex but does not match this zip, so the
    // pinned check has to fail even though the record's digest is correct.
    if (c.pin_wrong_digest)
        common::override_setting(common::setting::FFDEC_ZIP_SHA256, QString(64, QLatin1Char('a')));

    int status = 0;
    try {
        AppUpdater::ensure_ffdec();
    } catch (const common::Stop &stop) {
        status = stop.status();
    }
    EXPECT_EQ(status, c.stop_status);
    const QString install = QDir(env.program_dir()).filePath(QStringLiteral("ffdec"));
    EXPECT_EQ(QFileInfo(install + QStringLiteral("/ffdec.jar")).isFile(), c.stop_status == 0);
    // Neither the .. entry nor the absolute-path entry may land outside the install folder, in any
    // case.
    EXPECT_FALSE(QFileInfo::exists(env.program_dir() + QStringLiteral("/evil.txt")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/rz-evil-absolute.txt")));
    EXPECT_TRUE(env.log_text().contains(QString::fromUtf8(c.log_part)))
        << env.log_text().toStdString();
    if (c.stop_status == 0)
        EXPECT_EQ(AppUpdater::FFDEC_JAR(), install + QStringLiteral("/ffdec.jar"));
    // When the digest check fails, the install folder must stay empty, which shows that
    // verification happens before anything is unpacked. archive_without_the_jar is left out
    // because its archive passed the check.
    if (c.pin_wrong_digest || !c.publish_digest)
        EXPECT_EQ(QDir(install).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FfdecDownload,
    ::testing::Values(DownloadCase{"published_digest_matches",
                                   false,
                                   true,
                                   {{"ffdec.jar", "jar"}, {"lib/ffdec_lib.jar", "lib"}},
                                   0,
                                   "FFDec instalado en "},
                      DownloadCase{"entries_outside_the_folder_are_not_followed",
                                   false,
                                   true,
                                   {{"ffdec.jar", "jar"},
                                    {"../evil.txt", "x"},
                                    {"/tmp/rz-evil-absolute.txt", "x"}},
                                   0,
                                   "FFDec instalado en "},
                      DownloadCase{"pinned_digest_mismatch",
                                   true,
                                   true,
                                   {{"ffdec.jar", "jar"}},
                                   1,
                                   "ERROR: la suma SHA-256 de ffdec_25.0.0.zip"},
                      DownloadCase{"no_published_digest",
                                   false,
                                   false,
                                   {{"ffdec.jar", "jar"}},
                                   1,
                                   "ERROR: no se pudo obtener la suma SHA-256 de ffdec_25.0.0.zip"},
                      DownloadCase{"archive_without_the_jar",
                                   false,
                                   true,
                                   {{"docs/readme.txt", "x"}},
                                   1,
                                   "ERROR: se descargo FFDec pero no aparece ffdec.jar en "}),
    [](const auto &info) { return std::string(info.param.name); });

// The record publishes a digest of 64 'b' characters, but the archive path is never served, so the
// download itself fails with HTTP 404.
TEST(FfdecDownloadFailure, AnUnreachableArchiveStopsWithTheUrlInTheMessage) {
    RefreshEnv env;
    QFile::remove(QDir(env.program_dir()).filePath(QStringLiteral("ffdec/ffdec.jar")));
    TestServer server; // publishes a digest but not the archive
    server.serve("/record", release_record("sha256:" + QByteArray(64, 'b')));
    common::override_setting(common::setting::FFDEC_RELEASE_BASE, server.base());
    common::override_setting(common::setting::FFDEC_RELEASE_API, server.base() + "/record");
    EXPECT_THROW(AppUpdater::ensure_ffdec(), common::Stop);
    EXPECT_TRUE(env.log_text().contains(QStringLiteral("ERROR: no se pudo descargar FFDec desde ") +
                                        server.base() + QString::fromLatin1(kArchivePath) +
                                        QStringLiteral(": HTTP 404")))
        << env.log_text().toStdString();
}

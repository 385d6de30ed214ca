/*
 * Tests the content synchronizer against a local TLS test server acting as the repository host.
 * Each test publishes a commit, a recursive tree listing with git blob hashes and raw file routes,
 * then runs ContentSync. It inspects the result object, the installed files, the manifest in the
 * sync state folder and the requests the server saw. A completed run reports ok, updated, removed,
 * failed and commit, while a run-level failure reports only ok false and a message. The fixture
 * constructor must point every host and repository setting at the server before make_sync is
 * called.
 */
#include "content/content_sync.h"
#include "content/library.h"
#include "content/page_host.h"

#include "common/errors.h"
#include "common/json_files.h"
#include "common/settings.h"
#include "test_env.h"
#include "recording_page.h"
#include "test_server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <map>

using common::ordered_json;
using namespace testing_support;
using AppSync::ContentSync;

namespace {

// Forty characters, the length of a full commit hash; a shorter reply such as abc is rejected in
// RunFailuresLeaveTheManifestAlone.
const QString COMMIT_A = QStringLiteral("a").repeated(40);
const QString COMMIT_B = QStringLiteral("b").repeated(40);

// The content repository as the server shows it: one commit with its files.
class ContentSyncTest : public ::testing::Test {
protected:
    // The API and raw hosts both go to the one test server, and its certificate is added as an
    // extra CA certificate so HTTPS connections to it can be verified.
    ContentSyncTest() {
        common::override_setting(common::setting::API_HOST, server.authority());
        common::override_setting(common::setting::RAW_HOST, server.authority());
        common::override_setting(common::setting::REPO_OWNER, QStringLiteral("own"));
        common::override_setting(common::setting::REPO_NAME, QStringLiteral("repo"));
        common::override_setting(common::setting::EXTRA_CA_CERTIFICATES,
                                 TestServer::certificate_path());
        // Destinations are the library's own folders, so synced files land where AppLibrary lists
        // them; the manifest lives in the sync subfolder of the data root.
        prerenders = AppLibrary::get_prerenders_dir();
        sprite_types = AppLibrary::get_sprite_types_dir();
        state = QDir(home.data_root()).filePath(QStringLiteral("sync"));
    }

    // The commit lookup for branch main; it is the first request of every run and the only one
    // when nothing changed.
    static QByteArray commit_target() { return "/repos/own/repo/commits/main"; }
    // Raw URLs are owner, repo, commit, then the percent-encoded repository path, for example
    // /own/repo/<40 a's>/PreRenders/color/b.png.
    static QByteArray raw_target(const QString &commit, const QByteArray &quoted_path) {
        return "/own/repo/" + commit.toLatin1() + "/" + quoted_path;
    }

    // Publishes `files` (repository path -> content) as `commit`. Paths listed in
    // `raw_routes_skipped` get no raw route (their download fails with 404).
    void publish(const QString &commit, const std::map<QString, QByteArray> &files,
                 const QStringList &raw_routes_skipped = {}) {
        // The trailing newline shows that the commit reply is trimmed before the hash is used.
        server.set(commit_target(), commit.toLatin1() + "\n");
        ordered_json tree = ordered_json::array();
        // A tree entry for the PreRenders folder itself; entries of type tree are never downloaded
        // or counted in updated.
        tree.push_back({{"path", "PreRenders"}, {"type", "tree"}, {"sha", "0"}});
        for (const auto &[path, content] : files) {
            tree.push_back({{"path", common::to_std(path)},
                            {"type", "blob"},
                            {"sha", common::to_std(AppSync::_git_blob_sha(content))}});
            if (!raw_routes_skipped.contains(path))
                server.set(raw_target(commit, AppSync::_quote_path(path).toLatin1()), content);
        }
        // The listing says truncated false; a truncated listing fails the whole run instead.
        server.set("/repos/own/repo/git/trees/" + commit.toLatin1() + "?recursive=1",
                   QByteArray::fromStdString(ordered_json{
                       {"sha", common::to_std(commit)},
                       {"tree", tree},
                       {"truncated", false}}.dump()));
    }

    // Each call builds a new instance over the same folders; tests use a fresh one where a later
    // run must rely only on what earlier runs left on disk.
    ContentSync make_sync() { return ContentSync(prerenders, sprite_types, state); }

    ordered_json manifest() const {
        return common::load_json_object(
            QDir(state).filePath(QStringLiteral("content_manifest.json")));
    }

    // Every target outside /repos/ is a raw download, so this lists exactly the files that were
    // fetched, in request order.
    QList<QByteArray> raw_requests() const {
        QList<QByteArray> raw;
        for (const QByteArray &target : server.targets()) {
            if (!target.startsWith("/repos/"))
                raw << target;
        }
        return raw;
    }

    // The result of a run on commit that downloaded and removed nothing and had no failures.
    static ordered_json nothing_done(const QString &commit) {
        return ordered_json{{"ok", true},
                            {"updated", 0},
                            {"removed", 0},
                            {"failed", ordered_json::array()},
                            {"commit", common::to_std(commit)}};
    }

    TempHome home;
    // Tls mode serves HTTPS, matching the certificate passed as an extra CA in the constructor.
    TestServer server{TestServer::Mode::Tls};
    QString prerenders;
    QString sprite_types;
    QString state;
};

TEST(GitBlobSha, MatchesGit) {
    // `git hash-object` of an empty file and of "hello\n".
    EXPECT_EQ(AppSync::_git_blob_sha(QByteArray()), "e69de29bb2d1d6434b8b29ae775ad8c2e48c5391");
    EXPECT_EQ(AppSync::_git_blob_sha("hello\n"), "ce013625030ba8dba906f756967f9e9ca394464a");
}

// The first run downloads both blobs; the second run on the same instance stops after the commit
// lookup because that commit is already recorded and its files are present.
TEST_F(ContentSyncTest, InstallsThenAnUnchangedCommitTakesOneRequest) {
    publish(COMMIT_A, {{"PreRenders/color/a.png", "png-a"}, {"SpriteTypes/Hero.xml", "<hero/>"}});
    auto sync = make_sync();
    const ordered_json first = sync.sync();
    EXPECT_EQ(first, (ordered_json{{"ok", true},
                                   {"updated", 2},
                                   {"removed", 0},
                                   {"failed", ordered_json::array()},
                                   {"commit", common::to_std(COMMIT_A)}}));
    EXPECT_EQ(read_all(prerenders + "/color/a.png"), "png-a");
    EXPECT_EQ(read_all(sprite_types + "/Hero.xml"), "<hero/>");
    // No .part leftover remains beside an installed file.
    EXPECT_FALSE(QFileInfo::exists(prerenders + "/color/a.png.part"));

    // One-space indentation, commit then files.
    const QByteArray stored = read_all(state + "/content_manifest.json");
    EXPECT_TRUE(
        stored.startsWith("{\n \"commit\": \"" + COMMIT_A.toLatin1() + "\",\n \"files\": {\n  \""))
        << stored.toStdString();
    // The manifest maps each repository path to its git blob hash.
    EXPECT_EQ(manifest()["files"]["SpriteTypes/Hero.xml"],
              common::to_std(AppSync::_git_blob_sha("<hero/>")));

    // Every request identified itself; the commit was asked for as a bare hash.
    for (const ServedRequest &request : server.requests())
        EXPECT_EQ(request.headers.value("user-agent"), "RavoZovification-Sync/1.0");
    // The first request served is the commit lookup.
    EXPECT_EQ(server.requests().first().headers.value("accept"), "application/vnd.github.sha");

    server.clear_requests();
    EXPECT_EQ(sync.sync(), nothing_done(COMMIT_A));
    // Only the commit lookup is made: no tree listing and no raw download.
    EXPECT_EQ(server.targets(), QList<QByteArray>{commit_target()});
}

TEST_F(ContentSyncTest, RecordedFileDeletedByTheUserIsFetchedAgain) {
    publish(COMMIT_A, {{"PreRenders/color/a.png", "png-a"}, {"PreRenders/color/b.png", "png-b"}});
    auto sync = make_sync();
    ASSERT_EQ(sync.sync()["updated"], 2);
    // The commit is unchanged, but a recorded file missing from disk makes the next run fetch
    // again, and only that file is downloaded.
    QFile::remove(prerenders + "/color/b.png");
    server.clear_requests();

    const ordered_json result = sync.sync();
    EXPECT_EQ(result["updated"], 1);
    EXPECT_EQ(raw_requests(), QList<QByteArray>{raw_target(COMMIT_A, "PreRenders/color/b.png")});
    EXPECT_EQ(read_all(prerenders + "/color/b.png"), "png-b");
}

TEST_F(ContentSyncTest, AdoptsIdenticalLocalFilesAndNeverOverwritesDifferingOnes) {
    // Local files exist before the first run: Hero.xml differs from the published content, while
    // a.png is identical.
    write_all(sprite_types + "/Hero.xml", "<mine/>");
    write_all(prerenders + "/color/a.png", "png-a");
    publish(COMMIT_A, {{"PreRenders/color/a.png", "png-a"},
                       {"SpriteTypes/Hero.xml", "<theirs/>"},
                       {"SpriteTypes/New.xml", "<new/>"}});

    const ordered_json result = make_sync().sync();
    EXPECT_EQ(result["ok"], true);
    // Only New.xml is downloaded: a.png is adopted without a request, and the differing Hero.xml
    // is kept without counting as a failure, since ok stays true.
    EXPECT_EQ(result["updated"], 1);
    EXPECT_EQ(raw_requests(), QList<QByteArray>{raw_target(COMMIT_A, "SpriteTypes/New.xml")});
    EXPECT_EQ(read_all(sprite_types + "/Hero.xml"), "<mine/>");
    const ordered_json files = manifest()["files"];
    EXPECT_TRUE(files.contains("PreRenders/color/a.png"));
    // The kept file is left out of the manifest, so removal, which touches only recorded files,
    // will leave it alone.
    EXPECT_FALSE(files.contains("SpriteTypes/Hero.xml"));
    EXPECT_TRUE(files.contains("SpriteTypes/New.xml"));
}

// _dest_for gives a local path only for paths that start exactly with PreRenders/ or SpriteTypes/
// (case-sensitive) and still name something below that root once . and // are collapsed. A path
// that climbs out with .. or passes through a link leading outside gets no value.
TEST_F(ContentSyncTest, OnlyPathsBelowTheTwoRootsHaveADestination) {
    const QString outside = home.path(QStringLiteral("outside"));
    QDir().mkpath(outside);
    // A symbolic link inside the prerenders folder that points at a folder outside the library.
    QFile::link(outside, prerenders + "/escape");
    const auto sync = make_sync();
    const std::vector<std::pair<QString, QString>> cases = {
        {"PreRenders/color/a.png", prerenders + "/color/a.png"},
        {"SpriteTypes/Hero.xml", sprite_types + "/Hero.xml"},
        {"PreRenders/./color//a.png", prerenders + "/color/a.png"},
        {"PreRenders/../x", ""},
        {"PreRenders/color/../../x", ""},
        {"/PreRenders/x", ""},
        {"PreRenders", ""},
        {"PreRenders/", ""},
        {"Other/x.png", ""},
        {"prerenders/color/x.png", ""},
        {"PreRenders/escape/x.png", ""}, // through a link out of the library
    };
    for (const auto &[path, expected] : cases)
        EXPECT_EQ(sync._dest_for(path).value_or(QString()), expected) << path.toStdString();

    // Such paths in the tree are neither fetched nor recorded.
    publish(COMMIT_A, {{"PreRenders/../x", "x"},
                       {"Other/x.png", "x"},
                       {"PreRenders/escape/x.png", "x"},
                       {"SpriteTypes/ok.xml", "<ok/>"}});
    auto run = make_sync();
    // Of the four blobs only ok.xml has a destination; the others are neither downloaded nor
    // written through the link.
    EXPECT_EQ(run.sync()["updated"], 1);
    EXPECT_EQ(raw_requests(), QList<QByteArray>{raw_target(COMMIT_A, "SpriteTypes/ok.xml")});
    EXPECT_FALSE(QFileInfo::exists(outside + "/x.png"));
    EXPECT_EQ(manifest()["files"].size(), 1u);
}

TEST_F(ContentSyncTest, AcceptsExactlyTheSizeLimitAndRefusesOneByteMore) {
    // A body of exactly MAX_FILE_BYTES is still allowed.
    const QByteArray exact(AppSync::MAX_FILE_BYTES, 'x');
    publish(COMMIT_A, {{"PreRenders/big/exact.png", exact}});
    // The oversized body is announced with a hash that would match, so only the size can
    // refuse it.
    const QByteArray over(AppSync::MAX_FILE_BYTES + 1, 'x');
    // The tree is written by hand so that over.png is announced while its body comes from the
    // filler reply below, not from publish.
    ordered_json tree = ordered_json::parse(
        R"({"tree": [{"path": "PreRenders/big/exact.png", "type": "blob", "sha": ")" +
        AppSync::_git_blob_sha(exact).toStdString() +
        R"("}, {"path": "PreRenders/big/over.png", "type": "blob", "sha": ")" +
        AppSync::_git_blob_sha(over).toStdString() + R"("}]})");
    server.set("/repos/own/repo/git/trees/" + COMMIT_A.toLatin1() + "?recursive=1",
               QByteArray::fromStdString(tree.dump()));
    CannedReply big;
    // One byte over the limit for the over.png route.
    big.filler_size = AppSync::MAX_FILE_BYTES + 1;
    server.set(raw_target(COMMIT_A, "PreRenders/big/over.png"), big);

    const ordered_json result = make_sync().sync();
    // The exact-size file installs, while the oversized one is reported in failed and never
    // written.
    EXPECT_EQ(result["updated"], 1);
    EXPECT_EQ(result["failed"],
              ordered_json::array({"PreRenders/big/over.png: supera el tamano maximo permitido"}));
    EXPECT_EQ(QFileInfo(prerenders + "/big/exact.png").size(), AppSync::MAX_FILE_BYTES);
    EXPECT_FALSE(QFileInfo::exists(prerenders + "/big/over.png"));
}

TEST_F(ContentSyncTest, ContentNotMatchingItsHashIsRefused) {
    publish(COMMIT_A, {{"SpriteTypes/Hero.xml", "<hero/>"}});
    // The served body differs from the content the tree's hash was computed from.
    server.set(raw_target(COMMIT_A, "SpriteTypes/Hero.xml"), "<tampered/>");
    const ordered_json result = make_sync().sync();
    // A single hash mismatch makes ok false, although the run still completes and lists the file
    // in failed.
    EXPECT_EQ(result["ok"], false);
    EXPECT_EQ(result["failed"], ordered_json::array({"SpriteTypes/Hero.xml: el contenido no "
                                                     "coincide con el SHA esperado"}));
    EXPECT_FALSE(QFileInfo::exists(sprite_types + "/Hero.xml"));
    // Neither the final file nor a partial download is kept after the mismatch.
    EXPECT_FALSE(QFileInfo::exists(sprite_types + "/Hero.xml.part"));
}

TEST_F(ContentSyncTest, BlanksHashesAndNonAsciiArePercentEncoded) {
    // A path with spaces, a # and a non-ASCII letter.
    const QString odd = QStringLiteral("PreRenders/my color/a b#1\u00f1.png");
    publish(COMMIT_A, {{odd, "odd"}});
    EXPECT_EQ(make_sync().sync()["updated"], 1);
    // Spaces become %20 and # becomes %23, ñ becomes its UTF-8 bytes %C3%B1, and the / separators
    // stay literal.
    EXPECT_EQ(raw_requests(),
              QList<QByteArray>{raw_target(COMMIT_A, "PreRenders/my%20color/a%20b%231%C3%B1.png")});
    // On disk the file keeps its unencoded name.
    EXPECT_EQ(read_all(prerenders + QStringLiteral("/my color/a b#1\u00f1.png")), "odd");
}

TEST_F(ContentSyncTest, OneFailedDownloadOutOfThreeIsRetriedAloneNextTime) {
    const std::map<QString, QByteArray> files = {{"PreRenders/color/a.png", "a"},
                                                 {"PreRenders/color/b.png", "b"},
                                                 {"SpriteTypes/c.xml", "<c/>"}};
    // b.png gets no raw route, so its download answers 404.
    publish(COMMIT_A, files, {"PreRenders/color/b.png"});
    auto sync = make_sync();
    const ordered_json first = sync.sync();
    EXPECT_EQ(first["ok"], false);
    EXPECT_EQ(first["updated"], 2);
    // Failure entries read "path: message", and the 404 message carries the full URL, which is the
    // server base plus the raw target.
    EXPECT_EQ(first["failed"],
              ordered_json::array({"PreRenders/color/b.png: GitHub respondio 404 para " +
                                   server.base().toStdString() +
                                   raw_target(COMMIT_A, "PreRenders/color/b.png").toStdString()}));
    EXPECT_EQ(first["commit"], common::to_std(COMMIT_A));
    // With a file failed, the manifest's commit stays null while the two installed files are
    // recorded, so the next run does not treat the commit as done.
    EXPECT_TRUE(manifest()["commit"].is_null());
    EXPECT_EQ(manifest()["files"].size(), 2u);

    // Republishing with every route served; a fresh instance downloads only the missing b.png and
    // then records the commit.
    publish(COMMIT_A, files);
    server.clear_requests();
    auto next_start = make_sync();
    const ordered_json second = next_start.sync();
    EXPECT_EQ(second["ok"], true);
    EXPECT_EQ(second["updated"], 1);
    EXPECT_EQ(raw_requests(), QList<QByteArray>{raw_target(COMMIT_A, "PreRenders/color/b.png")});
    EXPECT_EQ(manifest()["commit"], common::to_std(COMMIT_A));
}

TEST_F(ContentSyncTest, RemovesOnlyFilesItInstalledThatLeftTheRepository) {
    publish(COMMIT_A, {{"PreRenders/color/a.png", "a"}, {"PreRenders/color/b.png", "b"}});
    auto sync = make_sync();
    ASSERT_EQ(sync.sync()["updated"], 2);
    // A file the user added; it is never recorded, so it is never removed.
    write_all(prerenders + "/color/mine.png", "mine");

    // COMMIT_B drops b.png and keeps a.png unchanged, so nothing is downloaded and removed counts
    // the one deletion.
    publish(COMMIT_B, {{"PreRenders/color/a.png", "a"}});
    server.clear_requests();
    const ordered_json result = sync.sync();
    EXPECT_EQ(result, (ordered_json{{"ok", true},
                                    {"updated", 0},
                                    {"removed", 1},
                                    {"failed", ordered_json::array()},
                                    {"commit", common::to_std(COMMIT_B)}}));
    EXPECT_TRUE(raw_requests().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(prerenders + "/color/b.png"));
    EXPECT_TRUE(QFileInfo::exists(prerenders + "/color/a.png"));
    EXPECT_TRUE(QFileInfo::exists(prerenders + "/color/mine.png"));
    // The manifest now holds only a.png.
    EXPECT_EQ(manifest()["files"], (ordered_json{{"PreRenders/color/a.png",
                                                  common::to_std(AppSync::_git_blob_sha("a"))}}));
}

TEST_F(ContentSyncTest, RunFailuresLeaveTheManifestAlone) {
    const QByteArray tree_target =
        "/repos/own/repo/git/trees/" + COMMIT_A.toLatin1() + "?recursive=1";
    const QString rate_limited =
        "GitHub limito las consultas (rate limit); se reintenta en el proximo arranque.";
    struct Case {
        const char *name;
        QByteArray target;
        CannedReply reply;
        QString message;
    };
    // Each case replaces one reply after a clean publish. A 403 on either request, or a 429 on the
    // commit lookup, reads as rate limiting. Other statuses name the status and URL. A commit
    // reply shorter than a hash and a truncated tree each get their own message.
    const std::vector<Case> cases = {
        {"commit 403", commit_target(), {403, "limit"}, rate_limited},
        {"commit 429", commit_target(), {429, "slow down"}, rate_limited},
        {"tree 403", tree_target, {403, "limit"}, rate_limited},
        {"commit 500",
         commit_target(),
         {500, "oops"},
         "GitHub respondio 500 para " + server.base() + QString::fromLatin1(commit_target())},
        {"short commit",
         commit_target(),
         {200, "abc\n"},
         "Respuesta inesperada de GitHub al consultar el commit."},
        {"truncated tree",
         tree_target,
         {200, R"({"tree": [], "truncated": true})"},
         "El arbol del repo es demasiado grande para listarlo de una vez."},
    };
    for (const Case &c : cases) {
        publish(COMMIT_A, {{"SpriteTypes/a.xml", "<a/>"}});
        server.set(c.target, c.reply);
        const ordered_json result = make_sync().sync();
        // The result carries only ok and message, and no manifest file is created, because each
        // case fails before anything is installed.
        EXPECT_EQ(result, (ordered_json{{"ok", false}, {"message", common::to_std(c.message)}}))
            << c.name;
        EXPECT_FALSE(QFileInfo::exists(state + "/content_manifest.json")) << c.name;
    }

    // Malformed listing: an unexpected error keeps its kind in front of its text.
    server.set(tree_target, CannedReply{200, "not json"});
    const QString malformed = common::from_std(make_sync().sync()["message"]);
    // Only the prefix is fixed; the rest of the message is not checked.
    EXPECT_TRUE(malformed.startsWith("JsonError: ")) << malformed.toStdString();
}

TEST_F(ContentSyncTest, UnreachableServersAndForeignHostsAreToldApart) {
    // Pointing the API host at closed_port makes the connection fail; the message then starts with
    // the offline prefix rather than a host refusal.
    common::override_setting(common::setting::API_HOST,
                             QStringLiteral("127.0.0.1:%1").arg(TestServer::closed_port()));
    const QString offline = common::from_std(make_sync().sync()["message"]);
    EXPECT_TRUE(offline.startsWith("Sin conexion a GitHub: ")) << offline.toStdString();

    common::override_setting(common::setting::API_HOST, server.authority());
    const auto sync = make_sync();
    // _http_get throws SyncError for a host other than the configured ones, and also for plain
    // http to an allowed authority; the message names the authority as given.
    const std::vector<std::pair<QString, QString>> refused = {
        {"https://example.org/x", "Host no permitido: example.org"},
        {"http://" + server.authority() + "/x", "Host no permitido: " + server.authority()},
    };
    for (const auto &[url, message] : refused) {
        try {
            sync._http_get(url);
            ADD_FAILURE() << "fetched " << url.toStdString();
        } catch (const common::SyncError &e) {
            EXPECT_EQ(e.message(), message);
        }
    }

    // A redirect to a host outside the two is not followed.
    CannedReply redirect{302, {}};
    // Same port but a different host name, so only the host check can refuse it.
    redirect.headers.append(
        {"Location", "https://localhost:" + server.authority().section(':', 1).toLatin1() + "/x"});
    server.set(commit_target(), redirect);
    server.clear_requests();
    EXPECT_EQ(make_sync().sync()["message"],
              "Host no permitido: localhost:" + server.authority().section(':', 1).toStdString());
    // The redirect target is never requested; only the commit lookup reaches the server.
    EXPECT_EQ(server.targets(), QList<QByteArray>{commit_target()});
}

TEST_F(ContentSyncTest, ASecondCallWhileOneRunsIsTurnedAway) {
    publish(COMMIT_A, {{"SpriteTypes/a.xml", "<a/>"}});
    CannedReply slow{200, COMMIT_A.toLatin1()};
    // The delayed commit reply keeps the first run busy long enough for the second call to overlap
    // it.
    slow.delay_ms = 1500;
    server.set(commit_target(), slow);
    auto sync = make_sync();
    ordered_json first;
    std::unique_ptr<QThread> runner(QThread::create([&] { first = sync.sync(); }));
    runner->start();
    // Waits until the first run has reached the server, so the second call surely starts while it
    // is running.
    while (server.requests().isEmpty())
        QThread::msleep(10);

    // The second call on the same instance returns at once with the busy message instead of
    // waiting, and the first run still completes normally.
    EXPECT_EQ(sync.sync(),
              (ordered_json{{"ok", false}, {"message", "Ya hay una sincronizacion en curso."}}));
    runner->wait();
    EXPECT_EQ(first["ok"], true);
    EXPECT_EQ(first["updated"], 1);
}

TEST_F(ContentSyncTest, BackgroundRunTellsThePageOnlyWhenFilesChanged) {
    publish(COMMIT_A, {{"PreRenders/color/a.png", "a"}, {"SpriteTypes/a.xml", "<a/>"}});
    RecordingPage page;
    // _background_sync runs a sync, and when files changed it records one wait on the page and
    // dispatches a tesk-content-updated event carrying the updated and removed counts.
    AppSync::_background_sync(page);
    EXPECT_EQ(page.waits, QList<int>{60});
    EXPECT_EQ(page.scripts,
              QStringList{"window.dispatchEvent(new CustomEvent('tesk-content-updated', {detail: "
                          "{\"updated\": 2, \"removed\": 0}}));"});

    RecordingPage quiet;
    // The second background run finds the commit unchanged, so the page is given neither a wait
    // nor a script.
    AppSync::_background_sync(quiet);
    EXPECT_TRUE(quiet.scripts.isEmpty());
    EXPECT_TRUE(quiet.waits.isEmpty());
}

} // namespace

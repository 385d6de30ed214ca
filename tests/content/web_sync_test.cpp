/*
 * Tests AppWebSync's update flow against a plain TestServer acting as the update location: a
 * manifest lists file names with sha256 hashes, a sync downloads only the files whose hashes
 * differ from the program's copies and stages a full set with a version record, and seed() later
 * moves a verified set into the engine folder that web_path() serves. Each WebSyncTest gets a
 * fresh home, a temporary program folder holding four bundled files, a base URL pointing at the
 * server and an unset off switch. Further cases cover refusals, version trimming, the banner
 * script in headless chromium, the https-only redirect rule and the background thread that posts
 * the banner.
 */
#include "content/page_host.h"
#include "content/web_sync.h"

#include "common/paths.h"
#include "common/settings.h"
#include "test_env.h"
#include "recording_page.h"
#include "test_server.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <map>

using common::ordered_json;
using namespace testing_support;

namespace {

// Lower-case hex digest, the form publish() writes into manifests.
QString sha256(const QByteArray &bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A program folder with its own four files, and a plain-http update location.
class WebSyncTest : public ::testing::Test {
protected:
    // Points the program folder at the temporary directory before writing the bundled files into
    // it; the destructor restores the build's own folder so later tests see the real program.
    WebSyncTest() {
        common::set_program_dir(program.path());
        for (const auto &[name, content] : bundled)
            write_all(program.filePath(name), content);
    }
    ~WebSyncTest() override { common::set_program_dir(QStringLiteral(RZ_BIN_DIR)); }

    // Serves a manifest for `files` (name -> content) and the files themselves.
    void publish(const std::map<QString, QByteArray> &files, const ordered_json &version = "2.0") {
        ordered_json hashes = ordered_json::object();
        for (const auto &[name, content] : files) {
            hashes[common::to_std(name)] = common::to_std(sha256(content));
            server.set("/web/" + name.toLatin1(), content);
        }
        ordered_json manifest{{"files", hashes}};
        if (!version.is_null())
            manifest["version"] = version;
        server.set("/web/web_manifest.json", QByteArray::fromStdString(manifest.dump()));
    }

    // Copy of the bundled set with one file replaced or added, leaving the fixture's map
    // untouched.
    std::map<QString, QByteArray> with(const QString &name, const QByteArray &content) const {
        auto files = bundled;
        files[name] = content;
        return files;
    }

    // Clears the log first so each call's lines can be compared on their own.
    ordered_json check() {
        log.clear();
        return AppWebSync::sync([this](const QString &line) { log << line; });
    }

    QString engine(const QString &name = {}) const { return home.data_root() + "/engine/" + name; }
    QString staged(const QString &name = {}) const {
        return home.data_root() + "/updates/web/" + name;
    }
    // True while web.part remains in the data root; tests expect it to be gone after every sync,
    // successful or not.
    bool work_left() const { return QFileInfo::exists(home.data_root() + "/updates/web.part"); }

    // Members are built in declaration order, so server exists before base reads server.base(),
    // and destroyed in reverse, so the variables are restored before the server stops.
    TempHome home;
    QTemporaryDir program;
    TestServer server{TestServer::Mode::Plain};
    ScopedEnv base{"TESK_WEB_BASE", server.base() + "/web/"};
    // Starts each test with the off switch empty, under which the sync runs.
    ScopedEnv switch_unset{"TESK_NO_WEB_SYNC", QString()};
    std::map<QString, QByteArray> bundled = {{"index.html", "<html>v1</html>\n"},
                                             {"app.js", "console.log(1);\n"},
                                             {"styles.css", "body{}\n"},
                                             {"codemirror.bundle.js", "cm();\n"}};
    QStringList log;
};

// Only the exact value 1 turns the sync off: with it the result says disabled and the server sees
// no request, while "true" still checks and finds the bundled files current.
TEST_F(WebSyncTest, SwitchedOffOnlyByTheExactValueOne) {
    publish(bundled);
    {
        ScopedEnv off("TESK_NO_WEB_SYNC", "1");
        EXPECT_EQ(check(),
                  (ordered_json{{"ok", true}, {"status", "disabled"}, {"version", "bundled"}}));
        EXPECT_TRUE(server.requests().isEmpty());
        EXPECT_FALSE(AppWebSync::enabled());
    }
    ScopedEnv other("TESK_NO_WEB_SYNC", "true");
    EXPECT_TRUE(AppWebSync::enabled());
    EXPECT_EQ(check()["status"], "up-to-date");
    EXPECT_EQ(AppWebSync::get_app_version(),
              (QVariantMap{{"web_version", "bundled"}, {"updater_enabled", true}}));
}

// Comparison tolerates CRLF endings in the program's copy and upper-case hex in the manifest; an
// up-to-date result fetches nothing but the manifest, sends the sync's User-Agent, and deletes a
// leftover staging folder.
TEST_F(WebSyncTest, UpToDateDespiteCrLfAndUpperCaseHashes) {
    // The program's copy has Windows line endings; the manifest hashes the LF text in
    // upper case.
    write_all(program.filePath("styles.css"), "body{}\r\n");
    ordered_json files = ordered_json::object();
    for (const auto &[name, content] : bundled)
        files[common::to_std(name)] = common::to_std(sha256(content).toUpper());
    server.set("/web/web_manifest.json",
               QByteArray::fromStdString(ordered_json{{"files", files}, {"version", 1}}.dump()));
    QDir().mkpath(staged());
    write_all(staged("index.html"), "obsolete");

    EXPECT_EQ(check(),
              (ordered_json{{"ok", true}, {"status", "up-to-date"}, {"version", "bundled"}}));
    EXPECT_EQ(server.targets(), QList<QByteArray>{"/web/web_manifest.json"});
    EXPECT_EQ(server.requests().first().headers.value("user-agent"), "RavoZovification-WebSync");
    EXPECT_FALSE(QFileInfo::exists(staged()));
}

// A manifest differing in app.js alone downloads just that file, stages the full set with the
// unchanged files taken locally, and writes web_version.json holding the version, each file's hash
// and this build's stamp, pretty-printed with the version first.
TEST_F(WebSyncTest, StagesOnlyTheChangedFileThenSeedAppliesIt) {
    publish(with("app.js", "console.log(2);\n"), "2.0");
    EXPECT_EQ(check(), (ordered_json{{"ok", true}, {"status", "staged"}, {"version", "2.0"}}));
    EXPECT_EQ(server.targets(), (QList<QByteArray>{"/web/web_manifest.json", "/web/app.js"}));
    EXPECT_EQ(log, (QStringList{"[web-sync] descargando app.js",
                                "[web-sync] version 2.0 lista; se aplica al reabrir"}));
    EXPECT_FALSE(work_left());
    EXPECT_EQ(read_all(staged("app.js")), "console.log(2);\n");
    EXPECT_EQ(read_all(staged("index.html")), "<html>v1</html>\n");
    const ordered_json record =
        ordered_json::parse(read_all(staged("web_version.json")).toStdString());
    EXPECT_EQ(record["version"], "2.0");
    EXPECT_EQ(record["files"]["app.js"], common::to_std(sha256("console.log(2);\n")));
    EXPECT_EQ(record["bundled"], common::to_std(AppWebSync::_bundled_stamp()));
    EXPECT_TRUE(read_all(staged("web_version.json"))
                    .startsWith("{\n  \"version\": \"2.0\",\n  \"files\": {"));

    // Until the next start the page stays on the program's files; a second check finds
    // the staged set and downloads nothing.
    EXPECT_EQ(AppWebSync::web_path("app.js"), std::nullopt);
    // Staging leaves the page on the program's files; a repeat check recognises the staged set and
    // fetches only the manifest.
    server.clear_requests();
    EXPECT_EQ(check(), (ordered_json{{"ok", true}, {"status", "staged"}, {"version", "2.0"}}));
    EXPECT_EQ(server.targets(), QList<QByteArray>{"/web/web_manifest.json"});

    // seed() moves the staged set into the engine folder, after which web_path serves every file
    // from there and the version becomes 2.0.
    AppWebSync::seed();
    EXPECT_FALSE(QFileInfo::exists(staged()));
    EXPECT_EQ(read_all(engine("app.js")), "console.log(2);\n");
    EXPECT_EQ(AppWebSync::web_path("app.js"), engine("app.js"));
    EXPECT_EQ(AppWebSync::web_path("index.html"), engine("index.html"));
    EXPECT_EQ(AppWebSync::current_version(), "2.0");
    EXPECT_EQ(check()["status"], "up-to-date");
    EXPECT_EQ(check()["version"], "2.0");
}

// Every refused check returns ok false, the case's status and message and version bundled, and
// leaves no web.part, staging or engine folder behind.
TEST_F(WebSyncTest, RefusedChecksLeaveNothingBehind) {
    const QString manifest_url = server.base() + "/web/web_manifest.json";
    const std::string good_hash = common::to_std(sha256("x"));
    const auto manifest_with = [&](const ordered_json &files) {
        return QByteArray::fromStdString(ordered_json{{"files", files}}.dump());
    };
    ordered_json bad_styles = ordered_json::object();
    for (const auto &[name, content] : bundled)
        bad_styles[common::to_std(name)] = common::to_std(sha256(content));
    // Four characters cannot be a sha256, whose hex form has 64 digits.
    bad_styles["styles.css"] = "1234";

    struct Case {
        const char *name;
        std::function<void()> setup;
        const char *status;
        QString message;
    };
    const std::vector<Case> cases = {
        {"file too big",
         [&] {
             publish(with("app.js", "changed"));
             CannedReply big;
             // Size limits are strict: MAX_BYTES + 1 bytes is rejected as too big, while exactly
             // MAX_BYTES passes the size test and fails only on the hash.
             big.filler_size = AppWebSync::MAX_BYTES + 1;
             server.set("/web/app.js", big);
         },
         "error", "archivo demasiado grande"},
        {"file at the limit but wrong",
         [&] {
             publish(with("app.js", "changed"));
             CannedReply big;
             big.filler_size = AppWebSync::MAX_BYTES;
             server.set("/web/app.js", big);
         },
         "error", "app.js: el sha256 no coincide con el manifest"},
        {"hash mismatch",
         [&] {
             publish(with("app.js", "changed"));
             server.set("/web/app.js", "tampered");
         },
         "error", "app.js: el sha256 no coincide con el manifest"},
        {"manifest too big",
         [&] {
             CannedReply big;
             big.filler_size = AppWebSync::MANIFEST_MAX_BYTES + 1;
             server.set("/web/web_manifest.json", big);
         },
         "error", "manifest demasiado grande"},
        {"manifest not an object", [&] { server.set("/web/web_manifest.json", "[1, 2]"); }, "error",
         "manifest invalido"},
        {"no files", [&] { server.set("/web/web_manifest.json", R"({"version": "3"})"); }, "error",
         "el manifest no trae 'files'"},
        {"malformed hash", [&] { server.set("/web/web_manifest.json", manifest_with(bad_styles)); },
         "error", "el manifest no tiene un sha256 valido para styles.css"},
        {"manifest missing", [&] { server.clear_routes(); }, "error",
         "HTTP 404 al consultar " + manifest_url},
        {"file missing",
         [&] {
             publish(with("app.js", "changed"));
             server.set("/web/app.js", CannedReply{404, "gone"});
         },
         "error", "HTTP 404 al consultar " + server.base() + "/web/app.js"},
    };
    // Routes are cleared before each case so one case's files cannot satisfy the next; a missing
    // manifest gets TestServer's default 404.
    for (const Case &c : cases) {
        server.clear_routes();
        c.setup();
        EXPECT_EQ(check(), (ordered_json{{"ok", false},
                                         {"status", c.status},
                                         {"message", common::to_std(c.message)},
                                         {"version", "bundled"}}))
            << c.name;
        EXPECT_FALSE(work_left()) << c.name;
        EXPECT_FALSE(QFileInfo::exists(staged())) << c.name;
        EXPECT_FALSE(QFileInfo::exists(engine())) << c.name;
    }

    // Not JSON at all: the parser's text.
    server.set("/web/web_manifest.json", "{oops");
    EXPECT_EQ(check()["status"], "error");

    // With no listener the connection itself fails, which is reported as offline rather than
    // error, with a non-empty message.
    ScopedEnv nowhere("TESK_WEB_BASE",
                      QStringLiteral("http://127.0.0.1:%1").arg(TestServer::closed_port()));
    const ordered_json offline = check();
    EXPECT_EQ(offline["status"], "offline");
    EXPECT_EQ(offline["ok"], false);
    EXPECT_FALSE(common::from_std(offline["message"]).isEmpty());
}

// A 41-character version comes back cut to 40, and a manifest with no version stages under an
// empty one.
TEST_F(WebSyncTest, VersionIsCutAndMayBeMissing) {
    publish(with("app.js", "v3"), std::string(41, 'v'));
    EXPECT_EQ(check()["version"], std::string(40, 'v'));

    publish(with("app.js", "v4"), nullptr);
    const ordered_json record = check();
    EXPECT_EQ(record, (ordered_json{{"ok", true}, {"status", "staged"}, {"version", ""}}));
    RecordingPage page;
    // _notify_update waits 30 seconds for the page and runs one script; with the empty version the
    // message shows two spaces. A result that is not staged runs no script.
    AppWebSync::_notify_update(page, record);
    EXPECT_EQ(page.waits, QList<int>{30});
    ASSERT_EQ(page.scripts.size(), 1);
    EXPECT_TRUE(page.scripts.first().contains(
        "\"Update  downloaded. Close and reopen the app to apply it.\""));

    RecordingPage untouched;
    AppWebSync::_notify_update(
        untouched, ordered_json{{"ok", true}, {"status", "up-to-date"}, {"version", "x"}});
    EXPECT_TRUE(untouched.scripts.isEmpty());
}

// seed() refuses a staged set whose file no longer matches its recorded hash, leaving it staged,
// the engine empty and the version bundled.
TEST_F(WebSyncTest, SeedAppliesOnlyAVerifiedSetOfThisBuild) {
    publish(with("app.js", "new"));
    ASSERT_EQ(check()["status"], "staged");
    write_all(staged("app.js"), "modified after staging");
    AppWebSync::seed();
    EXPECT_FALSE(QFileInfo::exists(engine("web_version.json")));
    EXPECT_TRUE(QFileInfo::exists(staged("app.js")));
    EXPECT_EQ(AppWebSync::current_version(), "bundled");

    // A set staged by the previous build is dropped when a new build starts.
    ASSERT_EQ(check()["status"], "staged"); // replaces the modified set
    // Changing a program file makes the freshly staged set count as another build's, so seed()
    // deletes it rather than applying it.
    write_all(program.filePath("index.html"), "<html>new build</html>\n");
    AppWebSync::seed();
    EXPECT_FALSE(QFileInfo::exists(staged()));
    EXPECT_FALSE(QFileInfo::exists(engine("web_version.json")));
}

// web_path accepts only bare names of files in the applied set: unknown names, backslashes and a
// ./ prefix all give nullopt.
TEST_F(WebSyncTest, AnAppliedSetServesThePageOnlyForThisBuildAndWhenComplete) {
    publish(with("app.js", "new"), "7");
    ASSERT_EQ(check()["status"], "staged");
    AppWebSync::seed();
    const std::vector<std::pair<QString, std::optional<QString>>> cases = {
        {"index.html", engine("index.html")},
        {"codemirror.bundle.js", engine("codemirror.bundle.js")},
        {"PreRenders", std::nullopt},
        {"sub\\index.html", std::nullopt},
        {"./index.html", std::nullopt},
    };
    for (const auto &[name, expected] : cases)
        EXPECT_EQ(AppWebSync::web_path(name), expected) << name.toStdString();

    // Only complete sets count, and only for the build that made them.
    QFile::rename(engine("styles.css"), engine("styles.off"));
    EXPECT_EQ(AppWebSync::web_path("index.html"), std::nullopt);
    EXPECT_EQ(AppWebSync::current_version(), "bundled");
    QFile::rename(engine("styles.off"), engine("styles.css"));
    EXPECT_EQ(AppWebSync::current_version(), "7");
    // A changed program file marks the applied set as another build's, so both web_path and
    // current_version fall back.
    write_all(program.filePath("styles.css"), "body{color:red}\n");
    EXPECT_EQ(AppWebSync::web_path("index.html"), std::nullopt);
    EXPECT_EQ(AppWebSync::current_version(), "bundled");

    // Switching updates off never stops serving an applied set.
    write_all(program.filePath("styles.css"), "body{}\n");
    ScopedEnv off("TESK_NO_WEB_SYNC", "1");
    EXPECT_EQ(AppWebSync::web_path("index.html"), engine("index.html"));
}

TEST_F(WebSyncTest, BaseUrlDropsTrailingSlashesAndDefaultsToTheRawHost) {
    EXPECT_EQ(AppWebSync::BASE_URL(), server.base() + "/web");
    ScopedEnv unset("TESK_WEB_BASE", QString());
    common::override_setting(common::setting::RAW_HOST, "raw.example");
    common::override_setting(common::setting::REPO_OWNER, "own");
    common::override_setting(common::setting::REPO_NAME, "repo");
    EXPECT_EQ(AppWebSync::BASE_URL(), "https://raw.example/own/repo/main");
}

// Against a TLS server trusted through the extra CA setting, a 302 to an http URL is refused with
// the https-only message and the plain target is never requested.
TEST(WebSyncHttpsRule, RedirectToPlainHttpIsRefusedWithoutATestBase) {
    TempHome home;
    ScopedEnv unset("TESK_WEB_BASE", QString());
    ScopedEnv on("TESK_NO_WEB_SYNC", QString());
    TestServer tls(TestServer::Mode::Tls);
    common::override_setting(common::setting::RAW_HOST, tls.authority());
    common::override_setting(common::setting::REPO_OWNER, "own");
    common::override_setting(common::setting::REPO_NAME, "repo");
    common::override_setting(common::setting::EXTRA_CA_CERTIFICATES,
                             TestServer::certificate_path());
    CannedReply redirect{302, {}};
    redirect.headers.append({"Location", "http://" + tls.authority().toLatin1() + "/plain"});
    tls.set("/own/repo/main/web_manifest.json", redirect);

    const ordered_json record = AppWebSync::sync(common::silent_log);
    EXPECT_EQ(record["status"], "error");
    EXPECT_EQ(record["message"], "solo se permiten URLs https");
    EXPECT_EQ(tls.targets(), QList<QByteArray>{"/own/repo/main/web_manifest.json"});
}

// The banner in a real browser engine: shown once however often the script runs, the
// message as plain text, removed by its button.
TEST(UpdateBanner, ShowsOnceAsPlainTextAndCloses) {
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty())
        GTEST_SKIP() << "chromium is not installed";
    // The page runs the script twice, stores the banner count in the title, clicks the close
    // button, stores the count after closing in the marker's id, then runs the script a third
    // time, which shows the banner again, hence exactly one in the dumped DOM.
    const QString script = AppWebSync::_banner_script(QStringLiteral("<b>Update \u00e9</b>"));
    QTemporaryDir dir;
    const QString page = dir.filePath("page.html");
    write_all(
        page,
        ("<!doctype html><html><body><p>page</p><script>\n" + script + "\n" + script +
         "\ndocument.title = document.querySelectorAll('#tesk-update-banner').length;\n"
         "var marker = document.createElement('div');\n"
         "document.querySelector('#tesk-update-banner button').click();\n"
         "marker.id = 'after-close-' + document.querySelectorAll('#tesk-update-banner').length;\n"
         "document.body.appendChild(marker);\n" +
         script + "\n</script></body></html>")
            .toUtf8());
    // --dump-dom prints the DOM after the scripts run, and a profile directory inside dir keeps
    // the run apart from any user profile.
    QProcess browser;
    browser.start(chromium,
                  {"--headless", "--no-sandbox", "--disable-gpu",
                   "--user-data-dir=" + dir.filePath("profile"), "--dump-dom", "file://" + page});
    ASSERT_TRUE(browser.waitForFinished(60000));
    const QString dom = QString::fromUtf8(browser.readAllStandardOutput());
    EXPECT_TRUE(dom.contains("<title>1</title>")) << dom.toStdString();
    EXPECT_TRUE(dom.contains("id=\"after-close-0\"")) << dom.toStdString();
    EXPECT_EQ(dom.count("id=\"tesk-update-banner\""), 1) << dom.toStdString();
    // The markup must appear escaped, showing the message was inserted as text rather than HTML.
    EXPECT_TRUE(dom.contains(QStringLiteral("&lt;b&gt;Update \u00e9&lt;/b&gt;")));
    EXPECT_TRUE(
        dom.contains("position:fixed;right:16px;bottom:16px;z-index:99999;max-width:360px;"));
    EXPECT_TRUE(dom.contains(QStringLiteral(">\u00d7</button>")));
}

} // namespace

namespace {

// Filled from the background threads; outlives them, as the window does in the program.
class SharedPage : public PageHost {
public:
    bool wait_page_loaded(int) override { return true; }
    // Guarded because run_script is called from a background thread while the test thread polls
    // taken().
    void run_script(const QString &js) override {
        QMutexLocker lock(&mutex);
        scripts << js;
    }
    // Returns a copy made under the lock, so the caller reads it without holding the mutex.
    QStringList taken() {
        QMutexLocker lock(&mutex);
        return scripts;
    }
    QMutex mutex;
    QStringList scripts;
};

// The content sync is pointed at a closed port so it fails quietly, leaving the update check's
// banner as the only script.
TEST_F(WebSyncTest, BackgroundTasksShowTheBannerFromTheirOwnThread) {
    // The content sync finds no server and stays quiet; the update check stages a set.
    common::override_setting(common::setting::API_HOST,
                             QStringLiteral("127.0.0.1:%1").arg(TestServer::closed_port()));
    publish(with("app.js", "bg"), "9");
    // Static so the page outlives any background thread still running after the test returns.
    static SharedPage page;
    AppWebSync::_background_tasks(page);
    // Polls every 50 ms up to 600 times, 30 seconds in all, until a script arrives.
    for (int i = 0; i < 600 && page.taken().isEmpty(); ++i)
        QThread::msleep(50);
    const QStringList scripts = page.taken();
    ASSERT_EQ(scripts.size(), 1);
    EXPECT_TRUE(
        scripts.first().contains("\"Update 9 downloaded. Close and reopen the app to apply it.\""));
    EXPECT_TRUE(QFileInfo::exists(staged("web_version.json")));
}

} // namespace

// The distrobox relaunch with a fake `distrobox` first on PATH, the web engine's flags,
// the callback guard and the page's download handler.
#include "test_env.h"

#include "shell/app_box.h"
#include "swf_patch/app_config.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>
#include <thread>

#include <unistd.h>

using testing_support::read_all;
using testing_support::ScopedEnv;
using testing_support::TempHome;
using testing_support::write_all;

namespace {

// `distrobox list` prints the table in FAKE_BOX_LIST; `distrobox enter` records its
// arguments one a line, marks that it started, waits when asked, and ends with
// FAKE_BOX_STATUS.
const char FAKE_DISTROBOX[] = R"(#!/bin/sh
if [ "$1" = "list" ]; then
    [ -f "$FAKE_BOX_LIST" ] && cat "$FAKE_BOX_LIST"
    exit 0
fi
printf '%s\n' "$@" > "$FAKE_BOX_ARGS"
: > "$FAKE_BOX_STARTED"
if [ -n "$FAKE_BOX_WAIT" ]; then exec sleep "$FAKE_BOX_WAIT"; fi
exit "${FAKE_BOX_STATUS:-0}"
)";

// Header row that the listing starts with. It is never reported as a box name.
const char TABLE_HEADER[] = "ID           | NAME                 | STATUS             | IMAGE\n";

// Puts a fake distrobox first on PATH, points its record and listing variables into a temporary
// home, and clears the variables that steer box choice.
class BoxFixture : public ::testing::Test {
protected:
    // PATH keeps /usr/bin and /bin after the fake folder, so the script's sh, cat and sleep still
    // resolve.
    BoxFixture()
        : m_path("PATH", bin() + QStringLiteral(":/usr/bin:/bin"))
        , m_list("FAKE_BOX_LIST", m_home.path(QStringLiteral("boxes.txt")))
        , m_args("FAKE_BOX_ARGS", m_home.path(QStringLiteral("args.txt")))
        , m_started("FAKE_BOX_STARTED", m_home.path(QStringLiteral("started")))
        , m_box("TESK_BOX", QString())
        , m_skip("TESK_NO_BOX", QString())
        , m_container("CONTAINER_ID", QString()) {
        // TESK_BOX is removed outright, because a blank value is itself a choice:
        // environment_blank yields an empty name without falling back. APPIMAGE is removed because
        // it takes part in the packaged-run check tested below.
        qunsetenv("TESK_BOX");
        qunsetenv("APPIMAGE");
        write_all(bin() + QStringLiteral("/distrobox"), FAKE_DISTROBOX);
        // The script must be executable before a PATH lookup can run it. Only the owner gets read,
        // write and execute.
        QFile::setPermissions(bin() + QStringLiteral("/distrobox"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString bin() const { return m_home.path(QStringLiteral("fakebin")); }
    // Writes one row per name, with the name padded in the second column between bars and fixed
    // values in the other columns.
    void boxes(const QStringList &names) {
        QByteArray table = TABLE_HEADER;
        for (const QString &name : names)
            table += "1a2b3c4d5e6f | " + name.toUtf8() + "   | Up 2 hours | fedora:39\n";
        write_all(m_home.path(QStringLiteral("boxes.txt")), table);
    }
    // Empty when the enter branch never ran, since only that branch writes args.txt.
    QStringList recorded_args() const {
        const QString path = m_home.path(QStringLiteral("args.txt"));
        if (!QFileInfo::exists(path))
            return {};
        return QString::fromUtf8(read_all(path)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    TempHome m_home;
    ScopedEnv m_path;
    ScopedEnv m_list;
    ScopedEnv m_args;
    ScopedEnv m_started;
    ScopedEnv m_box;
    ScopedEnv m_skip;
    ScopedEnv m_container;
};

// Five rows cover the parsing cases. The header is dropped, a line without bars is skipped, a
// blank name is skipped, padding is trimmed, and a bare "x|y" still gives y.
TEST_F(BoxFixture, TheListingTableGivesTheSecondColumn) {
    write_all(m_home.path(QStringLiteral("boxes.txt")), QByteArray(TABLE_HEADER) +
                                                            "abc | acid | Up | img\n"
                                                            "no bars on this line\n"
                                                            "abc |  | Exited | img\n"
                                                            "def |   my box   | Exited | img\n"
                                                            "x|y\n");
    EXPECT_EQ(AppBox::list_boxes(),
              (QStringList{QStringLiteral("acid"), QStringLiteral("my box"), QStringLiteral("y")}));

    // With no distrobox on PATH the listing is simply empty, not an error.
    ScopedEnv no_distrobox("PATH", m_home.path(QStringLiteral("nothing")));
    EXPECT_TRUE(AppBox::list_boxes().isEmpty());
}

struct PickCase {
    const char *name;
    const char *env_box; // nullptr: unset
    const char *saved;   // nullptr: none
    QStringList boxes;
    // nullopt means no box was chosen, while an empty QString is what a blank TESK_BOX yields.
    std::optional<QString> expected;
    // True when the several-boxes hint must be printed; otherwise stdout must stay empty.
    bool hint;
};

class PickBox : public BoxFixture, public ::testing::WithParamInterface<PickCase> {};

// The choice goes in order: the trimmed environment value, then the saved name, then a box named
// acid, then the only box. With several other boxes it prints a hint and gives no box.
TEST_P(PickBox, ChoosesByEnvironmentThenSettingThenListing) {
    const PickCase &c = GetParam();
    if (c.env_box)
        qputenv("TESK_BOX", c.env_box);
    if (c.saved)
        AppConfig::set_box_name(QString::fromUtf8(c.saved));
    boxes(c.boxes);

    testing::internal::CaptureStdout();
    // The program path passed here is repeated inside the hint text.
    const auto picked = AppBox::pick_box(QStringLiteral("/opt/rz/ravozovification"));
    const QString out = QString::fromStdString(testing::internal::GetCapturedStdout());
    EXPECT_EQ(picked, c.expected);
    if (c.hint)
        EXPECT_EQ(out, QStringLiteral("[box] Hay varios distrobox: dev, work.\n"
                                      "[box] Elige uno con:  TESK_BOX=<nombre> "
                                      "/opt/rz/ravozovification\n"
                                      "[box] (o guardalo: /opt/rz/ravozovification --save-box "
                                      "<nombre>)\n"));
    else
        EXPECT_EQ(out, QString());
}

// A saved name wins even though it is absent from the listing. A blank environment value stops the
// search with an empty name. No boxes at all give nullopt with no output.
INSTANTIATE_TEST_SUITE_P(
    Cases, PickBox,
    ::testing::Values(
        PickCase{
            "environment_trimmed", "  mine  ", "saved", {"acid"}, QStringLiteral("mine"), false},
        PickCase{"environment_blank", "   ", nullptr, {"acid"}, QString(), false},
        PickCase{"saved_wins_over_acid",
                 nullptr,
                 "saved",
                 {"acid", "dev"},
                 QStringLiteral("saved"),
                 false},
        PickCase{
            "acid_among_two", nullptr, nullptr, {"dev", "acid"}, QStringLiteral("acid"), false},
        PickCase{"the_only_box", nullptr, nullptr, {"dev"}, QStringLiteral("dev"), false},
        PickCase{
            "two_others_print_the_hint", nullptr, nullptr, {"dev", "work"}, std::nullopt, true},
        PickCase{"no_box", nullptr, nullptr, {}, std::nullopt, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(BoxFixture, RelaunchRunsTheProgramInsideTheBoxAndPassesItsStatusOn) {
    boxes({QStringLiteral("acid")});
    ScopedEnv status("FAKE_BOX_STATUS", QStringLiteral("7"));
    const QStringList args{QStringLiteral("--flag"), QStringLiteral("two words")};

    testing::internal::CaptureStdout();
    // The relaunch hands back the child's exit status, 7 here.
    const auto result = AppBox::relaunch_in_box_if_needed(QStringLiteral("/opt/rz/prog"), args);
    const QString out = QString::fromStdString(testing::internal::GetCapturedStdout());
    EXPECT_EQ(result, 7);
    EXPECT_EQ(out, QStringLiteral("[box] Abriendo 'acid' y ejecutando prog adentro...\n"));
    // The recorded arguments are enter, the box, and a "--" separating the program from enter's
    // options. "two words" stays a single argument.
    EXPECT_EQ(recorded_args(),
              (QStringList{QStringLiteral("enter"), QStringLiteral("acid"), QStringLiteral("--"),
                           QStringLiteral("/opt/rz/prog"), QStringLiteral("--flag"),
                           QStringLiteral("two words")}));
}

// Each scope turns the relaunch off on its own. They are TESK_NO_BOX set, running inside a
// container, running packaged (APPIMAGE with APPDIR), and a blank TESK_BOX.
TEST_F(BoxFixture, NoRelaunchWhenSwitchedOffInsideAContainerPackagedOrWithoutABox) {
    boxes({QStringLiteral("acid")});
    const auto try_relaunch = [] {
        return AppBox::relaunch_in_box_if_needed(QStringLiteral("/opt/rz/prog"), {});
    };
    {
        ScopedEnv skip("TESK_NO_BOX", QStringLiteral("1"));
        EXPECT_EQ(try_relaunch(), std::nullopt);
    }
    {
        ScopedEnv inside("CONTAINER_ID", QStringLiteral("acid"));
        EXPECT_EQ(try_relaunch(), std::nullopt);
    }
    {
        ScopedEnv appimage("APPIMAGE", m_home.path(QStringLiteral("x.AppImage")));
        ScopedEnv appdir("APPDIR", m_home.path(QStringLiteral("appdir")));
        EXPECT_EQ(try_relaunch(), std::nullopt);
    }
    {
        ScopedEnv blank("TESK_BOX", QStringLiteral("   "));
        EXPECT_EQ(try_relaunch(), std::nullopt);
    }
    // None of the four scopes reached enter.
    EXPECT_TRUE(recorded_args().isEmpty());

    // A distrobox that cannot be started: the program stays on the host.
    write_all(bin() + QStringLiteral("/distrobox"), "#!/nonexistent/interpreter\n");
    // The box is named through the environment, because the broken script would also leave the
    // listing empty and no box would be picked.
    ScopedEnv chosen("TESK_BOX", QStringLiteral("acid"));
    testing::internal::CaptureStdout();
    EXPECT_EQ(try_relaunch(), std::nullopt);
    const QString out = QString::fromStdString(testing::internal::GetCapturedStdout());
    // The failure reason appears between the parentheses of this message.
    EXPECT_TRUE(out.contains(QStringLiteral("[box] No pude abrir el box (")));
    EXPECT_TRUE(out.endsWith(QStringLiteral("); sigo en el host.\n"))) << out.toStdString();
}

TEST_F(BoxFixture, AnInterruptWhileTheBoxRunsEndsWith130) {
    boxes({QStringLiteral("acid")});
    // Keeps the fake box running for 30 s, so the interrupt lands while the relaunch waits on it.
    ScopedEnv wait("FAKE_BOX_WAIT", QStringLiteral("30"));
    const QString started = m_home.path(QStringLiteral("started"));
    // The thread waits up to 20 s for the start marker, then 100 ms more, before signalling this
    // process.
    std::thread interrupter([started] {
        QDeadlineTimer deadline(20000);
        while (!QFileInfo::exists(started) && !deadline.hasExpired())
            QThread::msleep(20);
        QThread::msleep(100);
        kill(getpid(), SIGINT);
    });
    const auto begun = QDateTime::currentMSecsSinceEpoch();
    testing::internal::CaptureStdout();
    const auto result = AppBox::relaunch_in_box_if_needed(QStringLiteral("/opt/rz/prog"), {});
    testing::internal::GetCapturedStdout();
    interrupter.join();
    // 130 is the usual shell status for a SIGINT: 128 plus signal number 2.
    EXPECT_EQ(result, 130);
    // Returning in under 20 s shows the wait ended at the interrupt instead of sitting out the 30
    // s sleep.
    EXPECT_LT(QDateTime::currentMSecsSinceEpoch() - begun, 20000);
}

TEST_F(BoxFixture, TheSaveBoxCommandStoresTheName) {
    testing::internal::CaptureStdout();
    // Returns 0 when the flag is followed by a name. Any other argument list gives nullopt,
    // meaning the command was not handled.
    EXPECT_EQ(AppBox::_save_box_command({QStringLiteral("--save-box"), QStringLiteral("dev")}), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(AppConfig::get_box_name(), QStringLiteral("dev"));
    EXPECT_EQ(AppBox::_save_box_command({QStringLiteral("--save-box")}), std::nullopt);
    EXPECT_EQ(AppBox::_save_box_command({QStringLiteral("dev")}), std::nullopt);
}

TEST(WebEngineFlags, SetOnlyInsideAContainerAndNeverOverTheUsersOwn) {
    TempHome home;
    const QString marker = home.path(QStringLiteral("containerenv"));
    ScopedEnv flags("QTWEBENGINE_CHROMIUM_FLAGS", QString());
    // Starts unset, because a value that is already set, even an empty one, is left alone.
    qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");

    // With no marker file nothing is set.
    AppBox::_apply_container_webengine_flags(marker);
    EXPECT_FALSE(qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"));

    write_all(marker, "");
    {
        // CONTAINER_ID is blank here, and the flags are set anyway, since only the marker file
        // decides.
        ScopedEnv container("CONTAINER_ID", QString()); // only the marker file counts
        AppBox::_apply_container_webengine_flags(marker);
        EXPECT_EQ(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), "--no-sandbox --disable-gpu");
    }
    // The user's own empty value must survive a second call.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "");
    AppBox::_apply_container_webengine_flags(marker);
    EXPECT_EQ(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), "");
}

TEST(CallbackGuard, AnErrorEscapingACallbackIsLoggedAndTheLoopGoesOn) {
    TempHome home;
    // The guard is on only for this test and is turned off below, so other tests see exceptions as
    // usual.
    AppBox::GuardedApplication::set_callback_guard(true);
    bool later_ran = false;
    // Two zero-delay timers. The first throws, and the second running proves the loop carried on.
    QTimer::singleShot(0, [] { throw std::runtime_error("boom in a slot"); });
    QTimer::singleShot(0, [&later_ran] { later_ran = true; });
    testing::internal::CaptureStdout();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    testing::internal::GetCapturedStdout();
    AppBox::GuardedApplication::set_callback_guard(false);

    EXPECT_TRUE(later_ran);
    // The log is update.log under the data root, and its entry carries the exception type and
    // message.
    const QString log =
        QString::fromUtf8(read_all(home.data_root() + QStringLiteral("/update.log")));
    EXPECT_TRUE(log.contains(QStringLiteral("] [!] Excepcion no manejada (ignorada):\n"
                                            "std::runtime_error: boom in a slot\n")))
        << log.toStdString();
}

// A download as the handler sees it, recording what the handler did.
struct FakeDownload {
    FakeDownload(QString suggested_name, QUrl address)
        : suggested(std::move(suggested_name))
        , url(std::move(address)) {}
    QString suggested;
    QUrl url;
    bool throw_on_target = false;
    QString folder, file_name;
    bool accepted = false, cancelled = false;

    // The port has five callables, in order: the suggested name, the URL, setting the target
    // folder and name, accepting, and cancelling. Each captures this, so the FakeDownload must
    // outlive every use of the port.
    AppBox::PageDownload port() {
        return {[this] { return suggested; }, [this] { return url; },
                [this](const QString &f, const QString &n) {
                    // Stands in for a target that cannot be set.
                    if (throw_on_target)
                        throw std::runtime_error("no such folder");
                    folder = f;
                    file_name = n;
                },
                [this] { accepted = true; }, [this] { cancelled = true; }};
    }
};

TEST(DownloadNames, SuggestedNameElseUrlElseDownloadWithUnsafeCharactersReplaced) {
    const struct {
        const char *suggested;
        const char *url;
        const char *name;
    } cases[] = {
        {"a/b:c.png", "blob:file:///4f2c", "a_b_c.png"},
        {"x<>|??y\".xml", "", "x_y_.xml"},
        {"", "blob:null/1234-abcd", "1234-abcd"},
        {"", "https://example.org/files/", "download"},
        {"", "", "download"},
        {"ok name.svg", "https://example.org/other.svg", "ok name.svg"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AppBox::_download_file_name(QString::fromUtf8(c.suggested),
                                              QUrl(QString::fromUtf8(c.url))),
                  QString::fromUtf8(c.name))
            << c.suggested << " " << c.url;
}

TEST(DownloadHandler, ProposesTheNameInDownloadsAndSavesWhereTheUserChose) {
    TempHome home;
    FakeDownload download{QStringLiteral("a/b:c.png"), QUrl(QStringLiteral("blob:file:///1"))};
    QString proposed;

    // Without a Downloads folder the proposal starts in the home folder.
    AppBox::_handle_download(download.port(), [&](const QString &p) {
        proposed = p;
        // An empty answer is the user cancelling the dialog, so the download is cancelled and not
        // accepted.
        return QString();
    });
    EXPECT_EQ(proposed, home.path(QStringLiteral("a_b_c.png")));
    EXPECT_TRUE(download.cancelled);
    EXPECT_FALSE(download.accepted);

    // Once the Downloads folder exists, the proposed path goes there.
    QDir().mkpath(home.path(QStringLiteral("Downloads")));
    FakeDownload second{QString(), QUrl(QStringLiteral("https://example.org"))};
    AppBox::_handle_download(second.port(), [&](const QString &p) {
        proposed = p;
        // The chosen path is split into its folder and file name, which are given to the download
        // before it is accepted.
        return home.path(QStringLiteral("elsewhere/mine.png"));
    });
    EXPECT_EQ(proposed, home.path(QStringLiteral("Downloads/download")));
    EXPECT_EQ(second.folder, home.path(QStringLiteral("elsewhere")));
    EXPECT_EQ(second.file_name, QStringLiteral("mine.png"));
    EXPECT_TRUE(second.accepted);
    EXPECT_FALSE(second.cancelled);
}

TEST(DownloadHandler, AFailureIsLoggedAndTheDownloadCancelled) {
    TempHome home;
    FakeDownload download{QStringLiteral("x.png"), QUrl()};
    download.throw_on_target = true;
    testing::internal::CaptureStdout();
    // Setting the target throws here. The error is logged with its message, and the download is
    // cancelled, not accepted.
    AppBox::_handle_download(download.port(),
                             [&](const QString &) { return home.path(QStringLiteral("x.png")); });
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(download.cancelled);
    EXPECT_FALSE(download.accepted);
    const QString log =
        QString::fromUtf8(read_all(home.data_root() + QStringLiteral("/update.log")));
    EXPECT_TRUE(log.contains(QStringLiteral("[!] Fallo al guardar la descarga:\n")));
    EXPECT_TRUE(log.contains(QStringLiteral("no such folder")));
}

} // namespace

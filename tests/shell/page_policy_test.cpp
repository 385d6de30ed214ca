/*
 * Tests the main window's page policy. _is_allowed_page_url accepts about:blank and local files
 * that resolve inside one of the given roots. _is_external_link passes only http and https links
 * to the system browser.
 */
#include "test_env.h"

#include "shell/main_window.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <gtest/gtest.h>

using testing_support::TempHome;
using testing_support::write_all;

TEST(PagePolicy, OnlyTheProgramsOwnLocalFilesMayBeShown) {
    TempHome home;
    const QString program = home.path(QStringLiteral("program"));
    write_all(program + QStringLiteral("/index.html"), "<html></html>");
    write_all(home.path(QStringLiteral("outside/secret.html")), "<html></html>");
    // program-evil shares the text prefix of program, so refusing its page shows the root check
    // matches whole path components.
    QDir().mkpath(home.path(QStringLiteral("program-evil")));
    QFile::link(home.path(QStringLiteral("outside")), program + QStringLiteral("/escape"));
    const QStringList roots{program};

    struct Case {
        QUrl url;
        bool allowed;
    };
    // sub/page.html does not exist yet is allowed, so existence is not required, while "../" is
    // normalised before the check. Remote, loopback, data, javascript and qrc URLs are all
    // refused.
    const Case cases[] = {
        {QUrl::fromLocalFile(program + "/index.html"), true},
        {QUrl::fromLocalFile(program + "/sub/page.html"), true},
        {QUrl(QStringLiteral("about:blank")), true},
        {QUrl::fromLocalFile(program + "/../outside/secret.html"), false},
        {QUrl::fromLocalFile(program + "/escape/secret.html"), false},
        {QUrl::fromLocalFile(home.path("program-evil/index.html")), false},
        {QUrl(QStringLiteral("https://example.org/")), false},
        {QUrl(QStringLiteral("http://127.0.0.1:8080/index.html")), false},
        {QUrl(QStringLiteral("data:text/html,<script>1</script>")), false},
        {QUrl(QStringLiteral("javascript:alert(1)")), false},
        {QUrl(QStringLiteral("qrc:///qtwebchannel/qwebchannel.js")), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AppLauncher::_is_allowed_page_url(c.url, roots), c.allowed)
            << c.url.toString().toStdString();
}

TEST(PagePolicy, OnlyWebLinksGoToTheSystemBrowser) {
    EXPECT_TRUE(AppLauncher::_is_external_link(QUrl(QStringLiteral("https://example.org/mods"))));
    EXPECT_TRUE(AppLauncher::_is_external_link(QUrl(QStringLiteral("http://example.org/a"))));
    for (const char *other : {"file:///etc/passwd", "javascript:void(0)", "ftp://host/x",
                              "mailto:someone@example.org", "smb://host/share"})
        EXPECT_FALSE(AppLauncher::_is_external_link(QUrl(QString::fromLatin1(other)))) << other;
}

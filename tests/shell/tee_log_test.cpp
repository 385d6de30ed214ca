/*
 * Checks AppLauncher::_tee_log against the update log file inside a private TempHome. One first
 * line is written, then six threads write 40 lines each, and every line must come back whole and
 * timestamped. The second test only needs logging to a path that cannot be written to return
 * normally.
 */
#include "test_env.h"

#include "shell/app_paths.h"
#include "shell/tee_log.h"

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using testing_support::read_all;
using testing_support::TempHome;

TEST(TeeLog, AppendsStampedWholeLinesFromManyThreads) {
    TempHome home;
    // The first line holds a non-ASCII character, so the last check only matches if the line is
    // written and read back as UTF-8.
    AppLauncher::_tee_log(QString::fromUtf8("arranque ñ"));

    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 40; ++i)
                AppLauncher::_tee_log(QStringLiteral("hilo %1 linea %2 ").arg(t).arg(i) +
                                      QString(60, QLatin1Char('x')));
        });
    for (auto &thread : threads)
        thread.join();

    const QStringList lines =
        QString::fromUtf8(read_all(AppLauncher::update_log_path())).split(QLatin1Char('\n'));
    // Worked count: 1 first line plus 6 × 40 thread lines is 241 lines. The final line break makes
    // split yield one more, empty, element, so 242.
    ASSERT_EQ(lines.size(), 1 + 6 * 40 + 1); // the text ends with a line break
    EXPECT_TRUE(lines.last().isEmpty());
    // The pattern is anchored at both ends, so a line must be exactly one bracketed stamp followed
    // by one whole message. A line mixed from two threads fails the match.
    const QRegularExpression stamped(QStringLiteral(
        R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] (arranque ñ|hilo \d linea \d+ x{60})$)"));
    for (int i = 0; i + 1 < lines.size(); ++i)
        EXPECT_TRUE(stamped.match(lines[i]).hasMatch()) << lines[i].toStdString();
    // The first call returns before any thread starts, so its line must be first in the file.
    EXPECT_TRUE(lines.first().endsWith(QString::fromUtf8("] arranque ñ")));
}

TEST(TeeLog, NeverFailsWhenTheLogCannotBeWritten) {
    TempHome home;
    // With a folder at the log's path, the file cannot be opened. Any exception or crash from the
    // call below fails the test.
    QDir().mkpath(AppLauncher::update_log_path()); // a folder where the file should be
    AppLauncher::_tee_log(QStringLiteral("still fine"));
}

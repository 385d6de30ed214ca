/*
 * Tests the update log: the line format, where the log file lives, and how fail and log_exc report
 * errors through it, each test reading the log back through a RefreshEnv sandbox.
 */
#include "refresh_env.h"

#include "identifier_refresh/update_log.h"

#include "common/errors.h"

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace refresh_testing;

TEST(UpdateLog, LinesAreTimestampedAndEmbeddedBreaksContinueWithoutStamp) {
    RefreshEnv env;
    AppUpdater::log(QStringLiteral("primera"));
    AppUpdater::log(QStringLiteral("dos\nlineas"));

    EXPECT_EQ(AppUpdater::LOGFILE(), QDir(env.data_root()).filePath(QStringLiteral("update.log")));
    const QStringList lines = env.log_text().split(QLatin1Char('\n'));
    // Every message ends with a line break, so the split gives three text lines plus an empty last
    // piece. Only the first line of each message carries a stamp.
    ASSERT_EQ(lines.size(), 4) << env.log_text().toStdString(); // last is after the final break
    const QRegularExpression stamped(
        QStringLiteral(R"(^\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\] (primera|dos)$)"));
    EXPECT_TRUE(stamped.match(lines[0]).hasMatch()) << lines[0].toStdString();
    EXPECT_TRUE(stamped.match(lines[1]).hasMatch()) << lines[1].toStdString();
    EXPECT_EQ(lines[2], QStringLiteral("lineas"));
    EXPECT_EQ(lines[3], QString());
}

TEST(UpdateLog, FallsBackToTheTemporaryFolderWhenTheDataRootCannotBeMade) {
    RefreshEnv env;
    testing_support::write_all(env.path(QStringLiteral("blocker")), "a file, not a folder");
    // XDG_DATA_HOME names a regular file, so the data root beneath it cannot be created.
    testing_support::ScopedEnv xdg("XDG_DATA_HOME", env.path(QStringLiteral("blocker")));
    // The log path is cached. Resetting before makes LOGFILE recompute it, and resetting after
    // keeps the temporary path out of later tests.
    AppUpdater::_reset_logfile();
    EXPECT_EQ(AppUpdater::LOGFILE(), QDir(QDir::tempPath()).filePath(QStringLiteral("update.log")));
    AppUpdater::_reset_logfile();
}

TEST(UpdateLog, FailLogsTheErrorAndStopsWithItsStatus) {
    RefreshEnv env;
    try {
        AppUpdater::fail(QStringLiteral("algo se rompio"), 2);
        FAIL() << "fail returned";
    } catch (const common::Stop &stop) {
        EXPECT_EQ(stop.status(), 2);
    }
    EXPECT_TRUE(env.log_text().contains(QStringLiteral("] ERROR: algo se rompio\n")));

    // Handlers of ordinary failures must not take the stop.
    bool taken_as_ordinary = false;
    try {
        // common::Stop must not be caught as std::exception; fail's default status is 1.
        try {
            AppUpdater::fail(QStringLiteral("x"));
        } catch (const std::exception &) {
            taken_as_ordinary = true;
        }
    } catch (const common::Stop &stop) {
        EXPECT_EQ(stop.status(), 1);
    }
    EXPECT_FALSE(taken_as_ordinary);
}

TEST(UpdateLog, LogExcDescribesTheFailureBeingHandled) {
    RefreshEnv env;
    try {
        throw common::UpdateError(QStringLiteral("sin DEFAULT_ARRAY"));
    } catch (const std::exception &) {
        // log_exc writes the label and a colon, then the type name and message of the exception in
        // flight.
        AppUpdater::log_exc(QStringLiteral("Paso 2"));
    }
    EXPECT_TRUE(
        env.log_text().contains(QStringLiteral("] Paso 2:\nUpdateError: sin DEFAULT_ARRAY\n")))
        << env.log_text().toStdString();
}

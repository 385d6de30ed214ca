/*
 * Exercises the atomic write and copy helpers: a second write replaces the first without leaving a
 * temporary file, a copy carries bytes, permissions and modification time over an existing target,
 * and a copy from a missing source throws FileError without touching the target.
 */
#include "common/errors.h"
#include "common/file_io.h"
#include "test_env.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace testing_support;

TEST(FileIo, AtomicWriteCreatesFolderAndLeavesNoTemporaryFile)
{
    TempHome home;
    const QString path = home.path("a/b/store.json");
    common::write_file_atomic(path, "first");
    common::write_file_atomic(path, "second");
    EXPECT_EQ(read_all(path), "second");
    // Only the final file remains in the folder, so no temporary file from either write is left
    // beside it.
    EXPECT_EQ(QDir(home.path("a/b")).entryList(QDir::Files), QStringList{"store.json"});
}

TEST(FileIo, CopyKeepsBytesModeAndTimeAndReplacesTarget)
{
    TempHome home;
    const QString from = home.path("UI_MainMenu.swf");
    const QString to = home.path("UI_MainMenu.swf.bak");
    write_all(from, QByteArray(3'000'000, 'x'));
    write_all(to, "stale");
    QFile::setPermissions(from, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ExeOwner | QFileDevice::ReadGroup);
    // A fixed past timestamp lets a preserved modification time be told apart from the time of the
    // copy.
    const QDateTime old_time = QDateTime::fromSecsSinceEpoch(1'600'000'000);
    {
        QFile f(from);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(old_time, QFileDevice::FileModificationTime));
    }

    common::copy_file_atomic(from, to);

    EXPECT_EQ(read_all(to), read_all(from));
    EXPECT_EQ(QFileInfo(to).permissions(), QFileInfo(from).permissions());
    EXPECT_EQ(QFileInfo(to).lastModified(), old_time);
    // Exactly source and target remain in the folder, so the copy leaves no temporary file behind.
    EXPECT_EQ(QDir(home.path("")).entryList(QDir::Files).size(), 2);
}

TEST(FileIo, CopyOfMissingSourceFailsAndLeavesTargetAlone)
{
    TempHome home;
    write_all(home.path("target"), "keep");
    EXPECT_THROW(common::copy_file_atomic(home.path("missing"), home.path("target")),
                 common::FileError);
    EXPECT_EQ(read_all(home.path("target")), "keep");
}

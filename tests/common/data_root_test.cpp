/*
 * Checks how the data folder is found from XDG_DATA_HOME or the home folder, that only
 * get_data_dir creates it, and that a packaged run needs both APPDIR and APPIMAGE to be set.
 */
#include "common/paths.h"
#include "test_env.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using testing_support::ScopedEnv;
using testing_support::TempHome;

TEST(DataRoot, FollowsXdgDataHomeAndFallsBackToHomeWhenUnsetOrEmpty)
{
    TempHome home;
    {
        ScopedEnv xdg("XDG_DATA_HOME", home.path("xdg"));
        EXPECT_EQ(common::_data_root(), home.path("xdg/RavoZovification"));
    }
    // A null and an empty QString both count as unset, so each falls back to .local/share under
    // the home folder.
    for (const QString &value : {QString(), QStringLiteral("")}) {
        ScopedEnv xdg("XDG_DATA_HOME", value);
        EXPECT_EQ(common::_data_root(), home.path(".local/share/RavoZovification"));
    }
}

TEST(DataRoot, OnlyGetDataDirCreatesTheFolder)
{
    TempHome home;
    // _data_root only computes the path; the folder exists only once get_data_dir has run.
    EXPECT_FALSE(QFileInfo::exists(common::_data_root()));
    EXPECT_EQ(common::get_data_dir(), home.data_root());
    EXPECT_TRUE(QFileInfo(home.data_root()).isDir());
    EXPECT_TRUE(QFileInfo(common::data_subdir("sync")).isDir());
}

TEST(PackagedRun, NeedsBothAppImageVariables)
{
    TempHome home;
    ScopedEnv appdir("APPDIR", home.path("mnt"));
    {
        // With APPDIR set but APPIMAGE empty, executable_dir stays equal to program_dir.
        ScopedEnv image("APPIMAGE", "");
        EXPECT_FALSE(common::is_packaged_run());
        EXPECT_EQ(common::executable_dir(), common::program_dir());
    }
    ScopedEnv image("APPIMAGE", home.path("dist/RavoZovification.AppImage"));
    EXPECT_TRUE(common::is_packaged_run());
    EXPECT_EQ(common::executable_dir(), home.path("dist"));
}

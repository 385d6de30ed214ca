/*
 * Checks setting precedence: the built-in default first, then settings.json in the program folder
 * once reset_settings rereads it, then override_setting, where an empty override drops back to the
 * file value.
 */
#include "common/settings.h"
#include "common/paths.h"
#include "test_env.h"

#include <gtest/gtest.h>

using namespace testing_support;

TEST(Settings, SettingsFileBesideTheProgramOverridesDefaultsAndTestsOverrideBoth)
{
    TempHome home;
    const QString builtin = common::setting_value(common::setting::API_HOST);
    EXPECT_FALSE(builtin.isEmpty());

    write_all(home.path("prog/settings.json"), R"({"api_host": "127.0.0.1:8443", "repo_name": 5})");
    common::set_program_dir(home.path("prog"));
    // reset_settings is needed after set_program_dir so that the file in the new program folder is
    // read.
    common::reset_settings();
    EXPECT_EQ(common::setting_value(common::setting::API_HOST), "127.0.0.1:8443");
    // A value that is not text is ignored rather than misread.
    EXPECT_FALSE(common::setting_value(common::setting::REPO_NAME).isEmpty());

    common::override_setting(common::setting::API_HOST, "localhost:1");
    EXPECT_EQ(common::setting_value(common::setting::API_HOST), "localhost:1");
    common::override_setting(common::setting::API_HOST, "");
    EXPECT_EQ(common::setting_value(common::setting::API_HOST), "127.0.0.1:8443");
}

#include "identifier_refresh/update_log.h"
#include "shell/app_box.h"

#include <gtest/gtest.h>

namespace {

// The update log fixes its path at first use, as in a real run; each test has its own
// data root, so each starts with the path unfixed.
class FreshUpdateLog final : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { AppUpdater::_reset_logfile(); }
};

} // namespace

// Downloads run Qt event loops and the callback guard lives in the application object, so
// the tests run inside the program's own application class, without a screen.
int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    AppBox::GuardedApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshUpdateLog);
    return RUN_ALL_TESTS();
}

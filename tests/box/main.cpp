#include "shell/app_box.h"

#include <gtest/gtest.h>

// Downloads run Qt event loops and the callback guard lives in the application object, so
// the tests run inside the program's own application class, without a screen.
int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    AppBox::GuardedApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "batch_main.h"

#include <QGuiApplication>

int main(int argc, char **argv) {
    // A console program: the palette images need Qt's painting and fonts, not a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return AppBatch::run_main();
}

/*
 * Entry point that hands the whole run to AppLauncher::run.
 */
#include "shell/launcher.h"

int main(int argc, char **argv) {
    return AppLauncher::run(argc, argv);
}

// The real folder-choice dialog, shown on the GUI thread while a bridge thread waits.
#include "test_env.h"

#include "common/errors.h"
#include "shell/main_window.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <memory>

using testing_support::TempHome;

namespace {

// Runs the event loop in 50 ms slices for up to 10 seconds until a visible QFileDialog child of
// window appears, and returns null on timeout. Processing events here is what lets the chooser's
// request from the worker thread open the dialog on this thread.
QFileDialog *wait_for_dialog(QWidget *window) {
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (auto *dialog = window->findChild<QFileDialog *>(); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Keeps handling GUI events while the worker thread waits for its answer. If no answer arrives
// within 10 seconds, it records a failure and returns nullopt, so result() is never called on an
// unfinished future.
std::optional<QString> wait_for(QFuture<std::optional<QString>> answer) {
    QDeadlineTimer deadline(10000);
    while (!answer.isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(answer.isFinished());
    return answer.isFinished() ? answer.result() : std::nullopt;
}

} // namespace

TEST(FolderDialog, AnswersWithTheChosenFolderOrNothing) {
    TempHome home;
    const QString folder = home.path(QStringLiteral("Brawlhalla"));
    QDir().mkpath(folder);
    QWidget window;
    window.show();
    const AppLauncher::FolderChooser chooser = AppLauncher::make_folder_chooser(&window);

    // The chooser blocks on a pool thread, so the dialog has to be driven from this thread.
    auto answer = QtConcurrent::run(chooser);
    QFileDialog *dialog = wait_for_dialog(&window);
    ASSERT_TRUE(dialog);
    // The folder is set as the current directory before accepting, which stands for the user
    // picking it.
    dialog->setDirectory(folder); // the user walks into the folder and picks it
    QMetaObject::invokeMethod(dialog, "accept");
    EXPECT_EQ(wait_for(answer).value_or(QString()).toStdString(), folder.toStdString());

    answer = QtConcurrent::run(chooser);
    dialog = wait_for_dialog(&window);
    ASSERT_TRUE(dialog);
    dialog->reject();
    EXPECT_EQ(wait_for(answer), std::nullopt);
}

TEST(FolderDialog, ClosingTheWindowEndsTheWaitAsCancelled) {
    // The window is held by a unique_ptr so it can be destroyed while the dialog is still open.
    auto window = std::make_unique<QWidget>();
    window->show();
    const AppLauncher::FolderChooser chooser = AppLauncher::make_folder_chooser(window.get());

    auto answer = QtConcurrent::run(chooser);
    ASSERT_TRUE(wait_for_dialog(window.get()));
    // Destroying the parent while the chooser waits makes the answer come back as nullopt, the
    // same as a cancel.
    window.reset();
    EXPECT_EQ(wait_for(answer), std::nullopt);

    // With the window gone no dialog can open at all.
    EXPECT_THROW(chooser(), common::AppError);
}

// The offscreen platform is set before QApplication is constructed, so widgets can be shown
// without a display.
int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

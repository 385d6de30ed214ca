#pragma once

#include "content/page_host.h"

#include <QString>

#include <condition_variable>
#include <mutex>

class QWebEngineView;

namespace AppLauncher {

// The page as the background tasks see it: waits for the window's page to load and runs
// scripts in it on the window's thread. The web update keeps running on a detached thread
// after the window is gone, so this object must outlive the window: once the window is
// detached, waits end at once and scripts are dropped.
class WindowPageHost final : public PageHost {
public:
    // Follows `view`'s loads until `detach`. Call both on the window's thread.
    void attach(QWebEngineView *view);
    void detach();

    bool wait_page_loaded(int timeout_seconds) override;
    void run_script(const QString &js) override;

private:
    void mark_loaded();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    QWebEngineView *m_view = nullptr;
    bool m_loaded = false;
    bool m_closed = false;
};

// The one page host of the run. Never destroyed: detached threads may still hold it while
// the program ends.
WindowPageHost &window_page_host();

} // namespace AppLauncher

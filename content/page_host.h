#pragma once

#include <QString>

// What the background tasks need from the window that shows the page. The window
// implements it; the tasks call it from their own threads, so both calls must be safe to
// make off the window's thread.
class PageHost {
public:
    virtual ~PageHost() = default;

    // Blocks until the page has reported that it loaded, or the time-out ran out; true
    // when it loaded.
    virtual bool wait_page_loaded(int timeout_seconds) = 0;

    // Runs a script in the page; errors are the window's to report.
    virtual void run_script(const QString &js) = 0;
};

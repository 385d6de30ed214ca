/*
 * Connects a web view on the window's thread to background tasks that wait for its page and send
 * it scripts. attach, detach and mark_loaded change the view and the two flags under one mutex,
 * and the last two wake every waiter. wait_page_loaded sleeps on those flags, and run_script posts
 * each script to the view's thread.
 */
#include "window_page_host.h"

#include <QMetaObject>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <chrono>

namespace AppLauncher {

void WindowPageHost::attach(QWebEngineView *view) {
    {
        std::lock_guard lock(m_mutex);
        m_view = view;
        m_closed = false;
    }
    // The view is the connection's context, so the lambda is no longer called once the view is
    // destroyed.
    QObject::connect(view, &QWebEngineView::loadFinished, view, [this](bool ok) {
        if (ok)
            mark_loaded();
    });
}

void WindowPageHost::detach() {
    {
        std::lock_guard lock(m_mutex);
        m_view = nullptr;
        m_closed = true;
    }
    m_changed.notify_all();
}

void WindowPageHost::mark_loaded() {
    {
        std::lock_guard lock(m_mutex);
        m_loaded = true;
    }
    m_changed.notify_all();
}

bool WindowPageHost::wait_page_loaded(int timeout_seconds) {
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::seconds(timeout_seconds),
                       [this] { return m_loaded || m_closed; });
    // A timeout returns false, and so does a detach, even when the page had loaded earlier.
    return m_loaded && !m_closed;
}

void WindowPageHost::run_script(const QString &js) {
    std::lock_guard lock(m_mutex);
    if (!m_view)
        return;
    // Posted while the view is known to be attached; detaching happens on the window's
    // thread too, so the check inside runs before the view can go away.
    QMetaObject::invokeMethod(
        m_view,
        [this, js] {
            QWebEngineView *view = nullptr;
            {
                std::lock_guard inner(m_mutex);
                view = m_view;
            }
            if (view)
                view->page()->runJavaScript(js);
        },
        Qt::QueuedConnection);
}

WindowPageHost &window_page_host() {
    static WindowPageHost *host = new WindowPageHost;
    return *host;
}

} // namespace AppLauncher

#pragma once

#include "content/page_host.h"

#include <QList>
#include <QStringList>

// A page that is always loaded and keeps every script it is asked to run.
class RecordingPage : public PageHost {
public:
    bool wait_page_loaded(int timeout_seconds) override {
        waits << timeout_seconds;
        return true;
    }
    void run_script(const QString &js) override { scripts << js; }
    QList<int> waits;
    QStringList scripts;
};

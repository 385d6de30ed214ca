#pragma once

#include "test_env.h"

#include <QString>

#include <functional>
#include <map>

#include <gtest/gtest.h>

namespace engine_testing {

// A scheme document with the given swap keys, colours written as "#RRGGBB".
QString scheme_xml(const std::map<QString, quint32> &colours,
                   const QString &root = QStringLiteral("ColorSchemeType"));

// Every swap key of the document set by `colour_of(index)`.
QString full_scheme_xml(const std::function<quint32(int index)> &colour_of);

// A private data root, the held identifiers back at their delivered values, developer
// mode locked. PATH and the mount folders point into the private home too, so no test
// finds an FFDec or a game installed on the machine.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString base() const { return m_home.data_root(); }
    QString file(const QString &relative) const { return base() + QLatin1Char('/') + relative; }
    // The FFDec double as the only FFDec on the private PATH.
    void put_ffdec_on_path() const;

    testing_support::TempHome m_home;
    testing_support::ScopedEnv m_path{"PATH", m_home.path(QStringLiteral("path"))};
};

} // namespace engine_testing

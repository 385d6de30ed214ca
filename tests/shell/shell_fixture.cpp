#include "shell_fixture.h"

#include "identifier_refresh/update_log.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace shell_testing {

namespace {

// The update log fixes its path at first use, as in a real run; each test has its own
// data root, so each starts with the path unfixed.
class FreshUpdateLog final : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { AppUpdater::_reset_logfile(); }
};

const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshUpdateLog);
    return true;
}();

} // namespace

QByteArray definitions_text(const QString &cls) {
    QFile delivered(QStringLiteral(RZ_SOURCE_DIR "/resources/AppPublic"));
    if (!delivered.open(QIODevice::ReadOnly))
        return {};
    return delivered.readAll().replace("\"_-31J\"", "\"" + cls.toUtf8() + "\"");
}

QString make_game(const testing_support::TempHome &home, const QByteArray &menu_bytes,
                  const QByteArray &backup_bytes) {
    const QString menu = home.path(QStringLiteral("game/UI_MainMenu.swf"));
    testing_support::write_all(menu, menu_bytes);
    if (!backup_bytes.isEmpty())
        testing_support::write_all(menu + QStringLiteral(".bak"), backup_bytes);
    return menu;
}

} // namespace shell_testing

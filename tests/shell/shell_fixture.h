#pragma once

#include "test_env.h"

#include <QByteArray>
#include <QString>

namespace shell_testing {

// The delivered definitions file with another class identifier, so a test can tell
// which file the engine read.
QByteArray definitions_text(const QString &cls);

// A game installation: <home>/game/UI_MainMenu.swf with `menu_bytes`, and its backup
// when `backup_bytes` is given. Returns the menu file's path.
QString make_game(const testing_support::TempHome &home, const QByteArray &menu_bytes,
                  const QByteArray &backup_bytes = {});

} // namespace shell_testing

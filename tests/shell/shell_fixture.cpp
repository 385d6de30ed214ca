#include "shell_fixture.h"

#include <QDir>
#include <QFile>

namespace shell_testing {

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

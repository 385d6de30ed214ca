/*
 * Builds the user-facing texts shared by the refresh steps; each function returns a new QString
 * with its argument substituted or appended, and none logs or throws.
 */
#pragma once

#include <QString>

// Texts the refresh says in more than one place.
namespace AppUpdater::messages {

// The '4 imports' in the text matches the size of REQUIRED_IMPORTS.
inline QString no_candidate_class() {
    return QStringLiteral("No se encontro ninguna clase con exactamente esos 4 imports. Puede que "
                          "el juego haya cambiado la estructura interna.");
}

inline QString no_color_scheme_class(const QString &path) {
    return QStringLiteral("no se encontro la clase con \"NO_COLOR_SCHEME\" (o sus campos) en ") +
           path;
}

// The path is appended as given, pointing the user to the update log.
inline QString discovery_stopped(const QString &logfile) {
    return QStringLiteral("No se pudieron extraer los identificadores nuevos desde "
                          "BrawlhallaAir.swf. Revisa el log en: ") +
           logfile;
}

// The three names go in through one arg call, so a '%' inside one of them is never taken as
// another placeholder.
inline QString new_identifiers(const QString &cls, const QString &vec, const QString &arr) {
    return QStringLiteral("Nuevos identificadores -> Class=\"%1\" Vector=\"%2\" Array=\"%3\"")
        .arg(cls, vec, arr);
}

inline QString new_team_identifiers(const QString &map) {
    return QStringLiteral("Nuevos identificadores de team colors -> ") + map;
}

// status is the code the Stop carried, e.g. 2 when the game's structure changed.
inline QString stop_recorded(int status) {
    return QStringLiteral("find_new_identifiers se detuvo con codigo %1").arg(status);
}

} // namespace AppUpdater::messages

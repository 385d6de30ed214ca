/*
 * Consists only of inline constants for fixed texts and inline functions for texts with a variable
 * part, grouped by the operation that shows them. Names and slots are wrapped in double quotes by
 * q, while paths and error texts are inserted bare. Log lines are headings framed by "---". Each
 * install or uninstall has a set of results: pcode only written, written and injected, written but
 * injection failed (with BY_HAND appended), and a plain failure.
 */
#pragma once

// Every text the engine shows the user or writes to its log, in one place. They are built
// by concatenation rather than QString::arg so that a "%1" inside a scheme name or an error
// text is never taken for a placeholder.

#include <QString>

namespace AppPublic::msg {

// For example, q("Red") gives "Red" with surrounding double quotes; quotes already inside the text
// are left as they are.
inline QString q(const QString &text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Scheme tables and developer mode.
inline const QString UNKNOWN_PUSHBYTE = QStringLiteral("Unknown (out of range)");
inline const QString WRONG_CODE = QStringLiteral("Codigo incorrecto.");
// Appends the error text as given, without quotes.
inline QString could_not_save(const QString &error) {
    return QStringLiteral("No se pudo guardar: ") + error;
}
inline const QString DEV_MODE_ON =
    QStringLiteral("Modo developer activado: todos los colores disponibles.");

// P-code writer.
inline QString slot_without_property(const QString &slot) {
    // Indented and marked "[!]" so it stands out among the progress headings; the slot is quoted.
    return QStringLiteral("  [!] Slot ") + q(slot) +
           QStringLiteral(" no tiene propiedad ofuscada conocida, se omite.");
}

// Progress lines of the operations.
inline const QString LOG_READING = QStringLiteral("--- Leyendo los colores del scheme ---");
inline const QString LOG_IDENTIFIERS =
    QStringLiteral("--- Identificadores (ColorSwapClass/Vector/Array) ---");
inline const QString LOG_BUILDING =
    QStringLiteral("--- Armando MultiColorSwap.pcode (colores normales + team colors) ---");
// log_generated follows a first build and log_updated a rebuild; both frame the path in the same
// heading style.
inline QString log_generated(const QString &path) {
    return QStringLiteral("--- Pcode generado en: ") + path + QStringLiteral(" ---");
}
inline const QString LOG_INJECTING = QStringLiteral("--- Inyectando en Brawlhalla (FFDec) ---");
inline QString log_removing(const QString &name) {
    return QStringLiteral("--- Quitando ") + q(name) + QStringLiteral(" ---");
}
inline QString log_removing_team(const QString &slot) {
    return QStringLiteral("--- Quitando color de ") + q(slot) + QStringLiteral(" ---");
}
inline const QString LOG_REBUILDING_WITHOUT = QStringLiteral(
    "--- Reconstruyendo MultiColorSwap.pcode sin ese color (colores normales + team colors) ---");
inline QString log_updated(const QString &path) {
    return QStringLiteral("--- Pcode actualizado en: ") + path + QStringLiteral(" ---");
}
// Informational line, marked "[i]", logged when the last normal scheme is removed; it points the
// user to the reset action instead.
inline const QString LOG_NOTHING_LEFT = QStringLiteral(
    "[i] Ya no queda ningun color instalado. Si queres garantizar que el swf vuelva a estar "
    "exactamente como el original, usa \"Resetear todos los colores\" en vez de quitarlos uno "
    "por uno.");
inline const QString LOG_REINJECTING = QStringLiteral("--- Reinyectando en Brawlhalla (FFDec) ---");

// Results of the install and uninstall operations.
inline const QString BY_HAND = QStringLiteral(" Podes inyectarlo a mano con FFDec.");

inline QString install_written(const QString &name, const QString &out) {
    return q(name) + QStringLiteral(" agregado. Pcode generado en ") + out + QLatin1Char('.');
}
inline QString install_injected(const QString &name, const QString &swf) {
    return q(name) + QStringLiteral(" instalado e inyectado en ") + swf + QLatin1Char('.');
}
// Tells the user that the scheme was saved and the pcode written even though injection failed, so
// they know the store already changed. BY_HAND starts with a space because it follows the error
// text directly.
inline QString install_inject_failed(const QString &name, const QString &out,
                                     const QString &error) {
    return q(name) + QStringLiteral(" agregado y pcode generado en ") + out +
           QStringLiteral(", pero la inyeccion automatica fallo: ") + error + BY_HAND;
}
inline QString install_failed(const QString &error) {
    return QStringLiteral("Fallo la generacion: ") + error;
}

// Returned when the slot is absent from the held team map, before any file is touched.
inline QString invalid_slot(const QString &slot) {
    return q(slot) + QStringLiteral(" no es un slot de equipo valido.");
}
// The team variants add the slot, unquoted, after the scheme name, and mirror the three normal
// install results.
inline QString team_install_written(const QString &name, const QString &slot, const QString &out) {
    return q(name) + QStringLiteral(" instalado en ") + slot +
           QStringLiteral(". Pcode generado en ") + out + QLatin1Char('.');
}
inline QString team_install_injected(const QString &name, const QString &slot, const QString &swf) {
    return q(name) + QStringLiteral(" instalado en ") + slot + QStringLiteral(" e inyectado en ") +
           swf + QLatin1Char('.');
}
inline QString team_install_inject_failed(const QString &name, const QString &slot,
                                          const QString &out, const QString &error) {
    return q(name) + QStringLiteral(" instalado en ") + slot +
           QStringLiteral(" y pcode generado en ") + out +
           QStringLiteral(", pero la inyeccion automatica fallo: ") + error + BY_HAND;
}

// Shows the name as the caller gave it, which is also the store key that was looked up.
inline QString not_installed(const QString &name) {
    return q(name) + QStringLiteral(" no esta instalado.");
}
inline QString uninstall_written(const QString &name, const QString &out) {
    return q(name) + QStringLiteral(" quitado. Pcode actualizado en ") + out + QLatin1Char('.');
}
inline QString uninstall_injected(const QString &name, const QString &swf) {
    return q(name) + QStringLiteral(" quitado y reinyectado en ") + swf + QLatin1Char('.');
}
inline QString uninstall_inject_failed(const QString &name, const QString &out,
                                       const QString &error) {
    return q(name) + QStringLiteral(" quitado y pcode actualizado en ") + out +
           QStringLiteral(", pero la reinyeccion automatica fallo: ") + error + BY_HAND;
}
inline QString uninstall_failed(const QString &error) {
    return QStringLiteral("Fallo al quitar el color: ") + error;
}

// Team removal texts name only the slot, since the team store entry is keyed by slot.
inline QString team_not_installed(const QString &slot) {
    return q(slot) + QStringLiteral(" no tiene ningun color instalado.");
}
inline QString team_uninstall_written(const QString &slot, const QString &out) {
    return q(slot) + QStringLiteral(" vaciado. Pcode actualizado en ") + out + QLatin1Char('.');
}
inline QString team_uninstall_injected(const QString &slot, const QString &swf) {
    return q(slot) + QStringLiteral(" vaciado y reinyectado en ") + swf + QLatin1Char('.');
}
inline QString team_uninstall_inject_failed(const QString &slot, const QString &out,
                                            const QString &error) {
    return q(slot) + QStringLiteral(" vaciado y pcode actualizado en ") + out +
           QStringLiteral(", pero la reinyeccion automatica fallo: ") + error + BY_HAND;
}
inline QString team_uninstall_failed(const QString &error) {
    return QStringLiteral("Fallo al quitar el color de equipo: ") + error;
}

// Reset.
inline const QString LOG_LOCATING = QStringLiteral("--- Ubicando el swf y su backup ---");
// Names the menu file explicitly, unlike the inject texts, which show whatever swf path the
// injection returned.
inline const QString SWF_NOT_FOUND =
    QStringLiteral("No pude encontrar UI_MainMenu.swf automaticamente. Indica la ruta de "
                   "instalacion de Brawlhalla a mano.");
inline const QString NOTHING_TO_RESET =
    QStringLiteral("No hay ningun color instalado, nada que resetear.");
// States that nothing was changed when the backup is missing; backup_name is inserted inside
// parentheses.
inline QString no_backup(const QString &backup_name) {
    return QStringLiteral("No encontre el backup (") + backup_name +
           QStringLiteral("). Sin el backup no puedo garantizar restaurar el swf original; no "
                          "se toco nada.");
}
inline QString log_restoring(const QString &swf_name) {
    return QStringLiteral("--- Restaurando ") + swf_name + QStringLiteral(" desde el backup ---");
}
inline const QString LOG_RESET_DONE = QStringLiteral("--- Todos los colores fueron reseteados ---");
// Here backup_name is inserted bare, with a closing full stop.
inline QString reset_done(const QString &backup_name) {
    return QStringLiteral("Swf restaurado a su version original desde ") + backup_name +
           QLatin1Char('.');
}
inline QString reset_failed(const QString &error) {
    return QStringLiteral("Fallo el reseteo: ") + error;
}

// Re-injection.
inline const QString LOG_REBUILDING_SAVED =
    QStringLiteral("--- Reconstruyendo MultiColorSwap.pcode desde lo ya guardado ---");
inline const QString LOG_INJECTING_SWF = QStringLiteral("--- Inyectando en el swf (FFDec) ---");
// Re-injection results take no scheme name, since they cover all saved colours at once.
inline QString reinjected(const QString &swf) {
    return QStringLiteral("Colores ya guardados reinyectados en ") + swf + QLatin1Char('.');
}
inline QString reinject_inject_failed(const QString &out, const QString &error) {
    return QStringLiteral("Pcode reconstruido en ") + out +
           QStringLiteral(", pero la reinyeccion automatica fallo: ") + error + BY_HAND;
}
// Same shape as the other failure texts: a fixed prefix followed by the error text.
inline QString reinject_failed(const QString &error) {
    return QStringLiteral("Fallo reconstruyendo/reinyectando los colores guardados: ") + error;
}

} // namespace AppPublic::msg

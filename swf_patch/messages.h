/*
 * Holds the Spanish texts shown to the user when FFDec patching or its setup fails or retries.
 * Fixed messages are constant strings, and messages that need a path, class name or count are
 * inline functions that fill them in with QString::arg. Several texts end with a space so that,
 * set one after another, they read as one message.
 */
#pragma once

#include <QString>

// The user-facing texts of FFDec patching, in one place so they are never retyped.
namespace AppCodeInstaller::msg {

// A single .arg call, so a '%' sequence inside the path is inserted as written and never read as a
// placeholder.
inline QString ffdec_explicit_missing(const QString &path) {
    return QStringLiteral("No se encontró FFDec en la ruta indicada: %1").arg(path);
}
// Names the places the automatic search looks on Linux and the ffdec_path option, so the wording
// has to match the real search and option name.
inline const QString FFDEC_NOT_FOUND = QStringLiteral(
    "No pude encontrar FFDec automáticamente (en Linux se busca ffdec.sh / ffdec en el PATH, "
    "en la carpeta prerequisites y en ~/ffdec). Instálalo o pasa la ruta manualmente "
    "(ffdec_path).");

// A progress line, not an error: it is shown when the narrowed export produced nothing and a full
// export follows.
inline const QString SELECTCLASS_RETRY =
    QStringLiteral("[*] -selectclass no exporto nada, reintentando con export completo...");
inline QString class_not_exported(const QString &cls, const QString &swf, int count, int status) {
    // One multi-argument call: a chained .arg would take a "%2" inside the SWF's path (a
    // folder name such as "a%2Fb") for one of the later placeholders.
    return QStringLiteral("No se encontró el .as exportado para la clase %1 (SWF: %2, scripts "
                          "exportados: %3, código FFDec: %4). ")
        .arg(cls, swf, QString::number(count), QString::number(status));
}
// `names` arrives already joined into one string and is inserted as is.
inline QString similar_classes(const QString &names) {
    return QStringLiteral("Clases parecidas: %1. ").arg(names);
}
// The alternative to similar_classes when no close name exists; its trailing space leaves room for
// a following text.
inline const QString NO_SIMILAR_CLASS =
    QStringLiteral("No hay ninguna clase parecida: el juego pudo haber renombrado/quitado la "
                   "clase (actualizá con 'Update Color Values'). ");
inline QString ffdec_output(const QString &tail) {
    return QStringLiteral("Salida de FFDec: %1").arg(tail);
}
// Used when FFDec produced no output to quote, in place of ffdec_output.
inline const QString FFDEC_SILENT =
    QStringLiteral("FFDec no imprimió nada (¿Java instalado / SWF válido?).");
inline QString constructor_missing(const QString &signature) {
    return QStringLiteral("No se encontró el constructor '%1' en el .as exportado.").arg(signature);
}
inline const QString BODY_INDEX_MISSING =
    QStringLiteral("No se encontró el comentario 'method body index' cerca del constructor.");
inline const QString REPLACE_FAILED =
    QStringLiteral("FFDec devolvió un error al reemplazar el pcode.");

// All four path messages below use one .arg, so a path containing '%' is shown unchanged.
inline QString pcode_missing(const QString &pcode) {
    return QStringLiteral("No se encontró el pcode a inyectar: %1").arg(pcode);
}
inline const QString SWF_NOT_FOUND_AUTO =
    QStringLiteral("No pude encontrar UI_MainMenu.swf automaticamente (Steam/Epic). Indica la "
                   "ruta de instalacion de Brawlhalla a mano.");
inline QString swf_missing(const QString &swf) {
    return QStringLiteral("No se encontró el SWF: %1").arg(swf);
}
inline const QString NO_OUTPUT =
    QStringLiteral("FFDec no generó el archivo de salida. Revisa el log de arriba.");

} // namespace AppCodeInstaller::msg

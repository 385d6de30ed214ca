/*
 * The batch program's user-facing texts are UTF-8 char arrays grouped by where they are used;
 * console.h's text() turns one into a QString. Most are Spanish, while the "Failed ..." lines and
 * NOT_SVG are English. Texts given to AppError become exception messages, shown after
 * ERROR_HAPPENED or inside MAP_READ_FAILED; the rest are printed directly, many only through _dbg.
 */
#pragma once

// Every text the batch program shows or raises, in one place. "%1", "%2"... are filled
// in with QString::arg at the point of use.

namespace AppBatch::msg {

// Colour-sheet conversion.
inline constexpr char NOT_SVG[] = "File must be an SVG file";
inline constexpr char NO_SECOND_GROUP[] =
    "\"%1\" no tiene el segundo grupo <g> esperado (tiene %2 grupo(s) <g> en total).";
inline constexpr char NO_RECT[] = "\"%1\" no tiene ningun <rect> dentro del segundo <g>.";
inline constexpr char NOT_SVG_ROOT[] = "\"%1\" no tiene un elemento raiz <svg>.";
inline constexpr char RECT_NOT_ELEMENT[] = "un <rect> sin atributos";
inline constexpr char RECT_MISSING_ATTR[] = "un <rect> no tiene el atributo \"%1\"";
inline constexpr char STYLE_BAD_ENTRY[] = "entrada de style invalida: \"%1\"";
inline constexpr char STYLE_NO_FILL[] = "el style \"%1\" no tiene \"fill\"";
inline constexpr char BAD_ELEMENT_NAME[] = "el id \"%1\" no sirve como nombre de elemento XML";
// %1 is a path; raised by extract_colors and load_pushbyte_map.
inline constexpr char CANNOT_READ[] = "no se pudo leer \"%1\"";
// Logged by PaletteRenderer::SaveAs after EXPORT_DIR_FAILED, with the folder as %1.
inline constexpr char CANNOT_CREATE_DIR[] = "no se pudo crear la carpeta \"%1\"";

// Verbose lines of step 2.
inline constexpr char SVG_CONVERTING[] = "SVG -> %1";
inline constexpr char SVG_FAILED[] = "  ERROR convirtiendo \"%1\", se omite este archivo: %2";
inline constexpr char XML_OPEN_FAILED[] = "Failed Opening XML File";
inline constexpr char XML_PARSE_FAILED[] = "Failed Parsing XML File";
inline constexpr char KEY_MISSING[] = "Failed Getting Key \"%1\" for \"%2\"";
// %1 is the swap key, such as "HairLt_Swap", and %2 the scheme title, unquoted here unlike
// KEY_MISSING.
inline constexpr char KEY_MISSING_PALETTE[] = "Failed Getting Key \"%1\" for %2";
// %1 is the value as _display_value shows it, %2 the scheme title.
inline constexpr char COLOR_DECODE_FAILED[] = "Failed Decoding Color \"%1\" for \"%2\"";
inline constexpr char EXPORT_DIR_FAILED[] = "Failed Creating Export Directory";
inline constexpr char IMPORT_CREATED_1[] =
    "  [!] No existia la carpeta \"import\", se creo vacia en:";
inline constexpr char IMPORT_CREATED_2[] = "      %1";
inline constexpr char IMPORT_CREATED_3[] = "      Poné ahi tus SVG/XML y volvé a correr el script.";
inline constexpr char PROCESSED[] = "Procesado: %1";
inline constexpr char PROCESS_FAILED[] = "ERROR procesando \"%1\", se omite este archivo: %2";

// Errors of reading scheme files and writing per-scheme output.
inline constexpr char NO_SCHEME_TYPES[] = "falta el elemento \"ColorSchemeTypes\"";
inline constexpr char NO_SCHEME_TYPE[] = "falta el elemento \"ColorSchemeType\"";
// Thrown by the PaletteRenderer constructor when the element's name is not text.
inline constexpr char NO_SCHEME_NAME[] = "falta el atributo \"ColorSchemeName\"";
inline constexpr char NOT_PLAIN_TEXT[] = "el valor no es un texto simple";
inline constexpr char NOT_HEX_PAIRS[] = "no es una secuencia de pares hexadecimales";
inline constexpr char COLOR_TOO_WIDE[] = "tiene mas de 4 bytes (8 digitos hexadecimales)";
inline constexpr char NEED_35_COLORS[] = "se necesitan exactamente 35 colores (hay %1)";
inline constexpr char NAME_LEAVES_FOLDER[] =
    "el nombre \"%1\" tiene un separador de carpetas y saldria de \"%2\"";
// Thrown by SaveAs when opening, encoding or committing the image fails.
inline constexpr char IMAGE_SAVE_FAILED[] = "no se pudo guardar la imagen \"%1\"";

// Step 3.
inline constexpr char NO_EXPORT_DIR[] =
    "No se encontro la carpeta \"export\".\n  Se esperaba exactamente aca: %1";
inline constexpr char NO_PCODE_FILES[] = "No hay archivos .pcode dentro de \"%1/\".";
inline constexpr char NO_COLOR_TABLE[] = "No se encontro la tabla de colores en \"%1\".";
// %1 is the file, %2 the count found; the 35 is fixed in the text, not taken from COLOR_COUNT.
inline constexpr char WRONG_COLOR_COUNT[] = "\"%1\" tiene %2 colores, se esperaban 35.";
// %1 is the file, %2 the number as it was written.
inline constexpr char COLOR_TOO_BIG[] = "\"%1\" tiene un color fuera de rango: %2";
// %1 is the map file, %2 the error text; the map is then treated as empty.
inline constexpr char MAP_READ_FAILED[] = "  [!] No se pudo leer \"%1\": %2";
inline constexpr char MAP_SAVE_FAILED[] = "  [!] No se pudo guardar \"%1\": %2";
inline constexpr char MAP_NOT_OBJECT[] = "no es un objeto JSON";
inline constexpr char MAP_BAD_JSON[] = "JSON invalido";
// %1 is the JSON key whose value is not numeric.
inline constexpr char MAP_NOT_NUMBER[] = "el valor de \"%1\" no es un numero";
// Printed between two rules of 50 '=' signs, above the numbered list.
inline constexpr char OPTIONS_TITLE[] =
    "COLORES DISPONIBLES (elegi el numero del que va a ser reemplazado)";
// %1 and %2 are the numeric range ends, %3 and %4 their names.
inline constexpr char SUGGESTION_INTRO[] =
    "Sugerencia automatica: cada color nuevo usa un numero fijo dentro del rango %1-%2 "
    "(\"%3\"..\"%4\"), guardado en pushbyte_map.json. Si un nombre ya tenia numero asignado "
    "en una corrida anterior, se mantiene igual.";
inline constexpr char ASK_INTRO_1[] =
    "Para cada color nuevo, escribi el numero (de la lista de arriba) del";
inline constexpr char ASK_INTRO_2[] = "color existente que deberia reemplazar.";
inline constexpr char ASK_INTRO_3[] = "(Dejalo vacio y apreta Enter para usar la sugerencia)";
// %1 and %2 are the range ends, %3 the new scheme name with no free number.
inline constexpr char NO_FREE_NUMBER[] =
    "No queda ningun numero libre (sin contar los ocultos) en el rango %1-%2 para asignarle a "
    "\"%3\". Liberá alguno en pushbyte_map.json, sacá un nombre de HIDDEN_PUSHBYTE_NAMES o "
    "agrandá PUSHBYTE_RANGE_FIRST_NAME/PUSHBYTE_RANGE_LAST_NAME.";
// %1 is the scheme name, %2 the suggestion; no line break, since out_prompt writes it.
inline constexpr char ASK_PROMPT[] = "  %1 -> pushbyte [%2]: ";
// %5 is the sorted, comma-joined list of hidden names.
inline constexpr char ASK_RETRY[] = "  [!] Solo se permiten numeros entre %1 y %2 (%3..%4), sin "
                                    "contar los ocultos (%5). Probá de nuevo.";
inline constexpr char INPUT_CLOSED[] = "se cerro la entrada antes de elegir un numero";
inline constexpr char STEP3_TITLE[] = "=== Paso 3: combinando .pcode en MultiColorSwap.pcode ===";
inline constexpr char BUILD_DONE[] = "Listo. Pcode generado en:";
inline constexpr char SUMMARY_TITLE[] = "Resumen (color nuevo -> color viejo que reemplaza):";
// %1 is the scheme, %2 the replaced colour's name, %3 its number.
inline constexpr char SUMMARY_LINE[] = "  %1 -> %2  (pushbyte %3)";

// The program's entry.
inline constexpr char MAIN_TITLE[] = "=== AllInOne: Values + Execute + BuildMultiColorSwap ===";
inline constexpr char STEP1_HEADING[] =
    "--- Paso 1: identificadores (se usan los que trae el programa) ---";
// Filled with the class, vector and array identifiers, in that order.
inline constexpr char STEP1_VALUES[] = "  Clase: %1  Vector: %2  Array: %3";
inline constexpr char STEP2_HEADING[] = "--- Paso 2: pipeline SVG/XML -> .pcode individuales ---";
inline constexpr char STEP3_HEADING[] = "--- Paso 3: combinar todo en MultiColorSwap.pcode ---";
// Followed by the merged file's path indented two spaces, then ALL_DONE_3.
inline constexpr char ALL_DONE_1[] = "Listo. Copia el contenido de:";
inline constexpr char ALL_DONE_3[] = "en tu .txt de destino.";
inline constexpr char ERROR_HAPPENED[] = "Ocurrio un error!";
// Written with out_prompt, so the cursor waits on the same line.
inline constexpr char PRESS_ENTER[] = "Apreta Enter para salir...";

} // namespace AppBatch::msg

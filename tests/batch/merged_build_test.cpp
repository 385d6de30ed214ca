/*
 * Checks the pieces behind the merged P-code file: finding and naming per-scheme .pcode files,
 * reading their colour tables back, and saving and loading the pushbyte map as JSON. Each test
 * builds its files in a fresh PipelineDir, and error texts are compared in full through error_of.
 */
#include "batch/merged_build.h"
#include "batch/scheme_export.h"

#include "batch_test_support.h"
#include "common/errors.h"

#include <gtest/gtest.h>

using namespace batch_testing;

namespace {

// Turns a thrown AppError into its message, and a normal return into "(no error)", so a missing
// throw shows up as a text mismatch. Other exception types are not caught.
QString error_of(const std::function<void()> &call) {
    try {
        call();
    } catch (const common::AppError &e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

} // namespace

TEST(PcodeFiles, AreFoundSortedWithoutCaseAndWithoutTheMergedFile) {
    PipelineDir dir;
    for (const char *name : {"b.pcode", "A.PCODE", "MultiColorSwap.pcode", "notes.txt"})
        dir.write(QStringLiteral("export/") + name, "x");
    // notes.txt is ignored and the merged file is left out; the sort ignores case, so A.PCODE
    // comes before b.pcode.
    EXPECT_EQ(AppBatch::find_pcode_files(dir.path("export")), QStringList({"A.PCODE", "b.pcode"}));
    // Only the exact name MultiColorSwap.pcode is excluded, so a lower-case copy is listed as a
    // scheme.
    dir.write("export/multicolorswap.pcode", "x");
    EXPECT_EQ(AppBatch::find_pcode_files(dir.path("export")),
              QStringList({"A.PCODE", "b.pcode", "multicolorswap.pcode"}));

    EXPECT_EQ(AppBatch::_scheme_name_of("Night.pcode"), "Night");
    EXPECT_EQ(AppBatch::_scheme_name_of("A.PCODE"), "A");
    // Only the final .pcode extension is removed, in any case, so inner dots stay.
    EXPECT_EQ(AppBatch::_scheme_name_of("my.night.pcode"), "my.night");

    EXPECT_EQ(error_of([&] { AppBatch::find_pcode_files(dir.path("nope")); }),
              "No se encontro la carpeta \"export\".\n  Se esperaba exactamente aca: " +
                  dir.path("nope"));
    // A folder holding only the merged file counts as having no .pcode files.
    dir.write("empty/MultiColorSwap.pcode", "x");
    EXPECT_EQ(error_of([&] { AppBatch::find_pcode_files(dir.path("empty")); }),
              "No hay archivos .pcode dentro de \"" + dir.path("empty") + "/\".");
}

TEST(PcodeFiles, ColoursReadBackFromPerSchemeFiles) {
    PipelineDir dir;
    const AppPublic::ColorTable colors = sample_colors(0xABC000);
    QString text = AppBatch::PCode(CLS, VEC, ARR).Generate(colors);
    dir.write("lf.pcode", text.toUtf8());
    // CR LF line ends and two stray bytes after the end still give the same colours.
    dir.write("crlf.pcode", text.replace("\n", "\r\n").toUtf8() + "\xff\xfe");
    EXPECT_EQ(AppBatch::extract_colors(dir.path("lf.pcode")), colors);
    EXPECT_EQ(AppBatch::extract_colors(dir.path("crlf.pcode")), colors);

    QByteArray short_file = dir.read("lf.pcode");
    short_file.remove(short_file.indexOf("            pushuint 0\n"), 24);
    dir.write("short.pcode", short_file);
    EXPECT_EQ(error_of([&] { AppBatch::extract_colors(dir.path("short.pcode")); }),
              "\"" + dir.path("short.pcode") + "\" tiene 34 colores, se esperaban 35.");

    dir.write("none.pcode", "method\nend ; method");
    EXPECT_EQ(error_of([&] { AppBatch::extract_colors(dir.path("none.pcode")); }),
              "No se encontro la tabla de colores en \"" + dir.path("none.pcode") + "\".");

    QByteArray huge = dir.read("lf.pcode");
    // 4294967296 is 2^32, one past the largest quint32, so reading it must throw instead of
    // wrapping to 0.
    huge.replace("pushuint 0\n", "pushuint 4294967296\n");
    dir.write("huge.pcode", huge);
    EXPECT_THROW(AppBatch::extract_colors(dir.path("huge.pcode")), common::AppError);
}

TEST(PushbyteMapFile, KeepsOrderAndReadsBadFilesAsEmpty) {
    PipelineDir dir;
    AppBatch::PushbyteMap map;
    map.set(QStringLiteral("Zeta"), 40);
    map.set(QStringLiteral("Ñandú"), 33);
    // Setting an existing key changes its value where it stands, so the file keeps first-insertion
    // order. "Ñandú" is written as UTF-8, not escaped.
    map.set(QStringLiteral("Zeta"), 41); // in place
    AppBatch::save_pushbyte_map(map);
    EXPECT_EQ(dir.read("pushbyte_map.json"),
              QStringLiteral("{\n  \"Zeta\": 41,\n  \"Ñandú\": 33\n}").toUtf8());
    EXPECT_EQ(AppBatch::load_pushbyte_map().entries(), map.entries());

    // A fractional number is cut to its whole part, 35.9 to 35, and a negative value is kept.
    dir.write("pushbyte_map.json", "{\"a\": 35.9, \"b\": -2}");
    EXPECT_EQ(AppBatch::load_pushbyte_map().entries(),
              (std::vector<AppBatch::PushbyteMap::Entry>{{"a", 35}, {"b", -2}}));
    // Broken JSON, a non-object root, or a string or null value each make the whole map load as
    // empty.
    for (const char *bad : {"{oops", "[1, 2]", "{\"a\": \"35\"}", "{\"a\": null}"}) {
        SCOPED_TRACE(bad);
        dir.write("pushbyte_map.json", bad);
        EXPECT_TRUE(AppBatch::load_pushbyte_map().empty());
    }
}

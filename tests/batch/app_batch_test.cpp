// The console program end to end: the built AppBatch runs in a folder of its own (the
// pipeline folder is the executable's folder) and is driven through standard input.
#include "batch/scheme_export.h"

#include "batch_test_support.h"
#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace batch_testing;

namespace {

// Must match the program's retry line byte for byte, accent included, because tests count its
// occurrences in the output.
const QByteArray RETRY =
    "  [!] Solo se permiten numeros entre 32 y 52 (Soul Fire..CMYK), sin contar los ocultos "
    "(Black, Crystalforged, Goldforged, Skyforged, White). Probá de nuevo.";

// Each test gets a fresh QTemporaryDir holding its own copy of the built AppBatch. The pipeline
// folder is the executable's folder, so files written here are exactly what the program reads, and
// runs never share state.
class AppBatchRun : public testing::Test {
protected:
    void SetUp() override {
        // QFile::copy will not overwrite an existing file, which is fine because the folder is
        // new. ASSERT stops the test when the copy fails, instead of running a missing program.
        ASSERT_TRUE(QFile::copy(QStringLiteral(RZ_BIN_DIR "/AppBatch"), path("AppBatch")));
    }

    QString path(const QString &relative) const { return m_dir.filePath(relative); }
    QByteArray read(const QString &relative) const {
        return testing_support::read_all(path(relative));
    }
    void write(const QString &relative, const QByteArray &bytes) const {
        testing_support::write_all(path(relative), bytes);
    }
    // The scheme name is the file name without .pcode, and base gives each file distinct colours:
    // for example, base 0x100 puts 0x105 at swap index 5.
    void write_scheme(const QString &file, quint32 base) const {
        write("export/" + file,
              AppBatch::PCode(CLS, VEC, ARR).Generate(sample_colors(base)).toUtf8());
    }

    // Runs the program with `input` on standard input; returns what it printed.
    QByteArray run(const QByteArray &input, bool verbose = true) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // HOME and the XDG data folder point inside the temporary folder, so any settings or data
        // the program saves stay out of the real user's folders.
        env.insert("HOME", path("home"));
        env.insert("XDG_DATA_HOME", path("home/.local/share"));
        // The offscreen platform lets the program draw images and load fonts with no display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // Removing the variable, not just leaving it unset, keeps a value inherited from the
        // environment from turning verbose output back on.
        if (verbose)
            env.insert("RAVOZOV_VERBOSE", "1");
        else
            env.remove("RAVOZOV_VERBOSE");
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(m_dir.path());
        // Standard error is passed straight to the test's own output, so readAllStandardOutput
        // returns only what was printed on standard output.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(path("AppBatch"), {});
        EXPECT_TRUE(process.waitForStarted());
        // All input is written and then the channel is closed. A prompt that reads past the given
        // lines gets end of input, not a hang until the 60-second timeout.
        process.write(input);
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        const QByteArray output = process.readAllStandardOutput();
        // Every run, successful or not, must finish with the Enter prompt; its absence means the
        // program stopped somewhere else.
        EXPECT_TRUE(output.endsWith("\nApreta Enter para salir...")) << output.toStdString();
        return output;
    }

    // The "; ---- name (pushbyte n) ----" lines of the merged file, in order.
    QStringList blocks() const {
        QStringList found;
        static const QRegularExpression comment(QStringLiteral("; ---- (.*) ----"));
        // globalMatch returns the "; ---- name (pushbyte n) ----" headers in file order, so the
        // list shows the merged block order.
        for (auto it = comment.globalMatch(QString::fromUtf8(read("export/MultiColorSwap.pcode")));
             it.hasNext();)
            found << it.next().captured(1);
        return found;
    }

    QTemporaryDir m_dir;
};

} // namespace

// The four newlines accept the three suggestions and answer the closing prompt. The suggestions
// are the lowest free numbers, 32, 33 and 34, and the second run proves the saved map gives the
// same ones.
TEST_F(AppBatchRun, SuggestsFreeNumbersAndKeepsThemOnTheNextRun) {
    write_scheme("a.pcode", 0x100);
    write_scheme("b.pcode", 0x200);
    write_scheme("c.pcode", 0x300);

    for (int run_number = 0; run_number < 2; ++run_number) {
        SCOPED_TRACE(run_number);
        const QByteArray output = run("\n\n\n\n");
        EXPECT_TRUE(output.contains("  a -> pushbyte [32]: "));
        EXPECT_TRUE(output.contains("  b -> pushbyte [33]: "));
        EXPECT_TRUE(output.contains("  c -> pushbyte [34]: "));
        EXPECT_TRUE(output.contains("\n  32. Soul Fire\n"));
        // Hidden colours such as White are left out of the listed menu.
        EXPECT_FALSE(output.contains(". White\n"));
        EXPECT_EQ(read("pushbyte_map.json"), "{\n  \"a\": 32,\n  \"b\": 33,\n  \"c\": 34\n}");
        EXPECT_EQ(blocks(), QStringList({"a (pushbyte 32)", "b (pushbyte 33)", "c (pushbyte 34)"}));
        EXPECT_TRUE(output.contains("\nListo. Copia el contenido de:\n  /"));
        EXPECT_TRUE(output.contains("/export/MultiColorSwap.pcode\nen tu .txt de destino.\n"));
    }
}

TEST_F(AppBatchRun, AsksAgainUntilTheNumberIsAllowed) {
    write_scheme("a.pcode", 0x100);
    // "50" and "abc" are each refused with RETRY, so the prompt appears three times. " 35 " is
    // accepted with its spaces ignored, and the closing newline ends the run.
    const QByteArray output = run("50\nabc\n 35 \n\n");
    EXPECT_EQ(output.count(RETRY), 2);
    EXPECT_EQ(output.count("  a -> pushbyte [32]: "), 3);
    EXPECT_EQ(read("pushbyte_map.json"), "{\n  \"a\": 35\n}");
    EXPECT_EQ(blocks(), QStringList({"a (pushbyte 35)"}));
}

// A saved number is offered even when it is no longer allowed, and taking it is refused;
// the numbers of names not in this run stay taken.
TEST_F(AppBatchRun, SavedNumbersAreSuggestedAndStayTaken) {
    write("pushbyte_map.json", "{\"old\": 32, \"a\": 1}");
    write_scheme("a.pcode", 0x100);
    write_scheme("b.pcode", 0x200);
    // The saved 1 for a is suggested, and Enter on it is refused once, after which 36 is taken. b
    // is offered 33 because 32 still belongs to "old". The map keeps old first, updates a in place
    // and appends b, while the blocks follow number order.
    const QByteArray output = run("\n36\n\n\n");
    EXPECT_TRUE(output.contains("  a -> pushbyte [1]: "));
    EXPECT_EQ(output.count(RETRY), 1);
    EXPECT_TRUE(output.contains("  b -> pushbyte [33]: "));
    EXPECT_EQ(read("pushbyte_map.json"), "{\n  \"old\": 32,\n  \"a\": 36,\n  \"b\": 33\n}");
    EXPECT_EQ(blocks(), QStringList({"b (pushbyte 33)", "a (pushbyte 36)"}));
}

// Blocks come in ascending number order whatever the file order; equal numbers keep the
// file order (A.PCODE before b.pcode); the file is CR LF throughout.
TEST_F(AppBatchRun, MergesInNumberOrderWithCrLf) {
    write_scheme("c.pcode", 0x300);
    write_scheme("b.pcode", 0x200);
    write_scheme("A.PCODE", 0x100);
    write("export/MultiColorSwap.pcode", "old");
    // Prompts come in case-insensitive file order, A, b, c, so A gets 40, b gets 40 and c gets 33.
    // The stale merged file is replaced, not read as a scheme.
    run("40\n40\n33\n\n");
    EXPECT_EQ(blocks(), QStringList({"c (pushbyte 33)", "A (pushbyte 40)", "b (pushbyte 40)"}));

    const QByteArray merged = read("export/MultiColorSwap.pcode");
    EXPECT_TRUE(merged.startsWith("\r\nmethod\r\n"));
    EXPECT_TRUE(merged.endsWith("\r\nend ; method"));
    // Equal counts of "\r\n" and '\n', and of '\r' and '\n', mean every line break is CR LF with
    // no lone CR or LF.
    EXPECT_EQ(merged.count("\r\n"), merged.count('\n'));
    EXPECT_EQ(merged.count('\r'), merged.count('\n'));
    // Each block carries the colours of its own file.
    const qsizetype a_block = merged.indexOf("; ---- A (pushbyte 40) ----");
    // The first occurrence of A's colour at index 34 lies inside A's block, so the colours were
    // not taken from another file.
    EXPECT_EQ(merged.indexOf(QByteArray("pushuint ") + QByteArray::number(0x100 + 34), a_block),
              merged.indexOf("pushuint " + QByteArray::number(0x100 + 34)));
    // Each of the three blocks builds a 35-entry array, the count the colour check expects.
    EXPECT_EQ(merged.count("newarray 35"), 3);
}

TEST_F(AppBatchRun, AFileWithTheWrongColourCountStopsTheRun) {
    write_scheme("a.pcode", 0x100);
    QByteArray broken = AppBatch::PCode(CLS, VEC, ARR).Generate(sample_colors(0x200)).toUtf8();
    // sample_colors leaves entries outside the swap indices at 0, so there is a "pushuint 0" line
    // to cut, leaving 34 colours.
    broken.remove(broken.indexOf("            pushuint 0\n"), 24);
    write("export/b.pcode", broken);

    const QByteArray output = run("\n\n\n");
    EXPECT_TRUE(output.contains("\nOcurrio un error!\n  \""));
    EXPECT_TRUE(output.contains("b.pcode\" tiene 34 colores, se esperaban 35.\n"));
    EXPECT_FALSE(output.contains("pushbyte ["));
    EXPECT_FALSE(QFile::exists(path("export/MultiColorSwap.pcode")));
    EXPECT_FALSE(QFile::exists(path("pushbyte_map.json")));

    // Without the verbose switch the user sees only the closing prompt.
    EXPECT_EQ(run("\n", false), "\nApreta Enter para salir...");
}

// From a colour sheet in import/ to the merged file, in one run.
TEST_F(AppBatchRun, RunsTheWholePipeline) {
    write("import/Sheet.svg", "<svg><g/><g><rect id=\"Hair_Swap\" style=\"fill:#ff8800\"/>"
                              "<rect id=\"WeaponAcc_Swap\" style=\"fill:#FFFFFF\"/></g></svg>");
    write("import/bad.svg", "<svg><g/></svg>");
    write("import/broken.xml", "<ColorSchemeTypes>");
    // One newline answers the single prompt for Sheet and one answers the closing prompt. bad.svg
    // has only one <g> and broken.xml does not parse, so both are skipped with a message while
    // Sheet goes through conversion, rendering and merging.
    const QByteArray output = run("\n\n");
    EXPECT_TRUE(output.contains("SVG -> Sheet.svg\n"));
    EXPECT_TRUE(output.contains("  ERROR convirtiendo \"bad.svg\", se omite este archivo: \"" +
                                path("import/bad.svg").toUtf8() +
                                "\" no tiene el segundo grupo <g> esperado (tiene 1 grupo(s) <g> "
                                "en total).\n"));
    EXPECT_TRUE(output.contains("Failed Parsing XML File\n"));
    EXPECT_TRUE(output.contains("ERROR procesando \"broken.xml\", se omite este archivo: "));
    EXPECT_TRUE(output.contains("Procesado: Sheet.xml\n"));
    EXPECT_TRUE(output.contains("  Sheet -> Soul Fire  (pushbyte 32)\n"));
    EXPECT_TRUE(output.contains("en tu .txt de destino.\n"));
    EXPECT_TRUE(QFile::exists(path("import/Sheet.xml")));
    // (485, 425) is the bottom-right border pixel of the last square in the palette grid.
    EXPECT_EQ(QImage(path("img/Sheet.png")).pixel(485, 425), qRgb(0, 0, 0));
    EXPECT_EQ(blocks(), QStringList({"Sheet (pushbyte 32)"}));
    // 16746496 is 0xFF8800, the Hair_Swap fill read from the sheet, written in decimal with a CR
    // LF ending.
    EXPECT_TRUE(read("export/MultiColorSwap.pcode").contains("pushuint 16746496\r\n"));
}

TEST_F(AppBatchRun, AMissingImportFolderIsCreatedAndTheRunStops) {
    // With no import folder, the program creates it empty and then stops because export is
    // missing.
    const QByteArray output = run("\n");
    EXPECT_TRUE(QDir(path("import")).exists());
    EXPECT_TRUE(output.contains("  [!] No existia la carpeta \"import\", se creo vacia en:\n"));
    EXPECT_TRUE(output.contains("No se encontro la carpeta \"export\"."));
}

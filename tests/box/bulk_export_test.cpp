// The bulk shape export with the FFDec double: packing, chained runs, progress, backup.
#include "fake_swf.h"
#include "test_env.h"

#include "shell/api.h"
#include "shell/bulk_export.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFuture>
#include <QLineEdit>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <stdexcept>

using AppLauncher::ShapePair;
using ffdec_double::FakeSwf;
using testing_support::read_all;
using testing_support::TempHome;

namespace {

// Flattens each run to its character ids, keeping the run boundaries, so the expectations below
// compare against plain string lists and gtest prints readable differences.
std::vector<std::vector<QString>> ids_of(const std::vector<std::vector<ShapePair>> &runs) {
    std::vector<std::vector<QString>> out;
    for (const auto &run : runs) {
        out.emplace_back();
        for (const ShapePair &pair : run)
            out.back().push_back(pair.character_id);
    }
    return out;
}

TEST(PackRuns, FillsUpToTheBudgetExactlyAndSendsAnOversizedPairAlone) {
    // Each pair costs id + path + 2: "1" + 7 characters + 2 = 10.
    const ShapePair a{QStringLiteral("1"), QStringLiteral("a/1.svg")};
    const ShapePair b{QStringLiteral("2"), QStringLiteral("a/2.svg")};
    const ShapePair c{QStringLiteral("3"), QStringLiteral("a/3.svg")};
    // 47 characters of path plus the one-character id plus 2 make this pair cost 50.
    const ShapePair big{QStringLiteral("9"), QString(47, QLatin1Char('x'))}; // costs 50
    using Runs = std::vector<std::vector<QString>>;
    // Shortens the conversions from C strings in the expected lists below.
    const auto S = [](const char *id) { return QString::fromLatin1(id); };

    // A fixed part of 100 plus two pairs of 10 is 120, which equals the budget, so pairs 1 and 2
    // share a run; adding pair 3 would reach 130.
    EXPECT_EQ(ids_of(AppLauncher::_pack_runs({a, b, c}, 100, 120)),
              (Runs{{S("1"), S("2")}, {S("3")}}));
    // With 119, even two pairs (100 + 10 + 10 = 120) go over, so every pair gets a run of its own.
    EXPECT_EQ(ids_of(AppLauncher::_pack_runs({a, b, c}, 100, 119)),
              (Runs{{S("1")}, {S("2")}, {S("3")}}));
    // The pair costing 50 overflows any run (100 + 50 = 150 > 120), yet it is still sent in a run
    // by itself rather than dropped, and it splits its neighbours apart.
    EXPECT_EQ(ids_of(AppLauncher::_pack_runs({a, big, c}, 100, 120)),
              (Runs{{S("1")}, {S("9")}, {S("3")}}));
    EXPECT_EQ(ids_of(AppLauncher::_pack_runs({big}, 100, 120)), (Runs{{S("9")}}));
    // No pairs give no runs at all, not one empty run.
    EXPECT_TRUE(AppLauncher::_pack_runs({}, 100, 120).empty());
}

// Builds a record as the page sends it. An invalid QVariant leaves the key out entirely, while an
// empty QString still inserts the key with empty content; the tests use both to model incomplete
// records.
QVariantMap shape(const QVariant &id, const QVariant &svg) {
    QVariantMap record;
    if (id.isValid())
        record.insert(QStringLiteral("characterId"), id);
    if (svg.isValid())
        record.insert(QStringLiteral("svg"), svg);
    return record;
}

// New content differs from the "old" content the fixture writes, so a replaced shape can be told
// from an untouched one.
QString svg(int n) {
    return QStringLiteral("<svg id=\"new%1\"/>").arg(n);
}

// A SWF with shapes 1 to 12 next to the game, the FFDec double as the launcher, a dialog
// that answers with the SWF and a page that records its progress reports.
class BulkExport : public ::testing::Test {
protected:
    // The bytes of the freshly saved SWF are kept so that later tests can prove the target was
    // left as it was, or that the backup holds exactly this first state.
    BulkExport() {
        FakeSwf swf;
        for (int id = 1; id <= 12; ++id)
            swf.shapes[id] = QStringLiteral("<svg id=\"old%1\"/>").arg(id);
        QDir().mkpath(m_home.path(QStringLiteral("game")));
        EXPECT_TRUE(swf.save(target()));
        original = read_all(target());
    }

    QString target() const { return m_home.path(QStringLiteral("game/icons.swf")); }
    QString ffdec() const { return ffdec_double::double_path(); }

    // Records the filters it was offered and counts its calls. It always answers with the
    // fixture's SWF. The count shows whether an export reached the dialog at all.
    AppLauncher::FileOpener opener() {
        return [this](const QStringList &filters) -> std::optional<QStringList> {
            seen_filters = filters;
            ++dialogs;
            return QStringList{target()};
        };
    }
    // Collects every script the export would run in the page, in order, so progress reports can be
    // compared one by one.
    AppLauncher::PageScript page() {
        return [this](const QString &js) { scripts << js; };
    }
    // The budget defaults to the real command-line limit, so tests that do not pass one get a
    // single run. The captured text is thrown away only to keep the test output quiet.
    QVariantMap run(const QVariantList &shapes, qsizetype budget = AppLauncher::MAX_CMDLINE_CHARS) {
        testing::internal::CaptureStdout(); // FFDec's command lines and output
        const QVariantMap result =
            AppLauncher::bulk_export_shapes_to_swf(shapes, ffdec(), opener(), page(), budget);
        testing::internal::GetCapturedStdout();
        return result;
    }

    // What one pair of shape k (0-based position) costs on the command line, and the fixed
    // part of every run: the temporary folder's name has a fixed length.
    static qsizetype temp_length() {
        // Rebuilds the default template of a temporary directory: the temp path, the application
        // name (or "qt_temp" when empty) and "-XXXXXX". The six X become six characters, so the
        // length is known before the folder exists.
        QString base = QCoreApplication::applicationName();
        if (base.isEmpty())
            base = QStringLiteral("qt_temp");
        return (QDir::tempPath() + QLatin1Char('/') + base + QStringLiteral("-XXXXXX")).size();
    }
    qsizetype base_length() const {
        // The launcher path, the target path and one temporary folder path plus fixed amounts; the
        // chained-run tests depend on this sum matching what the export counts for every run to
        // the character.
        return ffdec().size() + 8 + target().size() + temp_length() + 17 + 40;
    }
    // The position is the record's 0-based index in the list, skipped records included. For id 1
    // at position 1 the pair costs 1 + temp length + 12 ("/shape_1.svg") + 2.
    static qsizetype pair_length(int id, int position) {
        return QString::number(id).size() + temp_length() +
               QStringLiteral("/shape_%1.svg").arg(position).size() + 2;
    }

    TempHome m_home;
    QByteArray original;
    QStringList seen_filters;
    int dialogs = 0;
    QStringList scripts;
};

// The guard before the call means the script does nothing on a page that lacks the function.
QString progress(int done, int total) {
    return QStringLiteral(
               "window.updateBulkExportProgress && window.updateBulkExportProgress(%1, %2)")
        .arg(done)
        .arg(total);
}

TEST_F(BulkExport, ThreeChainedRunsSkipIncompleteRecordsAndReportEachRun) {
    // Ten records, two incomplete (positions 0 and 4); the eight others are shapes 1..8.
    QVariantList shapes;
    int id = 1;
    for (int i = 0; i < 10; ++i) {
        if (i == 0)
            shapes << shape(QVariant(), svg(0)); // no characterId
        else if (i == 4)
            shapes << shape(5, QString()); // empty svg
        else {
            // Odd positions send the id as a number and even ones as text, so the export must
            // accept both forms. Ids 1 to 8 land at positions 1, 2, 3, 5, 6, 7, 8 and 9.
            shapes << shape(i % 2 ? QVariant(double(id)) : QVariant(QString::number(id)), svg(id));
            ++id;
        }
    }
    // Three pairs fit exactly in the first run (the budget is met, not passed), the rest
    // follow three and two.
    const qsizetype budget =
        base_length() + pair_length(1, 1) + pair_length(2, 2) + pair_length(3, 3);
    // Every pair here has a one-digit id and a one-digit position, so all pairs cost the same.
    // Three fit per run, giving 3 + 3 + 2 and progress reports of 3, 6 and 8 out of the 10 records
    // sent.
    const QVariantMap result = run(shapes, budget);

    EXPECT_TRUE(result.value(QStringLiteral("success")).toBool())
        << result.value("message").toString().toStdString();
    EXPECT_EQ(result.value(QStringLiteral("message")).toString(),
              QStringLiteral("8/10 shape(s) reemplazadas en \"icons.swf\" (3 tandas de FFDec) (2 "
                             "omitidas por datos incompletos)"));
    EXPECT_EQ(result.value(QStringLiteral("path")).toString(), target());
    EXPECT_EQ(scripts, (QStringList{progress(3, 10), progress(6, 10), progress(8, 10)}));
    EXPECT_EQ(seen_filters, (QStringList{QStringLiteral("Archivos SWF (*.swf)"),
                                         QStringLiteral("Todos los archivos (*.*)")}));

    const auto swf = FakeSwf::load(target());
    ASSERT_TRUE(swf);
    ASSERT_EQ(swf->replaced.size(), 8u);
    // Records keep their positions: the second record is shape_1.svg, the sixth shape_5.svg.
    EXPECT_TRUE(swf->replaced[0].file.endsWith(QStringLiteral("/shape_1.svg")));
    // The fourth replacement carries id 4, yet its file is named after position 5, where that
    // record sat in the list.
    EXPECT_EQ(swf->replaced[3].target, QStringLiteral("4"));
    EXPECT_TRUE(swf->replaced[3].file.endsWith(QStringLiteral("/shape_5.svg")));
    // Confirms the 12 characters of "/shape_1.svg" that pair_length assumes.
    EXPECT_EQ(swf->replaced[0].file.size(), temp_length() + 12); // the length assumed above
    for (int k = 1; k <= 8; ++k)
        EXPECT_EQ(swf->shapes.at(k), svg(k)) << k;
    // Shapes that no record named keep their old content.
    EXPECT_EQ(swf->shapes.at(9), QStringLiteral("<svg id=\"old9\"/>"));
    // The backup holds the SWF as it was before this export, not some intermediate state between
    // runs.
    EXPECT_EQ(read_all(target() + QStringLiteral(".bak")), original);

    // One character less and the third pair moves to the second run: four runs.
    FakeSwf fresh;
    for (int k = 1; k <= 12; ++k)
        fresh.shapes[k] = QStringLiteral("<svg/>");
    ASSERT_TRUE(fresh.save(target()));
    scripts.clear();
    // One character under the budget, every run can take only two equal-cost pairs: 2 + 2 + 2 + 2
    // gives four runs, and the first report says 2.
    const QVariantMap tighter = run(shapes, budget - 1);
    EXPECT_TRUE(tighter.value(QStringLiteral("message"))
                    .toString()
                    .contains(QStringLiteral(" (4 tandas de FFDec)")));
    EXPECT_EQ(scripts.first(), progress(2, 10));
}

TEST_F(BulkExport, OneRunHasNoBatchNoteAndASecondExportKeepsTheFirstBackup) {
    // The default budget fits both pairs in one run, so the message carries no run count.
    const QVariantMap first = run({shape(1, svg(1)), shape(2, svg(2))});
    EXPECT_EQ(first.value(QStringLiteral("message")).toString(),
              QStringLiteral("2/2 shape(s) reemplazadas en \"icons.swf\""));
    EXPECT_EQ(scripts, QStringList{progress(2, 2)});
    const QByteArray after_first = read_all(target());

    const QVariantMap second = run({shape(3, svg(3))});
    EXPECT_TRUE(second.value(QStringLiteral("success")).toBool());
    // The second export leaves the existing backup alone, so it still holds the state from before
    // the first export, not the one after it.
    EXPECT_EQ(read_all(target() + QStringLiteral(".bak")), original);
    EXPECT_NE(read_all(target()), after_first);
    EXPECT_EQ(FakeSwf::load(target())->shapes.at(3), svg(3));
}

TEST_F(BulkExport, AFailingSecondRunLeavesTheTargetUntouchedAndMakesNoBackup) {
    // Shape 99 does not exist in the SWF: the double fails the run that carries it.
    const QVariantList shapes{shape(1, svg(1)), shape(99, svg(99)), shape(3, svg(3))};
    // Only one pair of this cost fits per run; the pair for 99 has a two-digit id and costs more,
    // but it still goes in a run of its own, giving three runs.
    const qsizetype budget = base_length() + pair_length(1, 0);
    const QVariantMap result = run(shapes, budget);
    EXPECT_FALSE(result.value(QStringLiteral("success")).toBool());
    EXPECT_EQ(result.value(QStringLiteral("message")).toString(),
              QStringLiteral("FFDec no pudo reemplazar la tanda 2/3 (revisa la consola para el "
                             "detalle). El .swf original no fue tocado."));
    // The first run succeeded, yet the target must be byte-identical afterwards: a failure in a
    // later run leaves nothing of the earlier runs in the target.
    EXPECT_EQ(read_all(target()), original);
    EXPECT_FALSE(QFileInfo::exists(target() + QStringLiteral(".bak")));
    // Only the run that completed is reported.
    EXPECT_EQ(scripts, QStringList{progress(1, 3)});
}

TEST_F(BulkExport, FailuresBeforeAnyRunComeBackAsResults) {
    // Taken before any case runs, so the final check proves no backup or other file was left in
    // the game folder.
    const QStringList before = QDir(m_home.path(QStringLiteral("game"))).entryList(QDir::Files);
    struct Case {
        const char *name;
        QVariantList shapes;
        AppLauncher::FileOpener opener;
        std::optional<QString> ffdec;
        QString message;
        int dialogs;
    };
    const QString missing = m_home.path(QStringLiteral("game/missing.swf"));
    // Only the cases using opener() can count dialogs. no_shapes expects 0, so an empty list is
    // refused before the dialog opens, while a missing launcher and all-incomplete records are
    // detected only after the file was chosen.
    const std::vector<Case> cases = {
        {"no_shapes",
         {},
         opener(),
         ffdec(),
         QStringLiteral("No hay shapes seleccionadas para exportar."),
         0},
        {"dialog_broken",
         {shape(1, svg(1))},
         [](const QStringList &) -> std::optional<QStringList> {
             // An exception from the dialog must come back as a failed result whose message
             // carries the exception's text.
             throw std::runtime_error("sin ventana");
         },
         ffdec(),
         QStringLiteral("No pude abrir el selector de archivos: sin ventana"),
         0},
        {"cancelled",
         {shape(1, svg(1))},
         [](const QStringList &) -> std::optional<QStringList> { return std::nullopt; },
         ffdec(),
         QStringLiteral("cancelled"),
         0},
        {"not_a_file",
         {shape(1, svg(1))},
         [missing](const QStringList &) -> std::optional<QStringList> {
             return QStringList{missing};
         },
         ffdec(),
         QStringLiteral("'%1' no es un archivo valido.").arg(missing),
         0},
        {"ffdec_missing",
         {shape(1, svg(1))},
         opener(),
         m_home.path(QStringLiteral("nowhere/ffdec.sh")),
         QStringLiteral("No se encontró FFDec en la ruta indicada: %1")
             .arg(m_home.path(QStringLiteral("nowhere/ffdec.sh"))),
         1},
        {"all_incomplete",
         {shape(QVariant(), svg(1)), shape(2, QString()), shape(3, QVariant())},
         opener(),
         ffdec(),
         QStringLiteral("No hay shapes validas para exportar."),
         1},
    };
    for (const Case &c : cases) {
        dialogs = 0;
        // No budget is passed here, so the default applies.
        const QVariantMap result =
            AppLauncher::bulk_export_shapes_to_swf(c.shapes, c.ffdec, c.opener, page());
        EXPECT_FALSE(result.value(QStringLiteral("success")).toBool()) << c.name;
        EXPECT_EQ(result.value(QStringLiteral("message")).toString(), c.message) << c.name;
        // No failure reports a path, whatever stage it stopped at.
        EXPECT_FALSE(result.contains(QStringLiteral("path"))) << c.name;
        EXPECT_EQ(dialogs, c.dialogs) << c.name;
    }
    EXPECT_EQ(read_all(target()), original);
    EXPECT_EQ(QDir(m_home.path(QStringLiteral("game"))).entryList(QDir::Files), before);
    // None of these failures reported any progress.
    EXPECT_TRUE(scripts.isEmpty());
}

TEST_F(BulkExport, TheBridgeRowRunsTheExportWithTheWindowsServices) {
    // The opener and the page are injected into the bridge object rather than passed with the
    // call, as the window provides them.
    AppLauncher::Api api({}, {});
    api.set_page_services(opener(), page());
    testing::internal::CaptureStdout();
    QFuture<QVariantMap> call =
        api.bulk_export_shapes_to_swf(QVariantList{shape(2, svg(2))}, QVariant(ffdec()));
    // result() blocks until the export finishes. The envelope's "ok" covers the call itself, and
    // the export's own result sits under "value".
    const QVariantMap envelope = call.result();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(envelope.value(QStringLiteral("ok")).toBool());
    const QVariantMap value = envelope.value(QStringLiteral("value")).toMap();
    EXPECT_TRUE(value.value(QStringLiteral("success")).toBool());
    EXPECT_EQ(value.value(QStringLiteral("path")).toString(), target());
    EXPECT_EQ(scripts, QStringList{progress(1, 1)});
}

TEST(FileOpenDialog, OffersTheFiltersInOrderAndAnswersWithTheChosenFile) {
    TempHome home;
    const QString swf = home.path(QStringLiteral("game/menu.swf"));
    testing_support::write_all(swf, "swf");
    QWidget window;
    window.show();
    const AppLauncher::FileOpener open_files = AppLauncher::make_file_opener(&window);
    const QStringList filters{QStringLiteral("Archivos SWF (*.swf)"),
                              QStringLiteral("Todos los archivos (*.*)")};

    // The opener runs on a worker thread while this thread keeps processing events. Without the
    // loop below, the dialog could not be found or answered.
    auto answer = QtConcurrent::run([&] { return open_files(filters); });
    QFileDialog *dialog = nullptr;
    // One ten-second deadline bounds both waits.
    QDeadlineTimer deadline(10000);
    while (!dialog && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // The dialog object can exist before it is shown, so only a visible one is taken.
        if (auto *found = window.findChild<QFileDialog *>(); found && found->isVisible())
            dialog = found;
    }
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->nameFilters(), filters);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    dialog->setDirectory(home.path(QStringLiteral("game")));
    // The user types the file's name, as into any file dialog.
    auto *name_edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(name_edit);
    name_edit->setText(QStringLiteral("menu.swf"));
    // accept is invoked as a slot, as if the user confirmed the dialog, with the typed name
    // resolved against the directory set above.
    QMetaObject::invokeMethod(dialog, "accept");
    // Waits for the worker to return the answer. The deadline already used by the first wait still
    // applies.
    while (!answer.isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(answer.isFinished());
    EXPECT_EQ(answer.result(), QStringList{swf});
}

} // namespace

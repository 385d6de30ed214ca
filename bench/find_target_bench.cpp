// Times the search for the colour-scheme source file over a synthetic export of the game's
// main file: 20,000 .as files, about 100 MB, one of which imports exactly the four maps.
// Reports the time per search and the process's peak resident memory.
#include "identifier_refresh/discovery.h"

#include "common/log.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

constexpr int kFiles = 20000;
constexpr int kFileBytes = 5200;

// Filler text: class bodies of about kFileBytes, without import lines.
QByteArray body(int n) {
    QByteArray text = "   public class C" + QByteArray::number(n) + "\r\n   {\r\n";
    while (text.size() < kFileBytes)
        text += "      public var field" + QByteArray::number(text.size()) +
                ":int = 0; // padding padding padding padding\r\n";
    return text + "   }\r\n}\r\n";
}

// Three shapes the real export has: foreign imports first, no imports at all, and some of
// the four maps only (which must be read to the end).
QByteArray header(int n) {
    switch (n % 10) {
    case 0:
    case 1:
    case 2:
        return "package a.b\r\n{\r\n";
    case 3:
        return "package\r\n{\r\n   import haxe.ds.StringMap;\r\n   \r\n";
    default:
        return "package flash\r\n{\r\n   import flash.display.Sprite;\r\n   import "
               "flash.events.Event;\r\n   \r\n";
    }
}

const QString &export_tree() {
    static QTemporaryDir dir;
    static bool built = false;
    if (!built) {
        for (int n = 0; n < kFiles; ++n) {
            const QString folder = dir.filePath(QStringLiteral("scripts/pkg%1").arg(n / 500));
            QDir().mkpath(folder);
            QFile file(QDir(folder).filePath(QStringLiteral("C%1.as").arg(n)));
            file.open(QIODevice::WriteOnly);
            file.write(n == kFiles / 2
                           ? "package\r\n{\r\n   import haxe.IMap;\r\n   import "
                             "haxe.ds.EnumValueMap;\r\n   import haxe.ds.IntMap;\r\n   import "
                             "haxe.ds.StringMap;\r\n" +
                                 body(n)
                           : header(n) + body(n));
        }
        built = true;
    }
    static const QString path = dir.path();
    return path;
}

void BM_find_target_as_file(benchmark::State &state) {
    const QString &dir = export_tree();
    for (auto _ : state) {
        const auto found = AppUpdater::find_target_as_file(dir, common::silent_log);
        if (!found)
            state.SkipWithError("no candidate found");
        benchmark::DoNotOptimize(found);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["files"] = kFiles;
    state.counters["tree_MB"] = double(kFiles) * kFileBytes / 1e6;
    state.counters["peak_rss_MB"] = double(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_find_target_as_file)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();

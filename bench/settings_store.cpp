// Cost of one settings assignment: every slider step in the settings window
// encodes and writes the whole record, and equal assignments only compare.
#include "Editor/Tools/ToolKind.h"
#include "Platform/KeyValueStore.h"
#include "Settings/SettingsStore.h"
#include "support/BenchUtil.h"

#include <QCoreApplication>
#include <QTemporaryDir>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    SettingsFileStore file(dir.filePath("Corvilant.conf"));
    SettingsStore store(file);

    // A well-used record: every tool styled, a full row of recent colours,
    // every trigger customised.
    AppSettings full = store.settings();
    for (ToolKind tool : ToolKinds::all)
        full.toolStyles.insert(ToolKinds::toString(tool), ToolKinds::defaultStyle(tool));
    full.recentColors = QList<RGBAColor>(RGBAColor::palette().begin(), RGBAColor::palette().end());
    for (WorkflowTrigger trigger : WorkflowTriggers::all)
        full.rules.set(WorkflowAction::showConfirmation, true, trigger);
    full.lastArea = QRectF(12, 34, 560, 420);
    store.setSettings(full);

    int step = 0;
    const double changed = bench::medianMs(2000, [&] {
        AppSettings s = store.settings();
        s.jpegQuality = (step++ % 100) / 100.0;
        store.setSettings(s);
    });
    bench::figure("assign changed record (encode + write)", changed * 1000, "us");

    const double equal = bench::medianMs(2000, [&] { store.setSettings(store.settings()); });
    bench::figure("assign equal record (compare only)", equal * 1000, "us");

    const double load = bench::medianMs(2000, [&] { (void)SettingsStore::load(file); });
    bench::figure("load record", load * 1000, "us");

    const double sync = bench::medianMs(50, [&] {
        AppSettings s = store.settings();
        s.historyLimit = 20 + step++ % 50;
        store.setSettings(s);
        file.sync();
    });
    bench::figure("assign changed record and sync to disk", sync * 1000, "us");
    bench::figure("stored record size", double(store.settings().encoded()->size()), "bytes");
    return 0;
}

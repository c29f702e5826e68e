// Dragging the edited image out of the real application's editor: a drop on
// another application's window delivers a file:// PNG from the private drag
// folder holding the rendered document, and the editor runs its after-drag
// rule; a drop back onto the editor does nothing.
#include "Platform/KeyValueStore.h"
#include "Settings/SettingsStore.h"
#include "Workflow/PostActionRules.h"
#include "support/AppHarness.h"
#include "support/QtPrinting.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QPalette>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <iostream>

namespace {

void xdotool(const QStringList& arguments) {
    AppHarness::xdotool(arguments);
}

class ToolbarDragOutX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        // After a drag the editor closes: the after-drag rule made visible.
        {
            SettingsFileStore file(app.configFile());
            SettingsStore store(file);
            AppSettings settings = store.settings();
            settings.rules.storage.insert(QStringLiteral("afterDrag"), {QStringLiteral("closeEditor")});
            store.setSettings(settings);
        }
        ASSERT_TRUE(app.start());
        ASSERT_TRUE(app.waitForLog(QStringLiteral("Started in"))) << app.log().toStdString();
    }

    // The editor window (the only big window of ours), or none.
    std::optional<QRect> editorWindow() {
        return app.visibleWindow([](QRect r) { return r.width() >= 1000 && r.height() >= 400; });
    }

    // The drag handle's middle on screen. The accent-filled Copy button ends
    // the strip; the handle sits three 28 px buttons (2 px apart) and one
    // 8 px gap to its left, on the same middle line.
    std::optional<QPoint> dragHandle(QRect frame) {
        const QRect area(frame.topLeft(), QSize(frame.width(), 150));
        const QImage shot = AppHarness::grabScreen(area).convertToFormat(QImage::Format_RGB32);
        const QRgb accent = QApplication::palette().color(QPalette::Highlight).rgb();
        auto accentRun = [&](int y) {
            int left = -1, right = -1;
            for (int x = shot.width() - 160; x < shot.width(); ++x) {
                if (shot.pixel(x, y) == (accent | 0xff000000)) {
                    left = left < 0 ? x : left;
                    right = x;
                }
            }
            return std::pair(left, right);
        };
        for (int y = 0; y < shot.height(); ++y) {
            const auto [left, right] = accentRun(y);
            if (left < 0 || right - left < 20)
                continue;
            // The first solid row lies just inside the button's 28 px height.
            const int middle = y + 13;
            const int edge = accentRun(middle).first;
            if (edge < 0)
                return std::nullopt;
            return frame.topLeft() + QPoint(edge - 8 - 28 - 2 - 28 - 2 - 14, middle);
        }
        return std::nullopt;
    }

    void drag(QPoint from, QPoint to) { AppHarness::xdotool(AppHarness::slowDragArguments(from, to)); }

    QStringList dragFiles() {
        QStringList files;
        QDirIterator it(app.runtimeDirectory() + QStringLiteral("/Corvilant Drag"), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        return files;
    }

    QString historyImage() {
        QDirIterator it(app.historyDirectory(), {QStringLiteral("image.png")}, QDir::Files, QDirIterator::Subdirectories);
        return it.hasNext() ? it.next() : QString();
    }

    AppHarness app;
};

} // namespace

TEST_F(ToolbarDragOutX11Test, DropIntoAnotherAppDeliversTheRenderedImage) {
    // Ctrl+Shift+1: the screen under the pointer, opened in the editor.
    xdotool({QStringLiteral("mousemove"), QStringLiteral("960"), QStringLiteral("540")});
    std::optional<QRect> frame;
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+1")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return (frame = editorWindow()).has_value(); }, 20000))
        << app.log().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !historyImage().isEmpty(); }, 10000));

    std::optional<QPoint> handle;
    // The window manager may still move the window: read its place afresh.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            frame = editorWindow();
            return frame && (handle = dragHandle(*frame)).has_value();
        },
        10000))
        << "no Copy button found";

    // A drop back onto the editor's own canvas: nothing happens, no file stays.
    drag(*handle, frame->center() + QPoint(0, 80));
    QTest::qWait(500);
    EXPECT_TRUE(editorWindow()) << "no after-drag rule ran";
    EXPECT_TRUE(QTest::qWaitFor([&] { return dragFiles().isEmpty(); }, 5000)) << dragFiles().join(", ").toStdString();

    // Another application's window, above the editor, takes the file.
    const QPoint drop = frame->topLeft() + QPoint(250, 400);
    DropTarget target(QRect(drop.x() - 150, drop.y() - 100, 300, 200));
    ASSERT_TRUE(target.waitFor("ready", 15000));
    drag(*handle, drop);
    ASSERT_TRUE(target.waitFor("dropped", 15000)) << target.output().toStdString() << app.log().toStdString();
    const QUrl url(QString::fromUtf8(target.droppedLine()));
    ASSERT_TRUE(url.isLocalFile()) << url.toString().toStdString();
    const QFileInfo file(url.toLocalFile());
    EXPECT_EQ(QFileInfo(file.absolutePath()).absolutePath(), app.runtimeDirectory() + QStringLiteral("/Corvilant Drag"));
    EXPECT_EQ(file.suffix(), QStringLiteral("png"));

    // The rendered document of an unedited capture is the capture itself.
    const QImage dropped(file.absoluteFilePath());
    const QImage captured(historyImage());
    ASSERT_FALSE(dropped.isNull());
    ASSERT_EQ(dropped.size(), captured.size());
    EXPECT_TRUE(dropped.convertToFormat(QImage::Format_ARGB32) == captured.convertToFormat(QImage::Format_ARGB32));

    // The after-drag rule (close the editor) ran.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !editorWindow(); }, 10000)) << app.log().toStdString();
    EXPECT_TRUE(file.exists()) << "a dropped file stays for its receiver";
}

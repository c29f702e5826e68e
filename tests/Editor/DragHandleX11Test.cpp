// Dragging the image out of the toolbar into another application's window
// and back onto our own, on a real X server.
#include "Editor/DragHandle.h"

#include "Editor/Model/Renderer.h"
#include "Editor/ToolbarTestSupport.h"
#include "Output/SaveService.h"
#include "support/AppHarness.h"
#include "support/QtPrinting.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

using namespace toolbartest;

namespace {

QImage patterned() {
    QImage img(320, 200, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb((x * 7) & 255, (y * 5) & 255, (x + 2 * y) & 255));
    return img;
}

// The toolbar at the top of a window with a body below, wired as the
// editor wires it: the drag file is the rendered document.
struct DragFixture {
    DragFixture()
        : editor(QSize(), 1, {rectangleAt({20, 20}, {120, 90})}, std::nullopt, patterned()),
          saving(editor.settings) {
        useKnownFont();
        window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        ToolbarActions actions;
        actions.makeDragFile = [this]() -> std::optional<QUrl> {
            const auto image = Renderer::render(editor.state->document(), false);
            if (!image)
                return std::nullopt;
            const SaveResult written = saving.writeTemporaryFile(*image);
            if (!written)
                return std::nullopt;
            files.push_back(written.path());
            return QUrl::fromLocalFile(written.path());
        };
        actions.dragFinished = [this](bool dropped) {
            ends.push_back(dropped);
            if (dropped && closeAfterDrop)
                toolbar->deleteLater();
        };
        toolbar = new ToolbarView(*editor.state, actions, &window);
        toolbar->setGeometry(0, 0, 1100, ToolbarView::barHeight);
        window.setGeometry(0, 0, 1100, 500);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    ~DragFixture() { xdotool.waitForFinished(10000); }

    QPoint handleCentre() const {
        DragHandle* h = toolbar->dragHandle();
        return h->mapToGlobal(h->rect().center());
    }

    // Press on the handle, move in steps to `to`, release there.
    void dragTo(QPoint to) {
        // In the background: the drag runs in this process's event loop.
        xdotool.start(QStringLiteral("xdotool"), AppHarness::slowDragArguments(handleCentre(), to));
    }

    EditorFixture editor;
    SaveService saving;
    QWidget window;
    ToolbarView* toolbar = nullptr;
    std::vector<QString> files;
    std::vector<bool> ends;
    // As an after-drag rule that closes the editor: the toolbar goes away
    // on the next turn, before the receiver may have read the drop.
    bool closeAfterDrop = false;
    QProcess xdotool;
};

} // namespace

namespace {

void dropIntoAnotherApp(bool closeAfterDrop) {
    DropTarget target(QRect(600, 600, 300, 200));
    ASSERT_TRUE(target.waitFor("ready", 15000));

    DragFixture f;
    f.closeAfterDrop = closeAfterDrop;
    const auto rendered = Renderer::render(f.editor.state->document(), false);
    f.dragTo(QPoint(750, 700));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.ends.empty(); }, 30000)) << "the drag never ended";
    EXPECT_EQ(f.ends, std::vector<bool>{true});
    ASSERT_TRUE(target.waitFor("dropped", 10000));
    const QByteArray line = target.droppedLine();
    const QUrl url(QString::fromUtf8(line));
    ASSERT_TRUE(url.isLocalFile()) << line.toStdString();
    ASSERT_EQ(f.files.size(), 1u);
    EXPECT_EQ(url.toLocalFile(), f.files[0]);
    const QFileInfo file(url.toLocalFile());
    EXPECT_EQ(QFileInfo(file.absolutePath()).absolutePath(), SaveService::temporaryFolder())
        << "in its own folder inside the private drag folder";
    EXPECT_EQ(file.suffix(), QStringLiteral("png"));

    // The file holds the rendered document, pixel for pixel.
    const QImage dropped(url.toLocalFile());
    ASSERT_TRUE(rendered);
    ASSERT_EQ(dropped.size(), rendered->image.size());
    EXPECT_TRUE(dropped.convertToFormat(QImage::Format_ARGB32) ==
                rendered->image.convertToFormat(QImage::Format_ARGB32));
}

} // namespace

TEST(DragHandleX11Test, DropIntoAnotherAppDeliversTheRenderedImage) {
    dropIntoAnotherApp(false);
}

// The receiver asks for the URL after the drop; the toolbar may be gone by then.
TEST(DragHandleX11Test, ClosingTheEditorAfterTheDropStillDeliversTheFile) {
    dropIntoAnotherApp(true);
}

TEST(DragHandleX11Test, DropOntoOurOwnWindowDoesNothingAndRemovesTheFile) {
    DragFixture f;
    f.dragTo(QPoint(500, 350));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.ends.empty(); }, 30000)) << "the drag never ended";
    EXPECT_EQ(f.ends, std::vector<bool>{false});
    ASSERT_EQ(f.files.size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(f.files[0])) << "nobody holds the file";
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(f.files[0]).absolutePath()));
    EXPECT_TRUE(QFileInfo(SaveService::temporaryFolder()).isDir()) << "the drag folder itself stays";
}

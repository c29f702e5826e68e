/*
 * Drives the editor's controller through a window fixture and checks what comes out:
 * confirmations, annotations, undo texts, copies and pins. Recognition runs on stub engines whose
 * decoder notes its arguments, so a test can compare the image and region handed over with the
 * drag that asked for them. Recognition, image import and paste finish after the command has
 * returned, so the tests wait on the fixture's lists or the document before they look.
 */
#include "EditorTestSupport.h"

#include "OCR/RecognitionService.h"
#include "support/OneCore.h"
#include "support/QtPrinting.h"

#include <QClipboard>
#include <QFileDialog>
#include <QMimeData>
#include <QMutex>
#include <QTemporaryDir>
#include <QUndoStack>

#include <gtest/gtest.h>

namespace {

// Recognition engines that find nothing and remember what they were given.
struct Seen {
    // Guards the two fields below, which the decoder lambda writes and the test body reads,
    // possibly from different threads.
    QMutex mutex;
    QSize imageSize;
    std::optional<QRectF> region;
};

// The decoder keeps a reference to seen, so seen has to be declared before the service that holds
// these engines and so outlive it. Text recognition records nothing; what a test reads back comes
// from the code decoder alone.
RecognitionService::Engines recordingEngines(Seen& seen) {
    RecognitionService::Engines engines;
    engines.decodeCodes = [&seen](const QImage& image, std::optional<QRectF> region) {
        QMutexLocker lock(&seen.mutex);
        seen.imageSize = image.size();
        seen.region = region;
        return QList<DecodedBarcode>();
    };
    engines.recognizeText = [](const QImage&, const QStringList&, std::optional<QRectF>) {
        return RecognizedLines();
    };
    return engines;
}

} // namespace

TEST(EditorCommandsTest, RecognizeTextInAreaMeasuresOnTheWholeImageAndUsesTheStoredCrop) {
    EditorWindowFixture f;
    Seen seen;
    RecognitionService service([] { return RecognitionOptions(); }, recordingEngines(seen));
    f.controller->recognition = &service;
    f.open(QSize(400, 300), {}, QRectF(50, 40, 200, 150));
    // Cropping again: the canvas shows the whole image, the draft is not applied.
    f.state().setTool(ToolKind::crop);
    // The draft differs in size from the stored crop of 200 by 150, so the recorded image size
    // tells which of the two was used.
    f.state().setCropDraft(QRectF(0, 0, 300, 300));
    f.controller->recognizeTextInArea();
    f.state().setTool(ToolKind::select); // the area tool overrides it anyway
    f.controller->recognizeTextInArea();
    QTest::mousePress(&f.canvas(), Qt::LeftButton, {}, f.at({100, 80}));
    // Built by hand to carry the state of a drag: no button changed by this event, the left one
    // held.
    QMouseEvent move(QEvent::MouseMove, f.at({180, 140}), f.canvas().mapToGlobal(f.at({180, 140})),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&f.canvas(), &move);
    QTest::mouseRelease(&f.canvas(), Qt::LeftButton, {}, f.at({180, 140}));

    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.confirmations.empty(); }, 10000));
    EXPECT_EQ(f.confirmations[0], RecognitionResult::nothingFound().confirmation().title);
    QMutexLocker lock(&seen.mutex);
    EXPECT_EQ(seen.imageSize, QSize(200, 150)) << "the stored crop limits the image";
    ASSERT_TRUE(seen.region);
    // The drag runs from (100, 80) to (180, 140) on the whole image. Less the crop's origin (50,
    // 40) it starts at (50, 40), and its size stays 80 by 60.
    EXPECT_EQ(*seen.region, QRectF(50, 40, 80, 60)) << "moved by the crop's origin";
}

// Engines that answer at once: the confirmation still comes from the event
// loop, after the command has returned.
TEST(EditorCommandsTest, RecognitionIsConfirmedAfterTheCommandEvenWhenTheEnginesAnswerAtOnce) {
    EditorWindowFixture f;
    Seen seen;
    RecognitionService service([] { return RecognitionOptions(); }, recordingEngines(seen));
    f.controller->recognition = &service;
    f.open(QSize(40, 30));
    OneCore oneCore;
    for (size_t run = 0; run < 30; ++run) {
        SCOPED_TRACE(run);
        f.controller->recognizeText();
        // Checked before the event loop gets a turn: the count must still be that of the earlier
        // runs, so a confirmation made inside recognizeText() fails here.
        EXPECT_EQ(f.confirmations.size(), run);
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.confirmations.size() == run + 1; }, 10000));
    }
}

TEST(EditorCommandsTest, AnInsertImageDialogThatOutlivesItsDocumentDoesNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("picture.png"));
    ASSERT_TRUE(filledImage(QSize(30, 20), Qt::green).save(path));
    EditorWindowFixture f;
    f.open();
    f.controller->insertImage();
    auto* dialog = f.controller->window()->findChild<QFileDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    // Photos from a phone are HEIC: the dialog lists them, and no file the
    // import would refuse (vector drawings).
    const QString filter = dialog->nameFilters().join(' ');
    for (const char* listed : {"*.heic", "*.heif", "*.png", "*.jpg"})
        EXPECT_TRUE(filter.contains(QLatin1String(listed))) << listed;
    for (const char* refused : {"*.svg", "*.svgz"})
        EXPECT_FALSE(filter.contains(QLatin1String(refused))) << refused;
    emit dialog->fileSelected(path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.state().document().annotations.size() == 1u; }, 10000));
    EXPECT_EQ(f.state().undoStack().undoText(), QStringLiteral("Insert Image"));
    dialog->close();
    // Carries out pending deleteLater() calls now, so that a closed dialog waiting for deletion is
    // not the one the next findChild() returns.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    f.controller->insertImage();
    QPointer<QFileDialog> late = f.controller->window()->findChild<QFileDialog*>();
    f.open();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The dialog has to survive the change of document, or the signal below would have no sender
    // and the test would prove nothing. The QPointer turns null if it was deleted.
    ASSERT_TRUE(late);
    emit late->fileSelected(path);
    EXPECT_TRUE(f.state().document().annotations.empty());
    late->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Replaced while the picture decodes: it goes nowhere. A paste asked for
    // later lands after it, alone.
    f.controller->insertImage();
    QPointer<QFileDialog> decoding = f.controller->window()->findChild<QFileDialog*>();
    ASSERT_TRUE(decoding);
    emit decoding->fileSelected(path);
    f.open();
    auto* mime = new QMimeData;
    mime->setImageData(filledImage(QSize(40, 30), Qt::blue));
    QGuiApplication::clipboard()->setMimeData(mime);
    f.controller->paste();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.state().document().annotations.empty(); }, 10000));
    ASSERT_EQ(f.state().document().annotations.size(), 1u);
    // The size tells the two pictures apart: the file is 30 by 20, the pasted image 40 by 30.
    EXPECT_EQ(QImage::fromData(f.state().document().annotations[0].imageData.value_or(QByteArray())).size(),
              QSize(40, 30));
}

TEST(EditorCommandsTest, CommandsWithoutADocumentDoNothing) {
    EditorWindowFixture f;
    // A copy rule for the shortcut is in place, so an empty copied list is not merely the lack of
    // a rule.
    f.useExecutor(copyOn(WorkflowTrigger::copyShortcut));
    f.controller->copy();
    f.controller->pinImage();
    f.controller->zoomIn();
    f.controller->undo();
    f.controller->flushDocument();
    EXPECT_TRUE(f.copied.empty());
    EXPECT_TRUE(f.pinned.empty());
    EXPECT_TRUE(f.reports.empty());
    EXPECT_FALSE(f.controller->bringToFront());
    EXPECT_FALSE(f.controller->currentImage());
}

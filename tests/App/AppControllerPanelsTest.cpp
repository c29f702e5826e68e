// The controller's part for confirmations, thumbnails, pins and the history
// window, on the offscreen platform.
#include "App/AppController.h"

#include "Editor/EditorState.h"
#include "Editor/EditorWindowController.h"
#include "History/HistoryStore.h"
#include "History/HistoryWindowController.h"
#include "Pin/PinWindowController.h"
#include "Platform/KeyValueStore.h"
#include "Settings/SettingsStore.h"
#include "Thumbnail/ThumbnailController.h"
#include "Thumbnail/ThumbnailView.h"
#include "Workflow/ActionExecutor.h"

#include "support/QtPrinting.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Filled with one colour, so a test can read a single pixel to tell which capture it came from.
// The fill also matters because a QImage made from a size starts with undefined contents.
CapturedImage capture(int w, int h, QColor color = Qt::darkMagenta) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return {image, 1};
}

// The controller gets the address of defaults and a path inside dir, so both have to outlive it.
// TearDown destroys app while they are still alive, and app is also declared last, so it would go
// first in any case. beeps and confirmations record what the controller did, for the tests to
// compare.
struct AppControllerPanelsTest : ::testing::Test {
    QTemporaryDir dir;
    MemoryKeyValueStore defaults;
    int beeps = 0;
    QStringList confirmations;
    std::unique_ptr<AppController> app;

    void SetUp() override {
        AppController::Environment environment;
        environment.defaults = &defaults;
        environment.historyDirectory = dir.filePath(QStringLiteral("History"));
        environment.statusItem = false;
        environment.beep = [this] { ++beeps; };
        app = std::make_unique<AppController>(std::move(environment));
        // Connected before start(), so a confirmation posted during start would be recorded too.
        // The controller is also the context object, so the connection ends with it.
        QObject::connect(app.get(), &AppController::confirmationPosted, app.get(),
                         [this](const QString& title, const std::optional<QString>& detail) {
                             // Title and detail are kept as one string: "Saved" with the detail
                             // "a.png" is recorded as "Saved|a.png", and without a detail as plain
                             // "Saved".
                             confirmations << title + (detail ? u'|' + *detail : QString());
                         });
        app->start();
    }
    void TearDown() override {
        // Destroyed here and not with the fixture, so that objects it hands to deleteLater() can
        // be deleted below. No event loop runs between tests, and without the explicit
        // DeferredDelete pass such windows could live on into the next test.
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The same callbacks that workflows use, so the tests go through the controller's real wiring.
    const WorkflowServices& services() { return app->executor().services(); }
};

TEST_F(AppControllerPanelsTest, PinsCascadeFromThePointerAndLeaveTheListWhenClosed) {
    QCursor::setPos(300, 250);
    ASSERT_TRUE(services().pin);
    for (int i = 0; i < 7; ++i)
        services().pin(capture(100, 60), std::nullopt);
    // A copy of the list, so the indexes below stay put while pins are closed.
    const QList<PinWindowController*> pins = app->pins();
    ASSERT_EQ(pins.size(), 7);
    for (int i = 0; i < 7; ++i) {
        // The offset grows by 24 a pin and wraps after six: i = 5 gives 120, and i = 6 gives 0, so
        // the seventh pin lies exactly on the first.
        const int d = 24 * (i % 6);
        // QRectF gives the exact centre where QRect rounds. A 100 wide window with its left edge
        // at 250 has its centre at 300 in QRectF, but QRect::center() gives 299.
        EXPECT_EQ(QRectF(pins[i]->window()->geometry()).center(), QPointF(300 + d, 250 + d))
            << i;
        EXPECT_TRUE(pins[i]->window()->isVisible());
    }
    // QPointer turns null when the controller object is deleted, which is how the test sees the
    // deletion itself and not just the removal from the list.
    QPointer<PinWindowController> closed(pins[2]);
    pins[2]->closePin();
    EXPECT_EQ(app->pins().size(), 6);
    // closePin() takes the pin off the list at once but leaves the object alive until the deferred
    // delete runs below, so the pointer can still be looked up here.
    EXPECT_FALSE(app->pins().contains(closed.data()));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull());
    // Six open: the next starts again at the pointer.
    services().pin(capture(100, 60), std::nullopt);
    // The offset follows the number of pins open, not the number ever made: 6 % 6 is 0, while a
    // running count of seven would have given 24.
    EXPECT_EQ(QRectF(app->pins().last()->window()->geometry()).center(), QPointF(300, 250));
}

TEST_F(AppControllerPanelsTest, PinCopyPutsTheImageOnTheClipboardWithoutAConfirmation) {
    services().pin(capture(40, 30, Qt::red), std::nullopt);
    // The spy has to exist before the copy, or a change signalled straight away would be missed
    // and the wait below would time out.
    QSignalSpy clipboardChanged(QApplication::clipboard(), &QClipboard::dataChanged);
    app->pins().front()->copyImage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !clipboardChanged.isEmpty(); }, 10000));
    EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("image/png")));
    EXPECT_TRUE(confirmations.isEmpty());
}

TEST_F(AppControllerPanelsTest, EditingAPinWhoseEntryIsGoneKeepsTheImageAndClosesThePin) {
    const QUuid id = app->history().add(capture(40, 30), QDateTime::currentDateTimeUtc());
    app->history().flush();
    // The history drops its in-memory bitmap through an event posted to itself once the file is
    // written. Until that is delivered, the image could still come from memory and deleting the
    // file would prove nothing.
    QCoreApplication::sendPostedEvents(&app->history());
    // Only the image goes; the entry stays listed until something tries to open it. The assertion
    // also shows that the flush really wrote the file.
    ASSERT_TRUE(QFile::remove(app->history().entryFolder(id) + QStringLiteral("/image.png")));
    QImage image(40, 30, QImage::Format_RGB32);
    // Green, unlike the entry's dark magenta, so the pixel checks at the end can only pass with
    // the pin's own image.
    image.fill(Qt::green);
    services().pin({image, 1}, id);
    PinWindowController* pin = app->pins().front();
    QPointer<PinWindowController> watched(pin);
    QSignalSpy opened(app.get(), &AppController::entryOpened);
    pin->edit();
    EXPECT_TRUE(app->pins().isEmpty());
    EXPECT_FALSE(app->history().entry(id)); // its image is gone for good
    EXPECT_EQ(beeps, 0);
    // The editor has the pin's own image as a new document, in an entry of
    // its own that keeps its edits.
    EditorWindowController* editor = app->editorWindow();
    ASSERT_TRUE(editor->hasDocument());
    ASSERT_TRUE(editor->historyID());
    EXPECT_NE(*editor->historyID(), id);
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.at(0).at(0).value<QUuid>(), *editor->historyID());
    EXPECT_EQ(editor->state()->document().image.pixel(5, 5), image.pixel(5, 5));
    // The history must hold the image as well as the editor, otherwise the new entry could not be
    // opened again later.
    ASSERT_TRUE(app->history().image(*editor->historyID()));
    EXPECT_EQ(app->history().image(*editor->historyID())->pixel(5, 5), image.pixel(5, 5));
}

TEST_F(AppControllerPanelsTest, EditingAPinOfALiveEntryOpensTheEntryWithItsAnnotations) {
    const QUuid id = app->history().add(capture(40, 30), QDateTime::currentDateTimeUtc());
    Annotation mark;
    mark.kind = AnnotationKind::rectangle;
    mark.color = RGBAColor{1, 0, 0, 1};
    mark.lineWidth = 2;
    mark.points = {QPointF(2, 2), QPointF(20, 20)};
    // The annotation is stored on the entry alone. The pin is given just an image and the id, so
    // an annotation in the editor must have come from the history.
    app->history().updateAnnotations({mark}, std::nullopt, id);
    services().pin(capture(40, 30, Qt::yellow), id);
    QSignalSpy opened(app.get(), &AppController::entryOpened);
    app->pins().front()->edit();
    EXPECT_TRUE(app->pins().isEmpty());
    ASSERT_EQ(opened.count(), 1);
    EditorWindowController* editor = app->editorWindow();
    EXPECT_EQ(editor->historyID(), id);
    EXPECT_EQ(editor->state()->document().annotations.size(), 1u);
}

// An entry pruned by "Keep last" while its thumbnail is up: the edit gets a
// fresh entry, pruned like a new capture's, sparing the one the editor shows.
TEST_F(AppControllerPanelsTest, EditingAThumbnailWhoseEntryIsGoneOpensItsImageInAFreshEntry) {
    // Changes a copy of the current settings, so everything but the limit keeps its value.
    AppSettings s = app->settings().settings();
    s.historyLimit = 2;
    app->settings().setSettings(s);
    const QUuid id = app->history().add(capture(40, 30), QDateTime::currentDateTimeUtc());
    // Shown while its entry still exists. With a limit of 2, the second of the next two adds
    // pushes this entry out and leaves the thumbnail with an id the history no longer knows.
    services().showThumbnail(capture(40, 30, Qt::cyan), id);
    const QUuid shown = app->history().add(capture(50, 30), QDateTime::currentDateTimeUtc());
    const QUuid other = app->history().add(capture(60, 30), QDateTime::currentDateTimeUtc());
    ASSERT_FALSE(app->history().entry(id)) << "pruned";
    app->openHistoryEntry(shown);
    // The list is now newest, other, shown. The last is past the limit but stays, because the
    // editor has it open.
    const QUuid newest = app->history().add(capture(70, 30), QDateTime::currentDateTimeUtc());
    ThumbnailItem* item = app->thumbnails().items().front();
    // Adding the fresh entry gives fresh, newest, other, shown. The first two fill the limit,
    // other is dropped and shown is spared, so three entries remain although the limit is 2.
    item->onAction(ThumbnailAction::edit);
    EditorWindowController* editor = app->editorWindow();
    ASSERT_TRUE(editor->hasDocument());
    ASSERT_TRUE(editor->historyID());
    const QUuid fresh = *editor->historyID();
    EXPECT_EQ(editor->state()->document().image.pixel(1, 1), QColor(Qt::cyan).rgb());
    EXPECT_TRUE(app->thumbnails().items().empty());
    // Newest first; the entry open when it was added was spared, the other
    // beyond the limit went.
    std::vector<QUuid> listed;
    for (const HistoryEntry& e : app->history().entries())
        listed.push_back(e.id);
    EXPECT_EQ(listed, (std::vector<QUuid>{fresh, newest, shown}));
    EXPECT_FALSE(app->history().entry(other));

    // Its edits reach the new entry.
    editor->state()->mutateAnnotations([](std::vector<Annotation>& list) {
        Annotation mark;
        mark.kind = AnnotationKind::rectangle;
        mark.points = {QPointF(2, 2), QPointF(20, 20)};
        list.push_back(mark);
    });
    // Closing the window has to hand the edits to the history before close() returns, since the
    // count is read right after without waiting.
    editor->window()->close();
    ASSERT_TRUE(app->history().entry(fresh));
    EXPECT_EQ(app->history().entry(fresh)->annotations.size(), 1u);
}

// The entry the editor shows deleted in History: the editor lets go of it
// for its neighbour, and closes when none is left; nothing else goes.
TEST_F(AppControllerPanelsTest, DeletingTheEntryTheEditorShowsMovesTheEditorOn) {
    const QUuid oldest = app->history().add(capture(40, 30, Qt::red), QDateTime::currentDateTimeUtc());
    const QUuid middle = app->history().add(capture(40, 30, Qt::green), QDateTime::currentDateTimeUtc());
    const QUuid newest = app->history().add(capture(40, 30, Qt::blue), QDateTime::currentDateTimeUtc());
    EditorWindowController* editor = app->editorWindow();
    // Waits because the editor may move on only after events have run. historyID() is optional, so
    // an editor without an entry never matches.
    const auto shows = [&](const QUuid& id) {
        return QTest::qWaitFor([&] { return editor->hasDocument() && editor->historyID() == id; }, 5000);
    };
    app->openHistoryEntry(middle);
    ASSERT_TRUE(shows(middle));
    app->history().remove(middle);
    // The older neighbour.
    ASSERT_TRUE(shows(oldest));
    // The pixel shows that the document itself was replaced and not only the id beside it.
    EXPECT_EQ(editor->state()->document().image.pixel(1, 1), QColor(Qt::red).rgb());
    EXPECT_TRUE(app->history().entry(newest));
    // The oldest has no older one: the newer.
    app->history().remove(oldest);
    ASSERT_TRUE(shows(newest));
    EXPECT_EQ(app->history().entries().size(), 1u);
    // None left: the editor closes, the delete stands.
    app->history().remove(newest);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !editor->hasDocument(); }, 5000));
    EXPECT_FALSE(editor->window()->isVisible());
    EXPECT_TRUE(app->history().entries().empty());
}

TEST_F(AppControllerPanelsTest, OpeningAnEntryWhoseImageCannotBeReadKeepsIt) {
    const QUuid id = app->history().add(capture(40, 30), QDateTime::currentDateTimeUtc());
    // The write must be finished before the file is damaged, or a late write would put the good
    // image back.
    app->history().flush();
    QCoreApplication::sendPostedEvents(&app->history());
    const QString file = app->history().entryFolder(id) + QStringLiteral("/image.png");
    {
        // The block ends the QFile's life, which flushes and closes it before the entry is opened.
        QFile damaged(file);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write("not a picture");
    }
    app->openHistoryEntry(id);
    EXPECT_EQ(beeps, 1);
    // A file that exists but does not decode costs a beep and nothing more. Only when the file is
    // missing, as below, is the entry removed.
    EXPECT_TRUE(app->history().entry(id));
    QFile::remove(file);
    app->openHistoryEntry(id);
    EXPECT_EQ(beeps, 2);
    EXPECT_FALSE(app->history().entry(id));
}

TEST_F(AppControllerPanelsTest, ThumbnailActionsConfirmWhatHappened) {
    ASSERT_TRUE(services().showThumbnail);
    // Puts up a new thumbnail and clicks the button whose tooltip equals help. If no tooltip
    // matches, nothing is clicked, and the expectations after the call are what fail.
    const auto press = [&](const QString& help) {
        services().showThumbnail(capture(120, 80), std::nullopt);
        ThumbnailItem* item = app->thumbnails().items().back();
        item->setHovered(true);
        for (ThumbnailButton* b : item->view()->findChildren<ThumbnailButton*>()) {
            if (b->toolTip() == help)
                b->click();
        }
    };
    QSignalSpy clipboardChanged(QApplication::clipboard(), &QClipboard::dataChanged);
    press(QStringLiteral("Copy"));
    // Checked before any waiting: the confirmation comes with the click, while the clipboard may
    // change only later.
    EXPECT_EQ(confirmations, QStringList{QStringLiteral("Copied to Clipboard")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !clipboardChanged.isEmpty(); }, 10000));
    EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("image/png")));

    AppSettings settings = app->settings().settings();
    // Keeps the saved file inside the temporary directory. The test does not create the folder, so
    // saving has to.
    settings.saveFolderPath = dir.filePath(QStringLiteral("Saved"));
    app->settings().setSettings(settings);
    press(QStringLiteral("Save"));
    ASSERT_EQ(confirmations.size(), 2);
    EXPECT_TRUE(confirmations[1].startsWith(QStringLiteral("Saved|"))) << confirmations[1].toStdString();
    // section() from field 1 takes everything after the first bar, so "Saved|a.png" yields
    // "a.png", which is looked up in the chosen folder.
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("Saved/")) + confirmations[1].section(u'|', 1)));

    press(QStringLiteral("Pin"));
    EXPECT_EQ(app->pins().size(), 1);
}

TEST_F(AppControllerPanelsTest, TheHistoryWindowIsMadeOnceAndReused) {
    app->perform(AppCommand::showHistory);
    HistoryWindowController* first = app->historyWindow();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->window()->isVisible());
    // Closing must only hide the window. The pointer is compared and used again below, so the
    // controller object has to survive the close.
    first->window()->close();
    app->perform(AppCommand::showHistory);
    EXPECT_EQ(app->historyWindow(), first);
    EXPECT_TRUE(first->window()->isVisible());
}

TEST_F(AppControllerPanelsTest, ConfirmationStyleNoneShowsNothingButIsStillReported) {
    AppSettings settings = app->settings().settings();
    settings.confirmationStyle = ConfirmationStyle::none;
    app->settings().setSettings(settings);
    ASSERT_TRUE(services().confirm);
    // Called without a detail, so the recorded string has no bar.
    services().confirm(QStringLiteral("Saved"));
    EXPECT_EQ(confirmations, QStringList{QStringLiteral("Saved")});
}

} // namespace

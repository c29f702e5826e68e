/*
 * Runs a whole AppController against fake shortcuts, permissions and a fake desktop, and checks
 * how commands, the history, the tray menu and quitting act on each other. The fixture builds and
 * starts the controller before each test, and the fakes stay within reach so that a test can
 * change a permission or press a hotkey halfway through. Commands enter through perform(), the
 * main menu or a hotkey, and their effect is read from signals, beep counts and the history. Image
 * decoding, clipboard copies, history writes and previews may finish later, so tests wait for them
 * or flush before they look, above all before checking that something did not happen.
 */
#include "App/AppController.h"

#include "App/HistoryMenuItemView.h"
#include "App/MainMenu.h"
#include "App/PermissionModel.h"
#include "App/StatusItemController.h"
#include "Capture/CaptureCoordinator.h"
#include "History/HistoryStore.h"
#include "Output/SaveService.h"
#include "Platform/FakeGlobalShortcuts.h"
#include "Platform/KeyValueStore.h"
#include "Settings/SettingsStore.h"
#include "Support/RelativeDate.h"
#include "Workflow/ActionExecutor.h"
#include "support/FakeDesktop.h"
#include "support/QtPrinting.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QWidgetAction>

#include <gtest/gtest.h>

namespace {

// The size is what most tests look at, as it tells entries apart in the history and in the menu
// rows.
CapturedImage capture(QSize size, QRgb color = qRgb(10, 120, 200)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return {image, 1};
}

// The controller is given the addresses of defaults, platform, desktop and activated. It is
// declared last and therefore destroyed first, while they are all still alive; a new member that
// it points to belongs above it.
class AppControllerTest : public ::testing::Test {
protected:
    AppControllerTest() {
        // The clipboard is shared by the whole process. An image left by an earlier test would
        // make the clipboard command enabled from the start.
        QApplication::clipboard()->clear();
        AppController::Environment env;
        env.defaults = &defaults;
        env.permissions = &platform;
        env.historyDirectory = dir.filePath("History");
        // The controller owns the shortcuts and the fixture keeps a plain pointer to press keys
        // with. It is null until the controller calls this, and must not be used once the
        // controller has let go of its shortcuts.
        env.makeShortcuts = [this](KeyValueStore& store) {
            auto shortcuts = std::make_unique<FakeGlobalShortcuts>(store);
            fakeShortcuts = shortcuts.get();
            return shortcuts;
        };
        env.fileManager = nullptr;
        env.captureParts.service =
            std::make_unique<CaptureService>(std::make_unique<fake::ScreenCaptureFake>(&desktop));
        env.captureParts.focus = std::make_unique<fake::Focus>(&activated);
        // Counted apart from the controller's own beeps, so a beep from the capture side cannot
        // upset a test that expects an exact number.
        env.captureParts.beep = [this] { ++captureBeeps; };
        env.beep = [this] { ++beeps; };
        controller = std::make_unique<AppController>(std::move(env));
        controller->start();
    }

    // Returns as soon as the entry is listed. Its files may still be waiting to be written, so a
    // test that touches them calls flush() first.
    QUuid add(QSize size = QSize(40, 30)) {
        return controller->history().add(capture(size), QDateTime::currentDateTime());
    }

    QTemporaryDir dir;
    MemoryKeyValueStore defaults;
    fake::Permissions platform;
    fake::Desktop desktop;
    std::vector<quint32> activated;
    FakeGlobalShortcuts* fakeShortcuts = nullptr;
    int beeps = 0;
    int captureBeeps = 0;
    std::unique_ptr<AppController> controller;
};

} // namespace

TEST_F(AppControllerTest, EveryNamedCommandHasItsHotkeyAndTheOthersNone) {
    ASSERT_TRUE(fakeShortcuts);
    QStringList expected;
    for (AppCommand command : AppCommands::withHotkeys())
        expected << AppCommands::toString(command);
    // Lists compare in order, so the hotkeys must be declared in the same order as withHotkeys()
    // and without extras.
    EXPECT_EQ(fakeShortcuts->names(), expected);
    for (const char* name : {"previousImage", "nextImage", "settings"})
        EXPECT_FALSE(fakeShortcuts->isDeclared(name)) << name;
    // The three defaults are grabbed; a press reaches the dispatcher.
    EXPECT_EQ(fakeShortcuts->grabbed.size(), 3);
    fakeShortcuts->press(HotkeyNames::captureAreaDefault);
    // A busy capture shows that the press went all the way from the shortcut to the capture code.
    EXPECT_TRUE(controller->capture().isBusy());
}

TEST_F(AppControllerTest, CapturesNeedScreenRecordingAndScrollingAlsoAccessibility) {
    // The fake is changed after the controller has started, so the refusals below depend on the
    // permission being looked up again.
    platform.screen = false;
    for (AppCommand command : {AppCommand::captureScreen, AppCommand::captureArea, AppCommand::captureScrolling,
                               AppCommand::recognizeText, AppCommand::repeatArea, AppCommand::captureActiveWindow,
                               AppCommand::captureAnyWindow, AppCommand::captureDelayed}) {
        controller->perform(command);
        // Checked after each command, since one that slipped through would leave the capture busy
        // and blur the result of the next.
        EXPECT_FALSE(controller->capture().isBusy()) << AppCommands::toString(command).toStdString();
    }
    EXPECT_FALSE(controller->screenRecordingPermission().isGranted());

    platform.screen = true;
    // Screen recording alone is not enough for scrolling: with input still refused, nothing may
    // start.
    platform.input = false;
    controller->perform(AppCommand::captureScrollingUp);
    EXPECT_FALSE(controller->capture().isBusy());
    EXPECT_FALSE(controller->accessibilityPermission().isGranted());
    // With both granted, the very next command works, without restarting the controller.
    platform.input = true;
    controller->perform(AppCommand::captureScrolling);
    EXPECT_TRUE(controller->capture().isBusy());
}

TEST_F(AppControllerTest, PreviousAndNextImageFollowTheHistory) {
    EXPECT_FALSE(controller->isEnabled(AppCommand::previousImage));
    EXPECT_FALSE(controller->isEnabled(AppCommand::nextImage));
    // Performing a command while it is disabled is allowed and answers with a beep.
    controller->perform(AppCommand::previousImage);
    EXPECT_EQ(beeps, 1);

    const QUuid older = add();
    const QUuid newest = add();
    EXPECT_TRUE(controller->isEnabled(AppCommand::previousImage));
    // Without an editor showing an entry there is no next image.
    EXPECT_FALSE(controller->isEnabled(AppCommand::nextImage));
    QSignalSpy opened(controller.get(), &AppController::entryOpened);
    // With no entry open, the step back starts at the newest entry and does not skip it.
    controller->perform(AppCommand::previousImage);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0][0].toUuid(), newest);
    // The editor shows the newest: nothing is newer.
    EXPECT_FALSE(controller->isEnabled(AppCommand::nextImage));
    controller->perform(AppCommand::previousImage);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[1][0].toUuid(), older);
    EXPECT_TRUE(controller->isEnabled(AppCommand::nextImage));
    controller->perform(AppCommand::nextImage);
    ASSERT_EQ(opened.size(), 3);
    EXPECT_EQ(opened[2][0].toUuid(), newest);
    // Still the one beep from the empty history; none of the three steps added another.
    EXPECT_EQ(beeps, 1);
    // Every other command is always enabled.
    for (AppCommand command : {AppCommand::showApp, AppCommand::captureArea, AppCommand::openFile,
                               AppCommand::showHistory, AppCommand::settings})
        EXPECT_TRUE(controller->isEnabled(command));
}

TEST_F(AppControllerTest, AnEntryWhoseFilesAreGoneIsRemovedWithABeep) {
    const QUuid id = add();
    controller->history().flush();
    // The history lets go of the written bitmap on its own thread's next turn.
    QCoreApplication::sendPostedEvents();
    // The whole folder goes here, not just the image. The bitmap must have left memory by now, or
    // the entry could still be opened from it.
    ASSERT_TRUE(QDir(controller->history().entryFolder(id)).removeRecursively());
    QSignalSpy opened(controller.get(), &AppController::entryOpened);
    controller->openHistoryEntry(id);
    // The entry is dropped without being announced, so listeners never get an id that cannot be
    // shown.
    EXPECT_EQ(opened.size(), 0);
    EXPECT_EQ(beeps, 1);
    EXPECT_FALSE(controller->history().entry(id));
    // An id the history does not know does nothing at all.
    controller->openHistoryEntry(QUuid::createUuid());
    EXPECT_EQ(beeps, 1);
}

TEST_F(AppControllerTest, ShowAppOpensTheNewestCapture) {
    QSignalSpy opened(controller.get(), &AppController::entryOpened);
    controller->perform(AppCommand::showApp);
    // With an empty history the command still runs but has no entry to open.
    EXPECT_EQ(opened.size(), 0);
    add();
    const QUuid newest = add();
    controller->perform(AppCommand::showApp);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0][0].toUuid(), newest);
}

TEST_F(AppControllerTest, OpenFromClipboardAddsToTheHistoryWithoutAWorkflow) {
    QSignalSpy confirmations(controller.get(), &AppController::confirmationPosted);
    EXPECT_FALSE(controller->isEnabled(AppCommand::openClipboard));
    controller->perform(AppCommand::openClipboard);
    ASSERT_EQ(confirmations.size(), 1);
    EXPECT_EQ(confirmations[0][0].toString(), QString("Couldn\u2019t Find an Image on the Clipboard"));
    EXPECT_TRUE(controller->history().entries().empty());

    auto* mime = new QMimeData;
    mime->setImageData(capture(QSize(33, 22)).image);
    // The clipboard takes ownership of the mime data, so the test must not delete it.
    QApplication::clipboard()->setMimeData(mime);
    EXPECT_TRUE(controller->isEnabled(AppCommand::openClipboard));
    QSignalSpy opened(controller.get(), &AppController::entryOpened);
    controller->perform(AppCommand::openClipboard);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() == 1; }, 10000));
    ASSERT_EQ(controller->history().entries().size(), 1u);
    EXPECT_EQ(opened[0][0].toUuid(), controller->history().entries().front().id);
    EXPECT_EQ(controller->history().pixelSize(opened[0][0].toUuid()), QSizeF(33, 22));
    // No workflow: nothing was copied over the clipboard (a copy reaches it
    // once encoded), no confirmation.
    QThreadPool::globalInstance()->waitForDone();
    // Draining the pool is not enough, because a finished job may hand back its result as a posted
    // event. Only after both can a missing PNG mean that no copy was made.
    QCoreApplication::sendPostedEvents();
    // setImageData() stores the picture under Qt's own image type, so image/png would be listed
    // only if a copy had replaced the contents.
    EXPECT_FALSE(QApplication::clipboard()->mimeData()->hasFormat("image/png"));
    EXPECT_EQ(confirmations.size(), 1);
}

// The history keeps nothing larger than a capture: a larger image from the
// clipboard or a file is refused with a beep before anything is added.
TEST_F(AppControllerTest, ImagesTooLargeForTheHistoryAreRefusedWithABeep) {
    QSignalSpy confirmations(controller.get(), &AppController::confirmationPosted);
    QSignalSpy opened(controller.get(), &AppController::entryOpened);
    auto* mime = new QMimeData;
    // Only the height is extreme: 2 by 60001 pixels at 4 bytes each is 480,008 bytes, so a check
    // on memory size alone would let it through.
    mime->setImageData(QImage(2, 60001, QImage::Format_RGB32));
    QApplication::clipboard()->setMimeData(mime);
    controller->perform(AppCommand::openClipboard);
    EXPECT_TRUE(QTest::qWaitFor([&] { return beeps == 1; }, 10000));
    EXPECT_EQ(confirmations.size(), 0);

    // One bit a pixel keeps this cheap: 150 bytes a row over 70000 rows is 10.5 million bytes,
    // where 32 bits would need 336 million.
    QImage tall(1200, 70000, QImage::Format_Mono);
    tall.fill(0);
    const QString path = dir.filePath("tall.png");
    ASSERT_TRUE(tall.save(path));
    controller->perform(AppCommand::openFile);
    QWidget* panel = controller->openPanel();
    ASSERT_TRUE(panel);
    // Emits the dialog's own signal, as choosing the file would, without having to drive its
    // widgets.
    QMetaObject::invokeMethod(panel, "fileSelected", Q_ARG(QString, path));
    EXPECT_TRUE(QTest::qWaitFor([&] { return beeps == 2; }, 10000));
    panel->close();

    EXPECT_EQ(opened.size(), 0);
    EXPECT_TRUE(controller->history().entries().empty());
    // Lets any queued write reach the disk, so an empty directory shows that nothing was even
    // begun.
    controller->history().flush();
    EXPECT_TRUE(QDir(controller->history().directory()).isEmpty());
}

TEST_F(AppControllerTest, RecentHistoryRowsAreTheTenNewestWithTheirDetails) {
    EXPECT_TRUE(controller->recentHistoryItems().isEmpty());
    QList<QUuid> ids;
    // Prepending puts the newest at ids[0]. The widths run from 40 to 51, so ids[0] is 51 by 30
    // and ids[1] is 50 by 30, and the two oldest of the twelve fall outside the ten rows.
    for (int i = 0; i < 12; ++i)
        ids.prepend(add(QSize(40 + i, 30)));
    // Two annotations and a crop on the newest.
    Annotation a;
    a.kind = AnnotationKind::rectangle;
    a.points = {QPointF(1, 1), QPointF(5, 5)};
    Annotation b = a;
    // The copy also took over the id of a, and two annotations in one entry need different ones.
    b.id = QUuid::createUuid();
    controller->history().updateAnnotations({a, b}, QRectF(2, 3, 20, 10), ids[0]);

    const QList<HistoryMenuRow> rows = controller->recentHistoryItems();
    ASSERT_EQ(rows.size(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(rows[i].id, ids[i]);
    const HistoryEntry newest = *controller->history().entry(ids[0]);
    EXPECT_EQ(rows[0].title, RelativeDate::format(newest.date));
    const QString time = QLocale().toString(newest.date.toLocalTime().time(), QLocale::ShortFormat);
    // The size shown is that of the crop, 20 by 10, not the 51 by 30 of the image. The last part
    // counts the annotations.
    EXPECT_EQ(rows[0].detail, time + QString("  \u00b7  20 \u00d7 10  \u00b7  \u270e 2"));
    // Without a crop the row gives the full size, and without annotations the last part is left
    // out altogether, not shown as 0.
    EXPECT_EQ(rows[1].detail, QLocale().toString(controller->history().entry(ids[1])->date.toLocalTime().time(),
                                                 QLocale::ShortFormat) +
                                  QString("  \u00b7  50 \u00d7 30"));
    // Previews are drawn off the GUI thread: rows come without one at first,
    // the open menu's rows get theirs once drawn, and later rows have them.
    EXPECT_FALSE(rows[0].image);
    StatusItemController* tray = controller->statusItem();
    ASSERT_TRUE(tray);
    // Fills the menu as opening it would, which also sets off the drawing of the previews.
    tray->menuNeedsUpdate();
    // Looks the row up afresh on each call, so the wait below does not hold on to a widget that an
    // update of the menu might replace. Gives null when no row carries the id.
    const auto rowView = [&](const QUuid& id) -> HistoryMenuItemView* {
        for (QMenu* submenu : tray->menu()->findChildren<QMenu*>())
            for (QAction* action : submenu->actions())
                if (auto* row = qobject_cast<QWidgetAction*>(action); row && action->data().toUuid() == id)
                    return qobject_cast<HistoryMenuItemView*>(row->defaultWidget());
        return nullptr;
    };
    ASSERT_TRUE(rowView(ids[0]));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !rowView(ids[0])->imageView()->pixmap().isNull(); }, 20000));
    const QList<HistoryMenuRow> later = controller->recentHistoryItems();
    ASSERT_TRUE(later[0].image);
    // The limit applies to the longer side, whichever that is.
    EXPECT_LE(std::max(later[0].image->width(), later[0].image->height()), AppController::menuPreviewPixels);
}

// A moment after a capture is delivered, with nothing else going on, the
// buffers kept for the next one go back to the system; not at once.
TEST_F(AppControllerTest, IdleBuffersAreReleasedAMomentAfterACapture) {
    // Sends the signal without a real capture. The id belongs to no entry, so the release cannot
    // depend on finding one.
    emit controller->capture().delivered(QUuid::createUuid(), WorkflowTrigger::afterScreenCapture);
    QCoreApplication::processEvents();
    // One round of events has passed; a release by now would mean that the delay was skipped.
    EXPECT_EQ(desktop.idleBufferReleases, 0);
    // The extra 20 seconds are only slack for a slow machine. The wait ends as soon as the count
    // reaches 1.
    EXPECT_TRUE(QTest::qWaitFor([&] { return desktop.idleBufferReleases == 1; },
                                AppController::returnMemoryAfterMs + 20000));
}

TEST_F(AppControllerTest, FinishedImageHasTheCropAndNothingForUnknownEntries) {
    const QUuid id = add(QSize(60, 50));
    // The crop lies well inside the 60 by 50 image, its far corner at (35, 25), so the result has
    // exactly its size, 25 by 15.
    controller->history().updateAnnotations({}, QRectF(10, 10, 25, 15), id);
    const std::optional<CapturedImage> image = controller->finishedImage(id);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->image.size(), QSize(25, 15));
    EXPECT_FALSE(controller->finishedImage(QUuid::createUuid()));
}

TEST_F(AppControllerTest, TrayIconVisibilityFollowsTheSetting) {
    StatusItemController* item = controller->statusItem();
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isVisible());
    AppSettings s = controller->settings().settings();
    s.hideMenuBarIcon = true;
    controller->settings().setSettings(s);
    // Read right after setSettings(), with no events in between, so the change has to take effect
    // within the call.
    EXPECT_FALSE(item->isVisible());
    s.hideMenuBarIcon = false;
    controller->settings().setSettings(s);
    EXPECT_TRUE(item->isVisible());
}

TEST_F(AppControllerTest, MainMenuItemsReachTheDispatcher) {
    MainMenu* menu = controller->mainMenu();
    ASSERT_TRUE(menu);
    add();
    add();
    QSignalSpy opened(controller.get(), &AppController::entryOpened);
    // With two entries, the first step opens the newest and the second the older one, which leaves
    // a newer image for the next step to go to.
    menu->previousImage->trigger();
    menu->previousImage->trigger();
    EXPECT_EQ(opened.size(), 2);
    menu->nextImage->trigger();
    EXPECT_EQ(opened.size(), 3);
}

TEST_F(AppControllerTest, QuittingReleasesTheHotkeysFinishesTheHistoryWritesAndKeepsDroppedFiles) {
    // Deliberately not flushed: its files may still be waiting to be written when quitting begins.
    const QUuid id = add(QSize(300, 200));
    const QString dragFolder = SaveService::temporaryFolder();
    ASSERT_FALSE(dragFolder.isEmpty());
    ASSERT_TRUE(QDir().mkpath(dragFolder + "/drag"));
    // Stands for a file dragged out to another application. Opening it for writing is enough to
    // create it, empty.
    QFile dragged(dragFolder + "/drag/Screenshot.png");
    ASSERT_TRUE(dragged.open(QIODevice::WriteOnly));
    dragged.close();
    controller->prepareToQuit();
    // Another application may read a dropped file after we are gone.
    EXPECT_TRUE(QFileInfo::exists(dragged.fileName()));
    // The fixture's plain pointer to the fake shortcuts is not to be used from here on.
    EXPECT_EQ(controller->shortcuts(), nullptr);
    // The history still answers after prepareToQuit(). Both the image and its description must
    // already be on disk, because nothing after this point waits for them.
    const QString folder = controller->history().entryFolder(id);
    EXPECT_TRUE(QFile::exists(folder + "/image.png"));
    EXPECT_TRUE(QFile::exists(folder + "/entry.json"));
}

TEST_F(AppControllerTest, OpenFileShowsOnePanelThatBlocksNothing) {
    controller->perform(AppCommand::openFile);
    QWidget* panel = controller->openPanel();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    // Not modal: a hotkey meanwhile still gets a selector that takes input.
    EXPECT_FALSE(panel->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // A second command brings the same panel forward.
    controller->perform(AppCommand::openFile);
    EXPECT_EQ(controller->openPanel(), panel);
    EXPECT_EQ(QApplication::topLevelWidgets().count(panel), 1);

    // Choosing a file adds it to the history without a workflow; a file that
    // is not an image beeps.
    QImage image(21, 13, QImage::Format_RGB32);
    image.fill(Qt::green);
    const QString good = dir.filePath("picture.png");
    ASSERT_TRUE(image.save(good));
    QSignalSpy opened(controller.get(), &AppController::entryOpened);
    QMetaObject::invokeMethod(panel, "fileSelected", Q_ARG(QString, good));
    // Decoded on a worker: the answer may come later.
    ASSERT_TRUE(opened.size() == 1 || opened.wait(10000));
    // The wait returns at the first signal, so the exact count is checked separately.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(controller->history().pixelSize(opened[0][0].toUuid()), QSizeF(21, 13));
    // The name ends in .png but the contents are text, so the refusal has to come from decoding
    // and not from the extension.
    const QString bad = dir.filePath("notes.png");
    QFile text(bad);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();
    QMetaObject::invokeMethod(panel, "fileSelected", Q_ARG(QString, bad));
    EXPECT_TRUE(QTest::qWaitFor([&] { return beeps == 1; }, 10000));
    // Only the good picture was added; the failed one left no entry behind.
    EXPECT_EQ(controller->history().entries().size(), 1u);
    panel->close();
}

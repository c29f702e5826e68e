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

CapturedImage capture(int w, int h, QColor color = Qt::darkMagenta) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return {image, 1};
}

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
        QObject::connect(app.get(), &AppController::confirmationPosted, app.get(),
                         [this](const QString& title, const std::optional<QString>& detail) {
                             confirmations << title + (detail ? u'|' + *detail : QString());
                         });
        app->start();
    }
    void TearDown() override {
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const WorkflowServices& services() { return app->executor().services(); }
};

TEST_F(AppControllerPanelsTest, PinsCascadeFromThePointerAndLeaveTheListWhenClosed) {
    QCursor::setPos(300, 250);
    ASSERT_TRUE(services().pin);
    for (int i = 0; i < 7; ++i)
        services().pin(capture(100, 60), std::nullopt);
    const QList<PinWindowController*> pins = app->pins();
    ASSERT_EQ(pins.size(), 7);
    for (int i = 0; i < 7; ++i) {
        const int d = 24 * (i % 6);
        EXPECT_EQ(QRectF(pins[i]->window()->geometry()).center(), QPointF(300 + d, 250 + d))
            << i;
        EXPECT_TRUE(pins[i]->window()->isVisible());
    }
    QPointer<PinWindowController> closed(pins[2]);
    pins[2]->closePin();
    EXPECT_EQ(app->pins().size(), 6);
    EXPECT_FALSE(app->pins().contains(closed.data()));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull());
    // Six open: the next starts again at the pointer.
    services().pin(capture(100, 60), std::nullopt);
    EXPECT_EQ(QRectF(app->pins().last()->window()->geometry()).center(), QPointF(300, 250));
}

TEST_F(AppControllerPanelsTest, PinCopyPutsTheImageOnTheClipboardWithoutAConfirmation) {
    services().pin(capture(40, 30, Qt::red), std::nullopt);
    app->pins().front()->copyImage();
    EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("image/png")));
    EXPECT_TRUE(confirmations.isEmpty());
}

TEST_F(AppControllerPanelsTest, EditingAPinWhoseEntryIsGoneKeepsTheImageAndClosesThePin) {
    const QUuid id = app->history().add(capture(40, 30), QDateTime::currentDateTimeUtc());
    app->history().flush();
    QCoreApplication::sendPostedEvents(&app->history());
    ASSERT_TRUE(QFile::remove(app->history().entryFolder(id) + QStringLiteral("/image.png")));
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::green);
    services().pin({image, 1}, id);
    PinWindowController* pin = app->pins().front();
    QPointer<PinWindowController> watched(pin);
    QSignalSpy opened(app.get(), &AppController::entryOpened);
    pin->edit();
    EXPECT_TRUE(app->pins().isEmpty());
    EXPECT_FALSE(app->history().entry(id)); // its image is gone for good
    EXPECT_EQ(opened.count(), 0);           // not opened as that entry
    EXPECT_EQ(beeps, 0);
    // The editor has the pin's own image as a new document.
    EditorWindowController* editor = app->editorWindow();
    ASSERT_TRUE(editor->hasDocument());
    EXPECT_FALSE(editor->historyID());
    EXPECT_EQ(editor->state()->document().image.pixel(5, 5), image.pixel(5, 5));
}

TEST_F(AppControllerPanelsTest, EditingAPinOfALiveEntryOpensTheEntryWithItsAnnotations) {
    const QUuid id = app->history().add(capture(40, 30), QDateTime::currentDateTimeUtc());
    Annotation mark;
    mark.kind = AnnotationKind::rectangle;
    mark.color = RGBAColor{1, 0, 0, 1};
    mark.lineWidth = 2;
    mark.points = {QPointF(2, 2), QPointF(20, 20)};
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

TEST_F(AppControllerPanelsTest, EditingAThumbnailWhoseEntryIsGoneOpensItsImageWithoutTheId) {
    const QUuid id = app->history().add(capture(40, 30), QDateTime::currentDateTimeUtc());
    services().showThumbnail(capture(40, 30, Qt::cyan), id);
    app->history().remove(id);
    ThumbnailItem* item = app->thumbnails().items().front();
    item->onAction(ThumbnailAction::edit);
    EditorWindowController* editor = app->editorWindow();
    ASSERT_TRUE(editor->hasDocument());
    EXPECT_FALSE(editor->historyID());
    EXPECT_EQ(editor->state()->document().image.pixel(1, 1), QColor(Qt::cyan).rgb());
    EXPECT_TRUE(app->thumbnails().items().empty());
}

TEST_F(AppControllerPanelsTest, OpeningAnEntryWhoseImageCannotBeReadKeepsIt) {
    const QUuid id = app->history().add(capture(40, 30), QDateTime::currentDateTimeUtc());
    app->history().flush();
    QCoreApplication::sendPostedEvents(&app->history());
    const QString file = app->history().entryFolder(id) + QStringLiteral("/image.png");
    {
        QFile damaged(file);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write("not a picture");
    }
    app->openHistoryEntry(id);
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(app->history().entry(id));
    QFile::remove(file);
    app->openHistoryEntry(id);
    EXPECT_EQ(beeps, 2);
    EXPECT_FALSE(app->history().entry(id));
}

TEST_F(AppControllerPanelsTest, ThumbnailActionsConfirmWhatHappened) {
    ASSERT_TRUE(services().showThumbnail);
    const auto press = [&](const QString& help) {
        services().showThumbnail(capture(120, 80), std::nullopt);
        ThumbnailItem* item = app->thumbnails().items().back();
        item->setHovered(true);
        for (ThumbnailButton* b : item->view()->findChildren<ThumbnailButton*>()) {
            if (b->toolTip() == help)
                b->click();
        }
    };
    press(QStringLiteral("Copy"));
    EXPECT_EQ(confirmations, QStringList{QStringLiteral("Copied to Clipboard")});
    EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("image/png")));

    AppSettings settings = app->settings().settings();
    settings.saveFolderPath = dir.filePath(QStringLiteral("Saved"));
    app->settings().setSettings(settings);
    press(QStringLiteral("Save"));
    ASSERT_EQ(confirmations.size(), 2);
    EXPECT_TRUE(confirmations[1].startsWith(QStringLiteral("Saved|"))) << confirmations[1].toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("Saved/")) + confirmations[1].section(u'|', 1)));

    press(QStringLiteral("Pin"));
    EXPECT_EQ(app->pins().size(), 1);
}

TEST_F(AppControllerPanelsTest, TheHistoryWindowIsMadeOnceAndReused) {
    app->perform(AppCommand::showHistory);
    HistoryWindowController* first = app->historyWindow();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->window()->isVisible());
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
    services().confirm(QStringLiteral("Saved"));
    EXPECT_EQ(confirmations, QStringList{QStringLiteral("Saved")});
}

} // namespace

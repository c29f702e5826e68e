// What the user made stays somewhere in the real application: a pin whose
// entry is gone edits into an entry of its own, the editor lets go of an
// entry deleted in History, a record whose image is gone stays on disk, and a
// full disk is told.
#include "App/AppController.h"
#include "History/HistoryEntry.h"
#include "History/HistoryStore.h"
#include "History/HistoryView.h"
#include "History/HistoryWindowController.h"
#include "Platform/Shortcut.h"
#include "Settings/SettingsStore.h"
#include "Support/UUIDText.h"
#include "support/AppHarness.h"
#include "support/QtPrinting.h"
#include "support/TinyFileSystem.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

QString number(int v) {
    return QString::number(v);
}

bool captureArea(AppHarness& app, const QRect& area) {
    return AppHarness::key(QStringLiteral("ctrl+shift+2")) && app.waitForOverlay() &&
           AppHarness::drag(area.topLeft(), area.topLeft() + QPoint(area.width(), area.height())) &&
           app.waitForNoOverlay();
}

QJsonObject record(const QString& folder) {
    QFile file(folder + QStringLiteral("/entry.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

QString kinds(const QString& folder) {
    QStringList list;
    for (const QJsonValue& a : record(folder).value(QStringLiteral("annotations")).toArray())
        list << a.toObject().value(QStringLiteral("kind")).toString();
    return list.join(QLatin1Char(','));
}

// A visible window of the process by its exact title: its client area in
// root coordinates (xdotool's geometry counts the frame twice).
std::optional<QRect> clientArea(const AppHarness& app, const QString& title) {
    const QStringList ids =
        QString::fromLatin1(AppHarness::output(QStringLiteral("xdotool"),
                                               {QStringLiteral("search"), QStringLiteral("--all"),
                                                QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                                number(int(app.pid())),
                                                QStringLiteral("--name"), "^" + title + "$"}))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (ids.isEmpty())
        return std::nullopt;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_window_t id = ids.first().trimmed().toUInt();
    std::optional<QRect> area;
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr);
    xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, id, root, 0, 0), nullptr);
    if (geometry && origin)
        area = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    std::free(geometry);
    std::free(origin);
    xcb_disconnect(connection);
    return area;
}

std::optional<QRect> editorWindow(const AppHarness& app) {
    return app.visibleWindow([](QRect r) { return r.width() >= 200 && r.height() >= 150; },
                             QStringLiteral("^Corvilant$"));
}

// The rectangle tool chosen in the shown editor, and the point to draw
// around, below the toolbar.
std::optional<QPoint> rectangleToolIn(const AppHarness& app) {
    QTest::qWait(500); // the window manager may still place the window
    const std::optional<QRect> editor = editorWindow(app);
    if (!editor || !AppHarness::key(QStringLiteral("r")))
        return std::nullopt;
    return editor->center() + QPoint(0, 20);
}

} // namespace

// A pin whose entry "Keep last" pruned, edited: the editor's document gets an
// entry of its own, so closing keeps the image and what was drawn on it.
TEST(HistoryAppX11, EditingAPinWhoseEntryWasPrunedKeepsTheEdits) {
    AppHarness app;
    app.configure([](AppSettings& s) {
        s.historyLimit = 1;
        s.rules.storage.insert(QStringLiteral("afterAreaCapture"), {QStringLiteral("pin")});
    });
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForReady()) << app.log().toStdString();
    // The first pin is centred where the drag ended: (460, 400).
    ASSERT_TRUE(captureArea(app, QRect(300, 300, 160, 100)));
    ASSERT_TRUE(AppHarness::waitFor([&] { return app.historyFolders().size() == 1; }))
        << app.log().toStdString();
    const QString first = app.historyFolders().front();
    ASSERT_TRUE(captureArea(app, QRect(1000, 600, 200, 120)));
    // The first capture's entry is pruned; its pin stays.
    ASSERT_TRUE(AppHarness::waitFor([&] {
        const QStringList folders = app.historyFolders();
        return folders.size() == 1 && folders.front() != first;
    })) << app.historyFolders().join(' ').toStdString();
    const QString second = app.historyFolders().front();

    ASSERT_TRUE(
        AppHarness::xdotool({QStringLiteral("mousemove"), QStringLiteral("460"), QStringLiteral("400"),
                             QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                             QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")}));
    ASSERT_TRUE(AppHarness::waitFor([&] { return editorWindow(app).has_value(); })) << app.log().toStdString();
    // A new entry holds the pin's image; "Keep last" took the second one,
    // which no window showed.
    QString fresh;
    ASSERT_TRUE(AppHarness::waitFor([&] {
        const QStringList folders = app.historyFolders();
        if (folders.size() != 1 || folders.front() == second)
            return false;
        fresh = app.historyDirectory() + '/' + folders.front();
        return QFile::exists(fresh + QStringLiteral("/image.png"));
    })) << app.historyFolders().join(' ').toStdString();
    EXPECT_EQ(QImageReader(fresh + QStringLiteral("/image.png")).size(), QSize(160, 100));

    const std::optional<QPoint> drawAt = rectangleToolIn(app);
    ASSERT_TRUE(drawAt);
    const QPoint centre = *drawAt;
    AppHarness::pacedDrag(centre - QPoint(40, 20), centre + QPoint(40, 20));
    // Escape copies and closes the editor.
    ASSERT_TRUE(AppHarness::key(QStringLiteral("Escape")));
    ASSERT_TRUE(AppHarness::waitFor([&] { return !editorWindow(app); })) << app.log().toStdString();
    EXPECT_TRUE(AppHarness::waitFor([&] { return kinds(fresh) == QStringLiteral("rectangle"); }))
        << kinds(fresh).toStdString();
    EXPECT_TRUE(app.isRunning());
}

// The capture the editor shows, deleted in History: the editor moves to the
// neighbouring capture, the older of the two (what is drawn goes there);
// nothing else is deleted.
TEST(HistoryAppX11, DeletingInHistoryTheEntryTheEditorShowsMovesTheEditorOn) {
    AppHarness app;
    const Shortcut showHistory = *Shortcut::fromQt(Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
    // The editor kept above every window would hide the History window.
    app.configure([](AppSettings& s) { s.editorAlwaysOnTop = false; },
                  {{QStringLiteral("showHistory"), showHistory}});
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForReady()) << app.log().toStdString();
    ASSERT_TRUE(captureArea(app, QRect(300, 300, 400, 300)));
    ASSERT_TRUE(AppHarness::waitFor([&] { return app.historyFolders().size() == 1; }));
    const QString older = app.historyDirectory() + '/' + app.historyFolders().front();
    ASSERT_TRUE(AppHarness::waitFor([&] { return editorWindow(app).has_value(); }));
    ASSERT_TRUE(captureArea(app, QRect(800, 300, 400, 300)));
    ASSERT_TRUE(AppHarness::waitFor([&] { return app.historyFolders().size() == 2; }));
    const QStringList before = app.historyFolders();
    ASSERT_TRUE(captureArea(app, QRect(1300, 300, 400, 300)));
    ASSERT_TRUE(AppHarness::waitFor([&] { return app.historyFolders().size() == 3; }));
    QString newest;
    for (const QString& name : app.historyFolders())
        if (!before.contains(name))
            newest = app.historyDirectory() + '/' + name;
    // The editor on the middle one: Previous Image from the newest.
    const std::optional<QRect> newestEditor = clientArea(app, QStringLiteral("Corvilant"));
    ASSERT_TRUE(newestEditor);
    ASSERT_TRUE(
        AppHarness::xdotool({QStringLiteral("mousemove"), number(newestEditor->left() + 60),
                             number(newestEditor->top() - 8), QStringLiteral("click"), QStringLiteral("1")}));
    QTest::qWait(500);
    ASSERT_TRUE(AppHarness::key(QStringLiteral("ctrl+bracketleft")));

    // The same window laid out here, for where its second tile (the middle
    // one, the editor's) sits.
    ASSERT_TRUE(AppHarness::key(QStringLiteral("ctrl+shift+h")));
    std::optional<QRect> history;
    ASSERT_TRUE(AppHarness::waitFor([&] {
        return (history = clientArea(app, QStringLiteral("History"))).has_value();
    })) << app.log().toStdString();
    // The editor of the last capture may still be coming forward.
    QTest::qWait(1000);
    const auto raiseHistory = [&] {
        AppHarness::xdotool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                             QStringLiteral("--pid"), number(int(app.pid())), QStringLiteral("--name"),
                             QStringLiteral("^History$"), QStringLiteral("windowactivate")});
        QTest::qWait(500);
    };
    raiseHistory();
    history = clientArea(app, QStringLiteral("History"));
    ASSERT_TRUE(history);
    // Its title bar, as a hand would, to bring it over the editor.
    const QPoint titleBar(history->center().x(), history->top() - 8);
    const auto clickTitleBar = [&] {
        AppHarness::xdotool({QStringLiteral("mousemove"), number(titleBar.x()), number(titleBar.y()),
                             QStringLiteral("click"), QStringLiteral("1")});
        QTest::qWait(500);
    };
    clickTitleBar();
    QTemporaryDir twinDir;
    HistoryStore twinStore(twinDir.filePath(QStringLiteral("History")), [] { return 20; });
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    twinStore.add({picture, 1}, QDateTime::currentDateTime().addSecs(-10));
    twinStore.add({picture, 1}, QDateTime::currentDateTime().addSecs(-5));
    twinStore.add({picture, 1}, QDateTime::currentDateTime());
    HistoryWindowController twin(twinStore, {});
    twin.window()->setAttribute(Qt::WA_DontShowOnScreen);
    twin.window()->show();
    twin.window()->resize(history->size());
    ASSERT_TRUE(QTest::qWaitFor([&] { return twin.view()->grid()->cells().size() == 3; }, 5000));
    QTest::qWait(100);
    HistoryCell* tile = twin.view()->grid()->cells().at(1);
    const QPoint secondTile = history->topLeft() + tile->mapTo(twin.window(), tile->rect().center());

    const auto deleteSecondTile = [&] {
        ASSERT_TRUE(
            AppHarness::xdotool({QStringLiteral("mousemove"), number(secondTile.x()), number(secondTile.y()),
                                 QStringLiteral("click"), QStringLiteral("3")}));
        ASSERT_TRUE(AppHarness::waitFor([&] { return app.menuGeometry().has_value(); }, 8000)) << "no menu";
        // "Delete" is the last item.
        ASSERT_TRUE(app.pressInMenu(QStringLiteral("Up")));
        ASSERT_TRUE(AppHarness::key(QStringLiteral("Return")));
    };
    ASSERT_NO_FATAL_FAILURE(deleteSecondTile());
    ASSERT_TRUE(AppHarness::waitFor([&] { return app.historyFolders().size() == 2; }));
    QStringList left;
    for (const QString& name : app.historyFolders())
        left << app.historyDirectory() + '/' + name;
    left.sort();
    QStringList kept{older, newest};
    kept.sort();
    EXPECT_EQ(left, kept) << "only the deleted one went";
    // The editor stays, on the older capture: what is drawn now goes there.
    QTest::qWait(300);
    // The editor brought forward by its title bar, left of History.
    const std::optional<QRect> editorClient = clientArea(app, QStringLiteral("Corvilant"));
    ASSERT_TRUE(editorClient) << "the editor closed with an older capture left";
    ASSERT_TRUE(
        AppHarness::xdotool({QStringLiteral("mousemove"), number(editorClient->left() + 60),
                             number(editorClient->top() - 8), QStringLiteral("click"), QStringLiteral("1")}));
    QTest::qWait(500);
    ASSERT_TRUE(AppHarness::key(QStringLiteral("r")));
    const QPoint centre = editorClient->center() + QPoint(0, 30);
    AppHarness::pacedDrag(centre - QPoint(60, 40), centre + QPoint(60, 40));
    EXPECT_TRUE(AppHarness::waitFor([&] { return kinds(older) == QStringLiteral("rectangle"); }, 10000))
        << "the oldest: " << kinds(older).toStdString() << "; the newest: " << kinds(newest).toStdString();

    EXPECT_TRUE(app.isRunning());
}

// The history on a file system with room for a record but not for an image:
// each capture is told as not kept, still reaches the clipboard, and leaves
// no folder behind.
TEST(HistoryAppX11, ACaptureTheFullDiskCannotHoldIsToldAndLeavesNoFolder) {
    // A private tmpfs of one page over the history folder, mounted in a
    // mount namespace of the application's own.
    if (!TinyFileSystem::available())
        GTEST_SKIP() << "no user and mount namespaces here for a small file system";
    AppHarness::Options options;
    options.launcher = TinyFileSystem::launcher(QStringLiteral("CORVILANT_TEST_HISTORY"));
    QTemporaryDir home;
    options.home = home.path();
    const QString historyDirectory = home.filePath(QStringLiteral(".local/share/Corvilant/History"));
    ASSERT_TRUE(QDir().mkpath(historyDirectory));
    options.extra.insert(QStringLiteral("CORVILANT_TEST_HISTORY"), historyDirectory);
    auto app = std::make_unique<AppHarness>(options);
    ASSERT_EQ(app->historyDirectory(), historyDirectory);
    app->configure([](AppSettings& s) {
        s.rules.storage.insert(QStringLiteral("afterScreenCapture"), {QStringLiteral("copyImage")});
    });
    ASSERT_TRUE(app->start());
    ASSERT_TRUE(app->waitForReady()) << app->log().toStdString();
    // What the application sees in its own mount namespace.
    const QString mounted = QStringLiteral("/proc/%1/root%2").arg(app->pid()).arg(app->historyDirectory());
    const auto folders = [&] { return QDir(mounted).entryList(QDir::Dirs | QDir::NoDotAndDotDot); };
    ASSERT_TRUE(QDir(mounted).exists());

    for (int i = 1; i <= 2; ++i) {
        SCOPED_TRACE(i);
        const QByteArray before = AppHarness::clipboard(QStringLiteral("image/png"));
        AppHarness::xdotool({QStringLiteral("mousemove"), QStringLiteral("960"), QStringLiteral("540")});
        ASSERT_TRUE(AppHarness::key(QStringLiteral("ctrl+shift+1")));
        // The same screen twice copies the same bytes: the first one tells.
        if (i == 1) {
            EXPECT_TRUE(AppHarness::waitForClipboard(QStringLiteral("image/png"), before))
                << "the copy still happens";
        }
        ASSERT_TRUE(AppHarness::waitFor([&] {
            return app->log().count(AppController::historyNotSavedMessage) == i;
        })) << app->log().toStdString()
            << folders().join(' ').toStdString();
        EXPECT_TRUE(folders().isEmpty()) << folders().join(' ').toStdString();
    }
    ASSERT_TRUE(app->terminate());
}

// An edit the full disk cannot hold is told as a capture is, with the reason,
// and the record on disk stays as it was; with room again, the next edit is
// written.
TEST(HistoryAppX11, AnEditTheFullDiskCannotHoldIsToldAndKeepsTheRecord) {
    if (!TinyFileSystem::available())
        GTEST_SKIP() << "no user and mount namespaces here for a small file system";
    AppHarness::Options options;
    options.launcher =
        TinyFileSystem::launcher(QStringLiteral("CORVILANT_TEST_HISTORY"), QStringLiteral("4m"));
    QTemporaryDir home;
    options.home = home.path();
    const QString historyDirectory = home.filePath(QStringLiteral(".local/share/Corvilant/History"));
    ASSERT_TRUE(QDir().mkpath(historyDirectory));
    options.extra.insert(QStringLiteral("CORVILANT_TEST_HISTORY"), historyDirectory);
    AppHarness app(options);
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForReady()) << app.log().toStdString();
    // What the application sees in its own mount namespace.
    const QString mounted = QStringLiteral("/proc/%1/root%2").arg(app.pid()).arg(historyDirectory);
    ASSERT_TRUE(QDir(mounted).exists());

    ASSERT_TRUE(captureArea(app, QRect(300, 300, 400, 300)));
    QString folder;
    ASSERT_TRUE(AppHarness::waitFor([&] {
        const QStringList names = QDir(mounted).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        if (names.size() != 1)
            return false;
        folder = mounted + u'/' + names.front();
        return QFile::exists(folder + QStringLiteral("/entry.json")) &&
               QFile::exists(folder + QStringLiteral("/image.png"));
    })) << app.log().toStdString();
    const QByteArray before = AppHarness::readFile(folder + QStringLiteral("/entry.json"));
    ASSERT_FALSE(before.isEmpty());

    QFile filler(mounted + QStringLiteral("/filler"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    while (filler.write(QByteArray(4096, 'f')) > 0) {
    }
    filler.close();

    ASSERT_TRUE(AppHarness::waitFor([&] { return editorWindow(app).has_value(); })) << app.log().toStdString();
    const std::optional<QPoint> drawAt = rectangleToolIn(app);
    ASSERT_TRUE(drawAt);
    const QPoint centre = *drawAt;
    AppHarness::pacedDrag(centre - QPoint(60, 40), centre + QPoint(0, 0));
    ASSERT_TRUE(AppHarness::waitFor([&] {
        return app.log().count(AppController::historyNotSavedMessage) == 1;
    })) << app.log().toStdString();
    EXPECT_TRUE(app.log().contains(AppController::historyNotSavedMessage +
                                   QStringLiteral(" \u2014 No space left on device")))
        << app.log().toStdString();
    EXPECT_EQ(AppHarness::readFile(folder + QStringLiteral("/entry.json")), before);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("entry.json"), QStringLiteral("image.png")}));

    ASSERT_TRUE(filler.remove());
    AppHarness::pacedDrag(centre + QPoint(10, 10), centre + QPoint(60, 40));
    EXPECT_TRUE(AppHarness::waitFor([&] { return kinds(folder) == QStringLiteral("rectangle,rectangle"); }))
        << kinds(folder).toStdString();
    EXPECT_EQ(app.log().count(AppController::historyNotSavedMessage), 1) << app.log().toStdString();
    ASSERT_TRUE(app.terminate());
}

// A record whose image is gone (the image may come back from a backup) is not
// listed and stays on disk at start-up; a folder an interrupted capture left
// with neither file goes.
TEST(HistoryAppX11, StartUpKeepsARecordWithoutItsImage) {
    AppHarness app;
    const HistoryEntry kept{QUuid::createUuid(), QDateTime::currentDateTimeUtc(), 1, {}, std::nullopt};
    const QString keptFolder = app.historyDirectory() + u'/' + UUIDText::format(kept.id);
    ASSERT_TRUE(AppHarness::writeFile(keptFolder + QStringLiteral("/entry.json"), *kept.encoded()));
    const QString emptyName = UUIDText::format(QUuid::createUuid());
    ASSERT_TRUE(QDir().mkpath(app.historyDirectory() + u'/' + emptyName));
    app.configure([](AppSettings& s) {
        s.rules.storage.insert(QStringLiteral("afterScreenCapture"), {QStringLiteral("copyImage")});
    });
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForReady()) << app.log().toStdString();

    // The history writes one job after another: once a capture's files are
    // there, whatever start-up removes is gone.
    AppHarness::xdotool({QStringLiteral("mousemove"), QStringLiteral("960"), QStringLiteral("540")});
    ASSERT_TRUE(AppHarness::key(QStringLiteral("ctrl+shift+1")));
    QString captured;
    ASSERT_TRUE(AppHarness::waitFor([&] {
        for (const QString& name : app.historyFolders()) {
            const QString folder = app.historyDirectory() + u'/' + name;
            if (folder != keptFolder && QFile::exists(folder + QStringLiteral("/entry.json")) &&
                QFile::exists(folder + QStringLiteral("/image.png")))
                captured = name;
        }
        return !captured.isEmpty();
    })) << app.log().toStdString();
    QStringList expected{captured, UUIDText::format(kept.id)};
    expected.sort();
    EXPECT_EQ(app.historyFolders(), expected);
    EXPECT_EQ(AppHarness::readFile(keptFolder + QStringLiteral("/entry.json")), *kept.encoded());
    ASSERT_TRUE(app.terminate());
}

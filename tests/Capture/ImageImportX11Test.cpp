#include "Capture/ImageImport.h"

#include "Platform/KeyValueStore.h"
#include "support/AppHarness.h"
#include "support/DecodeBombs.h"
#include "support/FlatPng.h"
#include "support/OversizedBmp.h"
#include "support/QtPrinting.h"

#include <QBuffer>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

QByteArray png(int w, int h, double dpi) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    image.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    image.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Another client owns the clipboard with one target, as an image viewer or
// file manager would; stopped by its own pid.
class ForeignClipboard {
public:
    ForeignClipboard(const QString& target, const QString& file) {
        m_process.start("xclip", {"-quiet", "-selection", "clipboard", "-t", target, "-i", file});
        m_started = m_process.waitForStarted(5000);
        // Wait until the selection is ours no longer and the target is offered.
        const QDeadlineTimer deadline(5000);
        while (m_started && !deadline.hasExpired()) {
            const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
            if (mime && mime->formats().contains(target))
                return;
            QTest::qWait(20);
        }
        m_started = false;
    }
    ~ForeignClipboard() {
        m_process.terminate();
        if (!m_process.waitForFinished(2000))
            m_process.kill();
        m_process.waitForFinished(2000);
    }
    bool ready() const { return m_started; }

private:
    QProcess m_process;
    bool m_started = false;
};

// The real app, ready, with Ctrl+Shift+8 for opening the clipboard and
// Ctrl+Alt+O for opening a file.
void startWithClipboardHotkey(AppHarness& app) {
    {
        SettingsFileStore store(app.configFile());
        store.setValue("Hotkeys/openClipboard", QString("{\"carbonKeyCode\":28,\"carbonModifiers\":768}"));
        store.setValue("Hotkeys/openFile", QString("{\"carbonKeyCode\":31,\"carbonModifiers\":2304}"));
        store.sync();
    }
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForReady()) << app.log().toStdString();
}

// The hung_clipboard helper owning the clipboard with its options; what it
// printed (what it was asked for, what it sent) is kept.
class HungOwner {
public:
    explicit HungOwner(const QStringList& arguments) {
        m_process.start(QStringLiteral(TEST_BINARY_DIR "/hung_clipboard"), arguments);
        m_owns = waitFor("owner\n", 10000);
    }
    ~HungOwner() { stop(); }
    bool owns() const { return m_owns; }
    void stop() {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool waitFor(const QByteArray& text, int timeoutMs = 20000) {
        return AppHarness::waitFor([&] { return output().contains(text); }, timeoutMs);
    }
    QByteArray output() {
        m_output += m_process.readAllStandardOutput();
        return m_output;
    }
    int asked() { return int(output().count("asked ")); }
    // The bytes of INCR data it sent so far.
    qint64 sent() {
        const QByteArray all = output();
        const qsizetype at = all.lastIndexOf("sent ");
        return at < 0 ? 0 : all.mid(at + 5, all.indexOf('\n', at) - at - 5).toLongLong();
    }

private:
    QProcess m_process;
    QByteArray m_output;
    bool m_owns = false;
};

} // namespace

TEST(ImageImportX11, ReadsImagesOtherClientsCopied) {
    QTemporaryDir dir;
    const QString picture = dir.filePath("shot.png");
    {
        QFile f(picture);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(png(60, 40, 144));
    }
    {
        ForeignClipboard owner("image/png", picture);
        ASSERT_TRUE(owner.ready()) << "xclip did not take the clipboard";
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        EXPECT_TRUE(ImageImport::canRead(mime));
        const auto image = ImageImport::fromPasteboard(mime);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->image.size(), QSize(60, 40));
        EXPECT_EQ(image->scale, 2);
    }
    {
        const QString list = dir.filePath("uris");
        QFile f(list);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QUrl::fromLocalFile(picture).toEncoded() + "\r\n");
        f.close();
        ForeignClipboard owner("text/uri-list", list);
        ASSERT_TRUE(owner.ready());
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        EXPECT_TRUE(ImageImport::canRead(mime));
        const auto image = ImageImport::fromPasteboard(mime);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->image.size(), QSize(60, 40));
    }
}

// Another client offering only SVG: Qt's clipboard would decode it through its
// plugin as an "image object"; the import refuses it.
TEST(ImageImportX11, RefusesVectorImagesOtherClientsCopied) {
    QTemporaryDir dir;
    const QString svg = dir.filePath("picture.svg");
    {
        QFile f(svg);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="30"><rect width="40" height="30" fill="red"/></svg>)");
    }
    ForeignClipboard owner("image/svg+xml", svg);
    ASSERT_TRUE(owner.ready()) << "xclip did not take the clipboard";
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    EXPECT_FALSE(ImageImport::fromPasteboard(mime));
    EXPECT_FALSE(ImageImport::canRead(mime));
}

// Another client offers a 357-byte BMP claiming 23 x 262161 pixels, more than
// the history keeps, then a PNG of a hundred bytes whose text chunk claims
// 2 GB: the real app's "Open from Clipboard" refuses each and adds nothing to
// the history folder; an ordinary image after them is added.
TEST(ImageImportX11, TheAppAddsNothingTooLargeForTheHistoryFromTheClipboard) {
    QTemporaryDir dir;
    const QString small = dir.filePath("small.png");
    ASSERT_TRUE(AppHarness::writeFile(small, png(60, 40, 72)));
    const struct {
        const char* type;
        QByteArray bytes;
        const char* refusal;
    } refused[] = {
        {"image/bmp", oversizedBmp(), "Not importing an image of 23 x 262161"},
        {"image/png", decodeBombs::pngClaimingText(), "Not importing a PNG whose chunks besides the image data"},
    };

    AppHarness app;
    ASSERT_NO_FATAL_FAILURE(startWithClipboardHotkey(app));
    for (const auto& c : refused) {
        SCOPED_TRACE(c.refusal);
        const QString path = dir.filePath("refused");
        ASSERT_TRUE(AppHarness::writeFile(path, c.bytes));
        ForeignClipboard offer(c.type, path);
        ASSERT_TRUE(offer.ready());
        ASSERT_TRUE(AppHarness::key("ctrl+shift+8"));
        ASSERT_TRUE(app.waitForLog(c.refusal)) << app.log().toStdString();
    }
    {
        ForeignClipboard offer("image/png", small);
        ASSERT_TRUE(offer.ready());
        ASSERT_TRUE(AppHarness::key("ctrl+shift+8"));
        ASSERT_TRUE(AppHarness::waitFor([&] { return !app.historyFolders().isEmpty(); }))
            << app.log().toStdString();
    }
    ASSERT_TRUE(app.terminate());
    ASSERT_EQ(app.historyFolders().size(), 1);
    EXPECT_TRUE(QImage(app.historyDirectory() + "/" + app.historyFolders()[0] + "/image.png").size() ==
                QSize(60, 40));
}

// A photo of 100 megapixels on another client's clipboard takes the real app
// seconds to decode: it answers another launch meanwhile (nothing is in the
// history yet when it does), then adds the photo and opens it in the editor.
TEST(ImageImportX11, TheAppAnswersWhileItDecodesTheClipboardsImage) {
    QTemporaryDir dir;
    const QString photo = dir.filePath("photo.png");
    ASSERT_TRUE(AppHarness::writeFile(photo, flatPng(10000, 10000, qRgb(0, 128, 128), qRgb(0, 128, 128))));
    AppHarness app;
    ASSERT_NO_FATAL_FAILURE(startWithClipboardHotkey(app));
    // The hotkey answers (an empty clipboard is confirmed as such).
    ASSERT_TRUE(AppHarness::key("ctrl+shift+8"));
    ASSERT_TRUE(app.waitForLog("Couldn\u2019t Find an Image on the Clipboard")) << app.log().toStdString();

    ForeignClipboard offer("image/png", photo);
    ASSERT_TRUE(offer.ready());
    ASSERT_TRUE(AppHarness::key("ctrl+shift+8"));

    QString second;
    ASSERT_EQ(app.launchAgain(&second), 0) << second.toStdString() << app.log().toStdString();
    EXPECT_TRUE(app.historyFolders().isEmpty()) << "answered only once the photo was in";
    ASSERT_TRUE(AppHarness::waitFor([&] { return !app.historyFolders().isEmpty(); }))
        << app.log().toStdString();
    const auto editor = [&] {
        return app.visibleWindow([](QRect r) { return r.width() >= 1000 && r.height() >= 400; },
                                 QStringLiteral("^Corvilant$"));
    };
    std::optional<QRect> frame;
    ASSERT_TRUE(AppHarness::waitFor([&] { return (frame = editor()).has_value(); }))
        << app.log().toStdString();
    // The editor fits the photo in: its middle is the photo's colour.
    const QRect middle(frame->center() - QPoint(20, 20), QSize(40, 40));
    EXPECT_TRUE(AppHarness::waitFor([&] {
        const QImage shown = AppHarness::grabScreen(middle);
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (shown.pixel(x, y) != qRgb(0, 128, 128))
                    return false;
        return true;
    }));
    ASSERT_EQ(app.historyFolders().size(), 1);
    const QString stored = app.historyDirectory() + "/" + app.historyFolders()[0] + "/image.png";
    EXPECT_TRUE(AppHarness::waitFor([&] { return QImageReader(stored).size() == QSize(10000, 10000); }));
}

// The editor's Ctrl+V takes another client's image into the open document. A
// photo of 49 megapixels takes a moment to decode; an image pasted meanwhile
// lands after it.
TEST(ImageImportX11, TheEditorPastesAnotherClientsImagesInTurn) {
    QTemporaryDir dir;
    const QString first = dir.filePath("first.png"), photo = dir.filePath("photo.png"),
                  small = dir.filePath("small.png");
    for (const auto& [path, bytes] :
         {std::pair{first, png(600, 400, 72)}, std::pair{small, png(30, 20, 72)},
          std::pair{photo, flatPng(7000, 7000, qRgb(0, 128, 128), qRgb(0, 128, 128))}})
        ASSERT_TRUE(AppHarness::writeFile(path, bytes));
    AppHarness app;
    ASSERT_NO_FATAL_FAILURE(startWithClipboardHotkey(app));
    {
        ForeignClipboard offer("image/png", first);
        ASSERT_TRUE(offer.ready());
        ASSERT_TRUE(AppHarness::key("ctrl+shift+8"));
        ASSERT_TRUE(AppHarness::waitFor([&] {
            return app.visibleWindow([](QRect r) { return r.width() >= 1000; }, QStringLiteral("^Corvilant$"))
                .has_value();
        })) << app.log().toStdString();
    }
    ASSERT_TRUE(AppHarness::waitFor([&] { return !app.historyFolders().isEmpty(); }));
    const QString entry = app.historyDirectory() + "/" + app.historyFolders()[0] + "/entry.json";
    // The inserted images' sizes, in the document's order.
    const auto images = [&] {
        QList<QSize> sizes;
        const QJsonArray list =
            QJsonDocument::fromJson(AppHarness::readFile(entry)).object()["annotations"].toArray();
        for (const QJsonValue& a : list) {
            QByteArray data = QByteArray::fromBase64(a["imageData"].toString().toLatin1());
            QBuffer buffer(&data);
            if (a["kind"].toString() == "image")
                sizes << QImageReader(&buffer).size();
        }
        return sizes;
    };
    {
        ForeignClipboard offer("image/png", photo);
        ASSERT_TRUE(offer.ready());
        ASSERT_TRUE(AppHarness::key("ctrl+v"));
    }
    ForeignClipboard offer("image/png", small);
    ASSERT_TRUE(offer.ready());
    ASSERT_TRUE(AppHarness::key("ctrl+v"));
    EXPECT_TRUE(AppHarness::waitFor([&] {
        return images() == QList<QSize>{QSize(7000, 7000), QSize(30, 20)};
    })) << app.log().toStdString();
}

// Another client takes the clipboard and never answers a request for it. The
// real app never waits on it for long: the tray menu opens, "Open from
// Clipboard" gives up with its usual feedback, and another launch is answered,
// each within seconds (Qt's clipboard alone would wait 5 s per question, over
// two minutes in all).
TEST(ImageImportX11, AClipboardOwnerThatNeverAnswersHoldsNothingUp) {
    AppHarness app;
    ASSERT_NO_FATAL_FAILURE(startWithClipboardHotkey(app));
    QProcess owner;
    owner.start(QStringLiteral(TEST_BINARY_DIR "/hung_clipboard"));
    ASSERT_TRUE(owner.waitForReadyRead(10000));
    ASSERT_EQ(owner.readLine(), "owner\n");

    ASSERT_TRUE(app.clickTrayIcon());
    EXPECT_TRUE(AppHarness::waitFor([&] { return app.menuGeometry().has_value(); }, 8000))
        << "the tray menu opens";
    ASSERT_TRUE(AppHarness::key("Escape"));
    ASSERT_TRUE(AppHarness::waitFor([&] { return !app.menuGeometry(); }, 8000));

    ASSERT_TRUE(AppHarness::key("ctrl+shift+8"));
    EXPECT_TRUE(app.waitForLog("Couldn\u2019t Find an Image on the Clipboard", 8000))
        << app.log().toStdString();

    QString second;
    EXPECT_EQ(app.launchAgain(&second, 10000), 0) << second.toStdString();
    owner.kill();
    owner.waitForFinished(5000);
}

// A file manager's copy of 200,000 files, none of them an image. The real app
// learns the list and "Open from Clipboard" finds no image in it, with its
// usual feedback; then the tray menu opens and another launch is answered, as
// with any clipboard.
TEST(ImageImportX11, ManyCopiedFilesHoldNothingUp) {
    QTemporaryDir dir;
    QStringList files;
    for (int i = 0; i < 8; ++i) {
        files << dir.filePath(QStringLiteral("notes-%1.txt").arg(i));
        ASSERT_TRUE(AppHarness::writeFile(files.back(), "hello"));
    }
    // Each listed file is a file to look at, listed once or many times.
    QByteArray list;
    for (int i = 0; i < 200000; ++i)
        list += QUrl::fromLocalFile(files[i % files.size()]).toEncoded() + "\r\n";
    const QString uris = dir.filePath("uris");
    ASSERT_TRUE(AppHarness::writeFile(uris, list));

    ForeignClipboard owner("text/uri-list", uris);
    ASSERT_TRUE(owner.ready());
    AppHarness app;
    ASSERT_NO_FATAL_FAILURE(startWithClipboardHotkey(app));
    ASSERT_TRUE(AppHarness::key("ctrl+shift+8"));
    ASSERT_TRUE(app.waitForLog("Couldn\u2019t Find an Image on the Clipboard")) << app.log().toStdString();

    // Another launch while the menu is opening is answered; then the menu is there.
    ASSERT_TRUE(app.clickTrayIcon());
    QString second;
    EXPECT_EQ(app.launchAgain(&second), 0) << second.toStdString();
    EXPECT_TRUE(AppHarness::waitFor([&] { return app.menuGeometry().has_value(); })) << "the tray menu opens";
}

// An owner that lists image types and never sends one is asked for the first
// only: after a second of silence the import gives up with its usual notice,
// instead of a second for every type it listed.
TEST(ImageImportX11, AClipboardOwnerThatNeverSendsItsImageIsAskedOnce) {
    AppHarness app;
    ASSERT_NO_FATAL_FAILURE(startWithClipboardHotkey(app));
    HungOwner owner({"image/png", "image/tiff", "image/bmp", "image/jpeg"});
    ASSERT_TRUE(owner.owns());
    ASSERT_TRUE(AppHarness::key("ctrl+shift+8"));
    ASSERT_TRUE(app.waitForLog("Couldn\u2019t Find an Image on the Clipboard")) << app.log().toStdString();
    EXPECT_EQ(owner.asked(), 1) << owner.output().toStdString();
    EXPECT_TRUE(app.historyFolders().isEmpty());
}

// A file opened while the clipboard's owner trickles its image, a byte now
// and then, is imported at once; the clipboard import ends with its notice
// when the owner goes.
TEST(ImageImportX11, AFileOpenedWhileAClipboardOwnerTricklesImportsFirst) {
    AppHarness app;
    const QString picture = QDir(app.home()).filePath("Pictures/opened.png");
    ASSERT_TRUE(AppHarness::writeFile(picture, png(60, 40, 72)));
    ASSERT_NO_FATAL_FAILURE(startWithClipboardHotkey(app));
    HungOwner owner({"--incr", "1000000", "--chunk", "1", "--pause", "100", "--announce", "1", "image/png"});
    ASSERT_TRUE(owner.owns());
    ASSERT_TRUE(AppHarness::key("ctrl+shift+8"));
    ASSERT_TRUE(owner.waitFor("asked image/png")) << app.log().toStdString();

    ASSERT_TRUE(AppHarness::key("ctrl+alt+o"));
    QString dialog;
    ASSERT_TRUE(AppHarness::waitFor([&] {
        dialog = QString::fromLatin1(
                     AppHarness::output("xdotool", {"search", "--all", "--onlyvisible", "--pid",
                                                    QString::number(app.pid()), "--name", "^Open$"}))
                     .section('\n', 0, 0)
                     .trimmed();
        return !dialog.isEmpty();
    })) << app.log().toStdString();
    ASSERT_TRUE(AppHarness::xdotool({"windowactivate", "--sync", dialog}));
    ASSERT_TRUE(AppHarness::waitFor([&] { return AppHarness::activeWindow() == dialog.toUInt(); }));
    ASSERT_TRUE(AppHarness::xdotool({"type", "--delay", "20", picture}));
    ASSERT_TRUE(AppHarness::key("Return"));
    ASSERT_TRUE(AppHarness::waitFor([&] { return app.historyFolders().size() == 1; }))
        << app.log().toStdString();
    EXPECT_FALSE(app.log().contains("Couldn\u2019t Find an Image")) << "the owner is still sending";

    owner.stop();
    EXPECT_TRUE(app.waitForLog("Couldn\u2019t Find an Image on the Clipboard")) << app.log().toStdString();
    EXPECT_EQ(app.historyFolders().size(), 1);
}

// INCR transfers larger than any image the import takes: one that says so is
// refused before a byte is asked for; one that floods 1 MB steps is stopped
// once past that size, the app answering input meanwhile. Either way the
// import ends with its notice while the owner is still there.
TEST(ImageImportX11, ClipboardTransfersStopAtTheLargestImage) {
    constexpr qint64 mb = 1 << 20;
    constexpr qint64 largest = ImageImport::largestEncoding;
    struct Case {
        const char* name;
        qint64 total, announce;
        bool flood;
    };
    for (const Case& c :
         {Case{"announced", 64 * mb, 0xffffffffLL, false}, Case{"flooded", largest + 8 * mb, mb, true}}) {
        SCOPED_TRACE(c.name);
        AppHarness app;
        ASSERT_NO_FATAL_FAILURE(startWithClipboardHotkey(app));
        HungOwner owner(
            {"--incr", QString::number(c.total), "--announce", QString::number(c.announce), "image/png"});
        ASSERT_TRUE(owner.owns());
        ASSERT_TRUE(AppHarness::key("ctrl+shift+8"));
        if (c.flood) {
            ASSERT_TRUE(AppHarness::waitFor([&] { return owner.sent() >= 64 * mb; }))
                << app.log().toStdString();
            ASSERT_TRUE(app.clickTrayIcon());
            EXPECT_TRUE(AppHarness::waitFor([&] { return app.menuGeometry().has_value(); }))
                << "the tray menu opens during the transfer";
            EXPECT_LT(owner.sent(), c.total) << "seen before the transfer was over";
            ASSERT_TRUE(AppHarness::key("Escape"));
        }
        ASSERT_TRUE(app.waitForLog("Couldn\u2019t Find an Image on the Clipboard", 60000))
            << app.log().toStdString();
        EXPECT_EQ(owner.asked(), 1);
        if (c.flood)
            EXPECT_LE(owner.sent(), largest + mb) << "asked for one step past the largest image at most";
        else
            EXPECT_EQ(owner.sent(), 0) << "asked for none of it";
        EXPECT_TRUE(app.historyFolders().isEmpty());
    }
}

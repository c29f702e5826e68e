// A large picture pasted into the editor of the real application, from the
// clipboard of another program.
#include "Platform/Shortcut.h"
#include "Support/PNGCodec.h"
#include "support/AppHarness.h"
#include "support/QtPrinting.h"

#include <QBuffer>
#include <QDateTime>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

// The size of the inserted picture the entry's record holds, if any.
std::optional<QSize> insertedSize(const QString& entryFile) {
    const QJsonArray annotations = QJsonDocument::fromJson(AppHarness::readFile(entryFile))
                                       .object()
                                       .value(QStringLiteral("annotations"))
                                       .toArray();
    for (const QJsonValue& value : annotations) {
        const QJsonObject a = value.toObject();
        if (a.value(QStringLiteral("kind")).toString() != QLatin1String("image"))
            continue;
        QBuffer png;
        png.setData(QByteArray::fromBase64(a.value(QStringLiteral("imageData")).toString().toLatin1()));
        png.open(QIODevice::ReadOnly);
        return QImageReader(&png, "png").size();
    }
    return std::nullopt;
}

} // namespace

// A photo of 24 megapixels pasted with Ctrl+V: it lands in the open capture
// (and its record) at full size, and the application answers all along.
TEST(PasteImageAppX11, ALargePictureIsInsertedWhileTheEditorKeepsAnswering) {
    AppHarness app;
    QImage capture(800, 600, QImage::Format_RGB32);
    capture.fill(Qt::white);
    app.addToHistory(capture);
    const Shortcut showApp = *Shortcut::fromQt(Qt::Key_J, Qt::ControlModifier | Qt::ShiftModifier);
    app.configure([](AppSettings&) {}, {{QStringLiteral("showApp"), showApp}});
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForReady()) << app.log().toStdString();
    const QString entryFile = app.historyDirectory() + u'/' + app.historyFolders().front() + QStringLiteral("/entry.json");

    // Another program holds the picture on the clipboard.
    QImage photo(6000, 4000, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
        auto* row = reinterpret_cast<quint32*>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x)
            row[x] = qRgb(x % 251, y % 241, (x ^ y) % 239);
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("photo.png"));
    ASSERT_TRUE(AppHarness::writeFile(file, PNGCodec::data(photo).value_or(QByteArray())));
    QProcess owner;
    owner.start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                                          QStringLiteral("clipboard"), QStringLiteral("-t"),
                                          QStringLiteral("image/png"), QStringLiteral("-i"), file});
    ASSERT_TRUE(owner.waitForStarted(5000));
    ASSERT_TRUE(AppHarness::waitFor(
        [] { return AppHarness::clipboardTypes().contains(QStringLiteral("image/png")); }));

    ASSERT_TRUE(AppHarness::key(QStringLiteral("ctrl+shift+j")));
    std::optional<quint32> editor;
    ASSERT_TRUE(AppHarness::waitFor([&] {
        editor = AppHarness::activeWindow();
        return editor && app.visibleWindowIds(QStringLiteral("^Corvilant$")).contains(*editor);
    })) << app.log().toStdString();

    // Meanwhile a second launch is answered by the running one (its GUI
    // thread serves the single-instance socket).
    ASSERT_TRUE(AppHarness::key(QStringLiteral("ctrl+v")));
    int answers = 0;
    std::optional<QSize> inserted;
    while (!(inserted = insertedSize(entryFile)) && answers < 1000) {
        QString log;
        ASSERT_EQ(app.launchAgain(&log), 0) << log.toStdString();
        ++answers;
    }
    EXPECT_GT(answers, 0);
    EXPECT_EQ(inserted, photo.size());

    owner.terminate();
    owner.waitForFinished(5000);
    ASSERT_TRUE(app.terminate());
}

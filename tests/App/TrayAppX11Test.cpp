// The tray icon, its menu and the history window of the real application,
// driven from outside as a user would.
#include "Platform/KeyValueStore.h"
#include "Platform/Shortcut.h"
#include "support/AppHarness.h"
#include "support/QtPrinting.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>


namespace {

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

QByteArray pngOf(QSize size, QColor color) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

} // namespace

TEST(TrayAppX11, EntriesWithAbsurdDatesOpenInTheMenuAndTheHistoryWindowAtOnce) {
    AppHarness app;
    {
        SettingsFileStore store(app.configFile());
        const Shortcut showHistory = *Shortcut::fromQt(Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
        store.setValue(QStringLiteral("Hotkeys/showHistory"), showHistory.toStoredText());
        store.sync();
    }
    // Some 285,000 years before and after the reference date of the record.
    struct Entry {
        const char* id;
        const char* date;
        QByteArray image;
    };
    const Entry entries[] = {
        {"5D1C0B7E-2F43-4C52-8E0A-9B6A3F1D2C01", "-9e12", pngOf({40, 30}, Qt::red)},
        {"5D1C0B7E-2F43-4C52-8E0A-9B6A3F1D2C02", "9e12", pngOf({30, 40}, Qt::blue)},
    };
    for (const Entry& e : entries) {
        const QString folder = app.historyDirectory() + "/" + e.id;
        ASSERT_TRUE(writeFile(folder + "/entry.json", QStringLiteral(R"({"id":"%1","date":%2,"scale":1,"annotations":[]})")
                                                          .arg(e.id, e.date)
                                                          .toUtf8()));
        ASSERT_TRUE(writeFile(folder + "/image.png", e.image));
    }
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForReady()) << app.log().toStdString();

    // A click just after a menu closed can go unanswered: click again, within
    // one overall wait.
    const auto openMenu = [&] {
        return AppHarness::waitFor([&] {
            if (!app.clickTrayIcon())
                return false;
            return AppHarness::waitFor([&] { return app.menuGeometry().has_value(); }, 5000);
        });
    };
    // The menu lists both entries; it opens, and opens again.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(openMenu()) << "round " << round;
        ASSERT_TRUE(app.pressInMenu(QStringLiteral("Escape")));
        ASSERT_TRUE(AppHarness::waitFor([&] { return !app.menuGeometry().has_value(); }));
    }
    // The history window shows a tile for each.
    ASSERT_TRUE(AppHarness::key(QStringLiteral("ctrl+shift+h")));
    EXPECT_TRUE(AppHarness::waitFor(
        [&] {
            return app.visibleWindow([](QRect r) { return r.width() >= 520; }, QStringLiteral("^History$")).has_value();
        }))
        << app.log().toStdString();
    // And the menu still opens while the window is there.
    EXPECT_TRUE(openMenu());

    ASSERT_TRUE(app.terminate());
    for (const Entry& e : entries)
        EXPECT_EQ(readFile(app.historyDirectory() + "/" + e.id + "/image.png"), e.image) << e.id;
}

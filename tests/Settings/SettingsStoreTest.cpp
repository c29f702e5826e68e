/*
 * These tests drive a settings store over a real file in a temporary directory and check both what
 * it holds in memory and what reaches the disk. The usual path is to open a file store, build the
 * settings store on it, change a copy of the current record and hand it back through setSettings.
 * Results are then read through a second file store on the same path, through the change signal,
 * or from the store itself. Stored content must be in place before the settings store is built
 * when a test is about loading.
 */
#include "Settings/SettingsStore.h"

#include "Platform/KeyValueStore.h"
#include "support/QtPrinting.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

class SettingsStoreTest : public ::testing::Test {
protected:
    // Must stay above path, whose initializer uses it: members are initialized in the order they
    // are declared. Each test gets its own fixture, so none sees a file left by another.
    QTemporaryDir dir;
    QString path = dir.filePath("Corvilant/Corvilant.conf");

    // What another process would read from the file after the writes so far.
    QVariant storedOnDisk(SettingsFileStore& file) {
        file.sync();
        return SettingsFileStore(path).value(SettingsStore::storageKey);
    }
};

// Holds copies, because the signal passes references. seenInSlot is what the store returned while
// the slot ran, which shows that the new record was already in place when the signal went out.
struct Published {
    AppSettings now;
    AppSettings old;
    AppSettings seenInSlot;
};

} // namespace

TEST_F(SettingsStoreTest, FirstStartLoadsDefaultsAndWritesNothing) {
    SettingsFileStore file(path);
    SettingsStore store(file);
    EXPECT_TRUE(store.settings() == AppSettings());
    store.setSettings(AppSettings());
    // An invalid QVariant means the key is absent, so assigning a record equal to the loaded one
    // wrote nothing.
    EXPECT_FALSE(storedOnDisk(file).isValid());
}

TEST_F(SettingsStoreTest, PublishesEveryAssignmentAndWritesOnlyChanges) {
    SettingsFileStore file(path);
    SettingsStore store(file);
    std::vector<Published> published;
    QObject::connect(&store, &SettingsStore::settingsChanged,
                     [&](const AppSettings& now, const AppSettings& old) {
                         published.push_back({now, old, store.settings()});
                     });

    AppSettings area = store.settings();
    area.lastArea = QRectF(10, 20, 300, 200);
    store.setSettings(area);
    const QVariant afterArea = storedOnDisk(file);
    ASSERT_EQ(afterArea.typeId(), QMetaType::QByteArray);
    EXPECT_EQ(SettingsStore::load(SettingsFileStore(path)).lastArea, QRectF(10, 20, 300, 200));

    // An equal record is published again but leaves the file alone.
    file.remove(SettingsStore::storageKey);
    store.setSettings(area);
    EXPECT_FALSE(storedOnDisk(file).isValid());

    ASSERT_EQ(published.size(), 2u);
    EXPECT_TRUE(published[0].now == area);
    EXPECT_TRUE(published[0].old == AppSettings());
    EXPECT_TRUE(published[0].seenInSlot == area);
    EXPECT_TRUE(published[1].now == area);
    EXPECT_TRUE(published[1].old == area);
}

TEST_F(SettingsStoreTest, UnreadableStoredValuesLoadDefaultsAndHealOnTheFirstChange) {
    // Each value fails in its own way: wrong variant type, JSON that is an array, bytes that don't
    // parse, no bytes, a number. The first would be a usable record if it were stored as bytes.
    const QVariant stored[] = {
        QVariant(QStringLiteral(R"({"historyLimit":50})")), // text, not data
        QVariant(QByteArray("[1,2]")),
        QVariant(QByteArray("not json")),
        QVariant(QByteArray()),
        QVariant(7),
    };
    for (const QVariant& value : stored) {
        SCOPED_TRACE(value.toString().toStdString());
        SettingsFileStore file(path);
        file.setValue(SettingsStore::storageKey, value);
        file.sync();
        SettingsStore store(file);
        EXPECT_TRUE(store.settings() == AppSettings());
        EXPECT_EQ(storedOnDisk(file), value); // left as it is until a change

        AppSettings s = store.settings();
        s.hideMenuBarIcon = true;
        store.setSettings(s);
        const QVariant healed = storedOnDisk(file);
        ASSERT_EQ(healed.typeId(), QMetaType::QByteArray);
        EXPECT_TRUE(AppSettings::decoded(healed.toByteArray()) == s);
        // Clears the key so that the next value starts without the record just healed.
        file.remove(SettingsStore::storageKey);
    }
}

TEST_F(SettingsStoreTest, DamagedFieldsAreRewrittenWithTheirDefaults) {
    SettingsFileStore file(path);
    file.setValue(SettingsStore::storageKey, QByteArray(R"({"historyLimit":50,"imageFormat":"bmp"})"));
    SettingsStore store(file);
    EXPECT_EQ(store.settings().historyLimit, 50);
    EXPECT_EQ(store.settings().imageFormat, AppSettings::ImageFormat::png);

    AppSettings s = store.settings();
    s.ocrJoinLines = true;
    store.setSettings(s);
    const QJsonObject o = QJsonDocument::fromJson(storedOnDisk(file).toByteArray()).object();
    // The whole record is written, not just the two fields read and the one changed. A field added
    // to or dropped from the stored form changes this number.
    EXPECT_EQ(o.size(), 23);
    EXPECT_EQ(o.value("imageFormat").toString(), "png");
    EXPECT_EQ(o.value("historyLimit").toInt(), 50);
    EXPECT_TRUE(o.value("ocrJoinLines").toBool());
}

TEST_F(SettingsStoreTest, ARecordJsonCannotHoldStaysInMemoryOnly) {
    SettingsFileStore file(path);
    SettingsStore store(file);
    AppSettings first = store.settings();
    first.historyLimit = 5;
    store.setSettings(first);
    const QVariant before = storedOnDisk(file);

    int published = 0;
    QObject::connect(&store, &SettingsStore::settingsChanged, [&] { ++published; });
    AppSettings broken = first;
    // JSON has no NaN, so this record can't be written. NaN is also unequal to itself, hence isnan
    // below instead of comparing records.
    broken.jpegQuality = std::numeric_limits<double>::quiet_NaN();
    store.setSettings(broken);
    EXPECT_EQ(published, 1);
    EXPECT_TRUE(std::isnan(store.settings().jpegQuality));
    // The file still has the last good record, with historyLimit 5.
    EXPECT_EQ(storedOnDisk(file), before);

    AppSettings mended = first;
    mended.historyLimit = 6;
    store.setSettings(mended);
    EXPECT_EQ(SettingsStore::load(SettingsFileStore(path)).historyLimit, 6);
}

// The record edited by hand in the file while the app runs: the next change
// made here (the last area) takes in the edited fields and keeps its own; the
// store and its listeners hold the edited record from then on.
TEST_F(SettingsStoreTest, ARecordEditedByHandIsTakenInAtTheNextChange) {
    SettingsFileStore file(path);
    SettingsStore store(file);
    AppSettings first = store.settings();
    first.historyLimit = 5;
    first.jpegQuality = 0.5;
    store.setSettings(first);
    file.sync();

    AppSettings byHand = first;
    byHand.filenameTemplate = QStringLiteral("Edited {HH}");
    byHand.jpegQuality = 0.7;
    {
        SettingsFileStore other(path);
        // The dereference needs a record that can be encoded; the values set here are all finite.
        other.setValue(SettingsStore::storageKey, *byHand.encoded());
        other.setValue("Added/byHand", QStringLiteral("kept"));
    }
    std::vector<AppSettings> published;
    QObject::connect(&store, &SettingsStore::settingsChanged,
                     [&](const AppSettings& now, const AppSettings&) { published.push_back(now); });
    AppSettings area = store.settings();
    area.lastArea = QRectF(10, 20, 300, 200);
    // From the shared 0.5, the file went to 0.7 and this record to 0.8, so 0.8 is expected.
    // filenameTemplate changed only in the file, so the edited text is expected even though area
    // still carries the old one.
    area.jpegQuality = 0.8; // changed here and by hand: here wins
    store.setSettings(area);

    AppSettings expected = byHand;
    expected.lastArea = area.lastArea;
    expected.jpegQuality = 0.8;
    EXPECT_TRUE(store.settings() == expected);
    ASSERT_EQ(published.size(), 1u);
    // Listeners get the merged record, not the one passed to setSettings, and get it once.
    EXPECT_TRUE(published[0] == expected);
    const SettingsFileStore reread(path);
    EXPECT_TRUE(SettingsStore::load(reread) == expected);
    EXPECT_EQ(reread.value("Added/byHand").toString(), "kept");

    // A record no longer readable takes nothing away: what is held is written.
    {
        SettingsFileStore other(path);
        other.setValue(SettingsStore::storageKey, QByteArray("{ broken by hand"));
    }
    AppSettings later = store.settings();
    later.historyLimit = 9;
    store.setSettings(later);
    // Equality with later also covers the template taken in earlier: the broken bytes must not
    // reset it to its default.
    EXPECT_TRUE(store.settings() == later);
    EXPECT_TRUE(SettingsStore::load(SettingsFileStore(path)) == later);
}

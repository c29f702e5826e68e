#include "Platform/KeyValueStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(KeyValueStore, FileStoreKeepsDataAndTextApartAcrossReopen) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Corvilant/Corvilant.conf");
    {
        SettingsFileStore store(path);
        store.setValue("AppSettings", QByteArray(R"({"a":1})"));
        store.setValue("text", QStringLiteral("{\"carbonKeyCode\":18}"));
        store.setValue("flag", false);
        store.setValue("gone", 1);
        store.remove("gone");
        store.sync();
    }
    SettingsFileStore store(path);
    EXPECT_EQ(store.value("AppSettings").typeId(), QMetaType::QByteArray);
    EXPECT_EQ(store.value("AppSettings").toByteArray(), QByteArray(R"({"a":1})"));
    EXPECT_EQ(store.value("text").typeId(), QMetaType::QString);
    EXPECT_EQ(store.value("flag").toString(), "false");
    EXPECT_FALSE(store.contains("gone"));
    EXPECT_FALSE(store.value("missing").isValid());
}

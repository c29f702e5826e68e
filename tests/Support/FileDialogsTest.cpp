#include "Support/FileDialogs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// An open dialog starts in the last folder used while it is still a folder,
// else in Pictures while that is one, else at home.
TEST(FileDialogs, StartFolder) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QDir dir(root.path());
    ASSERT_TRUE(dir.mkpath("last") && dir.mkpath("Pictures") && dir.mkpath("home"));
    QFile file(dir.filePath("a file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QString last = dir.filePath("last"), pictures = dir.filePath("Pictures"),
                  home = dir.filePath("home"), gone = dir.filePath("gone"), aFile = file.fileName();
    struct Case {
        QString last, pictures, expected;
    };
    for (const Case& c :
         {Case{last, pictures, last}, Case{QString(), pictures, pictures}, Case{gone, pictures, pictures},
          Case{aFile, pictures, pictures}, Case{QString(), gone, home}, Case{gone, QString(), home}}) {
        SCOPED_TRACE(c.last.toStdString() + " " + c.pictures.toStdString());
        EXPECT_EQ(FileDialogs::startFolder(c.last, c.pictures, home), c.expected);
    }
}

// Where the real application's open dialogs start: never in the folder the
// process was started from, but in Pictures, and then where the user last
// picked a file.
#include "Platform/Shortcut.h"
#include "Settings/AppSettings.h"
#include "support/AccessibleTexts.h"
#include "support/AppHarness.h"
#include "support/FlatPng.h"
#include "support/QtPrinting.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// The visible window of the application titled exactly `title`.
std::optional<QString> waitForWindow(const AppHarness& app, const QString& title) {
    std::optional<QString> id;
    AppHarness::waitFor([&] {
        const QByteArray found =
            AppHarness::output(QStringLiteral("xdotool"),
                               {QStringLiteral("search"), QStringLiteral("--all"),
                                QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                QString::number(app.pid()), QStringLiteral("--name"), "^" + title + "$"});
        const QString first = QString::fromLatin1(found).section(QLatin1Char('\n'), 0, 0).trimmed();
        if (!first.isEmpty())
            id = first;
        return id.has_value();
    });
    return id;
}

// Keys typed into a window once the window manager has made it active.
bool typeIn(const QString& window, const QStringList& keys) {
    if (!AppHarness::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window}) ||
        !AppHarness::waitFor([&] { return AppHarness::activeWindow() == window.toUInt(); }, 5000))
        return false;
    return AppHarness::xdotool(keys);
}

// Waits until what the application shows lists `present` and not `absent`.
::testing::AssertionResult shows(const AppHarness& app, const QString& present, const QString& absent) {
    QStringList texts;
    if (AppHarness::waitFor([&] {
            texts = accessibleTexts(app.pid());
            return texts.contains(present) && !texts.contains(absent);
        }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "expected " << present.toStdString() << " without " << absent.toStdString() << " among "
           << texts.join(" | ").toStdString();
}

} // namespace

// Open File… starts in Pictures; once a file was picked elsewhere, Insert
// Image… in the editor starts there.
TEST(FileDialogsAppX11, OpenDialogsStartInPicturesThenWhereTheLastFileWasPicked) {
    AppHarness app{AppHarness::Options{{}, {}, accessibleEnvironment(), {}}};
    const QString inPictures = QStringLiteral("in-pictures.png"), elsewhere = QStringLiteral("elsewhere.png");
    ASSERT_TRUE(AppHarness::writeFile(QDir(app.home()).filePath("Pictures/" + inPictures),
                                      flatPng(40, 30, qRgb(200, 40, 40), qRgb(0, 0, 0))));
    const QString picked = QDir(app.home()).filePath("Elsewhere/" + elsewhere);
    ASSERT_TRUE(AppHarness::writeFile(picked, flatPng(60, 50, qRgb(40, 200, 40), qRgb(0, 0, 0))));
    app.configure(
        [](AppSettings&) {},
        {{QStringLiteral("openFile"), *Shortcut::fromQt(Qt::Key_O, Qt::ControlModifier | Qt::AltModifier)}});
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForReady()) << app.log().toStdString();

    ASSERT_TRUE(AppHarness::key(QStringLiteral("ctrl+alt+o")));
    std::optional<QString> dialog = waitForWindow(app, QStringLiteral("Open"));
    ASSERT_TRUE(dialog) << app.log().toStdString();
    EXPECT_TRUE(shows(app, inPictures, elsewhere));

    // The file is picked by its path; it opens in the editor.
    ASSERT_TRUE(
        typeIn(*dialog, {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), picked}));
    ASSERT_TRUE(AppHarness::key(QStringLiteral("Return")));
    ASSERT_TRUE(AppHarness::waitFor([&] { return app.historyFolders().size() == 1; }))
        << app.log().toStdString();
    const std::optional<QString> editor = waitForWindow(app, QStringLiteral("Corvilant"));
    ASSERT_TRUE(editor) << app.log().toStdString();

    ASSERT_TRUE(typeIn(*editor, {QStringLiteral("key"), QStringLiteral("ctrl+shift+i")}));
    dialog = waitForWindow(app, QStringLiteral("Open"));
    ASSERT_TRUE(dialog) << app.log().toStdString();
    EXPECT_TRUE(shows(app, elsewhere, inPictures));
    EXPECT_TRUE(typeIn(*dialog, {QStringLiteral("key"), QStringLiteral("Escape")}));
}

/*
 * Shows real confirmation pills and inspects the widgets behind them: position, stay time, symbol
 * and the text that ends up on the labels. The tests reach the labels by object name through
 * label(), after show() has filled the panel. Stay times are read from pendingStayMs(), and the
 * tests that watch a pill vanish let the event loop run until it is hidden.
 */
#include "Workflow/ConfirmationHUD.h"

#include "support/QtPrinting.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Returns null if the panel has no label of that name. The callers use the result directly, so
// "message" and "detail" must remain the object names in the panel.
QLabel* label(QWidget* panel, const char* name) {
    return panel->findChild<QLabel*>(QString::fromLatin1(name));
}

TEST(ConfirmationHUD, PillSitsCentredAboveTheBottomOfTheWorkArea) {
    ConfirmationHUD hud;
    hud.show(QStringLiteral("Copied to Clipboard"));
    QWidget* panel = hud.panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    // The pill is expected on the screen that holds the mouse pointer, which need not be the
    // primary one.
    const QRect area = QGuiApplication::screenAt(QCursor::pos())->availableGeometry();
    const QRect frame = panel->geometry();
    // QRect::center() rounds down to a whole pixel. A frame at x 100 with width 200 reports 199
    // while its true middle is 200; adding 0.5 gives 199.5, within the tolerance of 1.
    EXPECT_NEAR(frame.center().x() + 0.5, area.x() + area.width() / 2.0, 1.0);
    // The bottom edges are computed as y + height because QRect::bottom() is one pixel less. The
    // frame includes the shadow margin, so the offset is measured from the edge of that margin.
    EXPECT_EQ(frame.y() + frame.height(), area.y() + area.height() - ConfirmationHUD::bottomOffset);
    // The 24 px margin of the shadow on every side.
    EXPECT_GT(frame.width(), label(panel, "message")->width() + 2 * 24);
}

TEST(ConfirmationHUD, StaysLongerWithADetailLine) {
    ConfirmationHUD hud;
    hud.show(QStringLiteral("Copied to Clipboard"));
    EXPECT_EQ(hud.pendingStayMs(), 1300);
    EXPECT_FALSE(label(hud.panel(), "detail")->isVisible());
    hud.show(QStringLiteral("Text Copied"), QStringLiteral("3 lines"));
    EXPECT_EQ(hud.pendingStayMs(), 2400);
    EXPECT_TRUE(label(hud.panel(), "detail")->isVisible());
    // Restarted from the latest show: back to the short stay.
    hud.show(QStringLiteral("Saved"));
    EXPECT_EQ(hud.pendingStayMs(), 1300);
    // The 15 seconds are only an upper limit; the wait ends as soon as the panel is hidden.
    QTRY_VERIFY_WITH_TIMEOUT(!hud.panel()->isVisible(), 15000);
    EXPECT_EQ(hud.pendingStayMs(), 0);
}

TEST(ConfirmationHUD, FailureMessagesGetTheWarningSymbol) {
    const struct {
        const char* message;
        bool failed;
    } cases[] = {
        {"Couldn\xE2\x80\x99t Save Image", true},
        {"Couldn\xE2\x80\x99t Find an Image on the Clipboard", true},
        {"No Text Found", true},
        {"Copied to Clipboard", false},
        {"Nothing Copied", false}, // "No" followed by a letter
    };
    // One pill serves all the messages, so the symbol also has to change back once a success
    // follows a failure.
    ConfirmationHUD hud;
    for (const auto& c : cases) {
        const QString message = QString::fromUtf8(c.message);
        EXPECT_EQ(ConfirmationHUD::isFailure(message), c.failed) << c.message;
        hud.show(message);
        const QLabel* icon = nullptr;
        for (QLabel* l : hud.panel()->findChildren<QLabel*>()) {
            // The icon is recognised by its dynamic "symbol" property; on labels without it,
            // property() returns an invalid QVariant.
            if (l->property("symbol").isValid())
                icon = l;
        }
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->property("symbol").toString(),
                  c.failed ? QStringLiteral("exclamationmark.circle.fill") : QStringLiteral("checkmark.circle.fill"))
            << c.message;
    }
}

TEST(ConfirmationHUD, TextIsNeverMarkup) {
    ConfirmationHUD hud;
    // Holds tags and an entity, so any interpretation or escaping on the way to the label would
    // change the text compared at the end.
    const QString payload = QStringLiteral("<b>bold</b> &amp; <img src=x>");
    hud.show(QStringLiteral("QR Code Copied"), payload);
    for (const char* name : {"message", "detail"})
        EXPECT_EQ(label(hud.panel(), name)->textFormat(), Qt::PlainText) << name;
    EXPECT_EQ(label(hud.panel(), "detail")->text(), payload);
}

TEST(ConfirmationHUD, LongDetailIsCutToOneLine) {
    ConfirmationHUD hud;
    // One unbroken run of 400 letters, far wider than the line, with no reason after a colon to
    // preserve, so the ellipsis belongs at the very end.
    hud.show(QStringLiteral("Text Copied"), QString(400, u'W'));
    const QLabel* detail = label(hud.panel(), "detail");
    EXPECT_TRUE(detail->text().endsWith(QChar(0x2026)));
    EXPECT_LE(detail->sizeHint().width(), 380);
}

// A failure says why: a long path before the reason gives way in its middle,
// and the reason stays whole on the one line.
TEST(ConfirmationHUD, AFailureKeepsItsReasonWhole) {
    const QString longPath =
        QStringLiteral("~/dotfiles/machines/workstation/config/Corvilant/Corvilant.conf");
    // With the short reason the end of the path must survive as well, down to the file name. The
    // last two details fit and must appear without an ellipsis.
    const struct {
        const char* message;
        QString detail;
        QString shownEnd; // what the line ends with
        bool shortened;
    } cases[] = {
        {"Couldn\xE2\x80\x99t Save Settings", longPath + ": No space left on device",
         ": No space left on device", true},
        {"Couldn\xE2\x80\x99t Save Settings", longPath + ": Is a directory", "Corvilant.conf: Is a directory",
         true},
        {"Couldn\xE2\x80\x99t Save Settings", "~/.config/Corvilant/Corvilant.conf: Is a directory",
         "~/.config/Corvilant/Corvilant.conf: Is a directory", false},
        {"Couldn\xE2\x80\x99t Save to History", "No space left on device", "No space left on device", false},
    };
    ConfirmationHUD hud;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.detail.toStdString());
        hud.show(QString::fromUtf8(c.message), c.detail);
        const QLabel* detail = label(hud.panel(), "detail");
        const QString shown = detail->text();
        EXPECT_TRUE(shown.endsWith(c.shownEnd)) << shown.toStdString();
        EXPECT_EQ(shown.contains(QChar(0x2026)), c.shortened) << shown.toStdString();
        // Whole on the label as laid out, within the pill's line.
        EXPECT_LE(detail->fontMetrics().horizontalAdvance(shown), detail->width());
        EXPECT_LE(detail->width(), 380);
    }
}

TEST(ConfirmationHUD, APillShownDuringTheFadeOutKeepsItsFullStay) {
    ConfirmationHUD hud;
    hud.show(QStringLiteral("Copied to Clipboard"));
    hud.hide(); // the first pill starts fading out
    hud.show(QStringLiteral("Saved"));
    // Longer than the old fade: its end must not take the new pill away.
    QTest::qWait(ConfirmationHUD::fadeOutMs * 3);
    // This holds only while three fade times are shorter than the 1300 ms stay; with a longer fade
    // the new pill could rightly be gone by now.
    EXPECT_TRUE(hud.panel()->isVisible());
    // Still the full 1300 after the wait, so pendingStayMs() gives the length of the stay and not
    // the time left.
    EXPECT_EQ(hud.pendingStayMs(), 1300);
    QTRY_VERIFY_WITH_TIMEOUT(!hud.panel()->isVisible(), 15000);
}

} // namespace

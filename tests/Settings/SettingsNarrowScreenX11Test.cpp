// The settings window at 2x on a monitor narrower than its panes are meant to
// be: every pane fits the window's width, with no control cut or outside it.
#include "Settings/SettingsForm.h"
#include "Settings/SettingsTestSupport.h"
#include "Settings/SettingsWindowController.h"
#include "support/AppHarness.h"
#include "support/QtPrinting.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Read when the test's QApplication starts, before main's body runs.
const bool scaled = qputenv("QT_SCALE_FACTOR", "2");


// The X screen split into a wide monitor on the left and one 1020 device
// pixels wide (510 logical at 2x) on its right.
class NarrowMonitor {
public:
    static constexpr int width = 1020;

    NarrowMonitor() {
        const QRect root = QGuiApplication::primaryScreen()->virtualGeometry();
        const int rootWidth = root.width() * 2, rootHeight = root.height() * 2;
        const auto geometry = [](int x, int w, int h) {
            return QString("%1/300x%2/300+%3+0").arg(w).arg(h).arg(x);
        };
        ok = rootWidth > width &&
             AppHarness::xrandr({"--setmonitor", "NARROW-L", geometry(0, rootWidth - width, rootHeight), "screen"}) &&
             AppHarness::xrandr({"--setmonitor", "NARROW-R", geometry(rootWidth - width, width, rootHeight), "none"}) &&
             QTest::qWaitFor([] { return QGuiApplication::screens().size() == 2; }, 10000);
        for (QScreen* screen : QGuiApplication::screens()) {
            if (screen->geometry().width() * 2 == width)
                narrow = screen;
        }
        ok = ok && narrow;
    }
    ~NarrowMonitor() {
        AppHarness::xrandr({"--delmonitor", "NARROW-L"});
        AppHarness::xrandr({"--delmonitor", "NARROW-R"});
        (void)QTest::qWaitFor([] { return QGuiApplication::screens().size() == 1; }, 10000);
    }
    bool ok = false;
    QScreen* narrow = nullptr;
};

QString describe(const QWidget* w) {
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(w))
        text = label->text();
    else if (const auto* button = qobject_cast<const QAbstractButton*>(w))
        text = button->text();
    return QString::fromLatin1(w->metaObject()->className()) + " '" + w->objectName() + "' " + text.left(40);
}

// What shows a value or takes input, as opposed to the boxes that lay them out.
bool isControl(const QWidget* w) {
    return qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractButton*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QAbstractSpinBox*>(w);
}

} // namespace

TEST(SettingsNarrowScreenX11Test, EveryPaneFitsTheWidthOfANarrowMonitorAtTwoX) {
    ASSERT_TRUE(scaled);
    NarrowMonitor monitor;
    ASSERT_TRUE(monitor.ok);
    const QRect area = monitor.narrow->availableGeometry();
    QCursor::setPos(monitor.narrow->geometry().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::screenAt(QCursor::pos()) == monitor.narrow; }));

    // Every optional row shown.
    AppSettings settings;
    settings.windowBackground = WindowBackground::solidColor;
    settings.guideColor = RGBAColor(1, 0, 0, 1);
    settings.imageFormat = ImageFormat::jpeg;
    settings.saveFolderPath = QDir::homePath();
    SettingsFixture f(settings);
    f.loginItem.current = LoginItemStatus::requiresApproval;
    f.openKeyboard = [] {};
    SettingsWindowController& controller = f.make();
    controller.showWindow();
    QWidget* window = controller.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    for (SettingsTab tab : SettingsTabs::all) {
        SCOPED_TRACE(SettingsTabs::title(tab).toStdString());
        controller.selectTab(tab);
        QTest::qWait(50);
        QApplication::processEvents();
        EXPECT_TRUE(area.contains(window->frameGeometry()))
            << ::testing::PrintToString(window->frameGeometry()) << " outside "
            << ::testing::PrintToString(area);

        SettingsForm* pane = controller.pane(tab);
        const QRect inWindow = window->rect();
        const auto mapped = [&](const QWidget* w) {
            return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
        };
        EXPECT_TRUE(inWindow.contains(mapped(pane))) << ::testing::PrintToString(mapped(pane));
        auto* scroll = pane->findChild<QScrollArea*>();
        ASSERT_TRUE(scroll);
        const QRect viewport = mapped(scroll->viewport());
        EXPECT_TRUE(inWindow.contains(viewport)) << ::testing::PrintToString(viewport);
        if (scroll->verticalScrollBar()->isVisible()) {
            EXPECT_TRUE(inWindow.contains(mapped(scroll->verticalScrollBar())))
                << "scroll bar at " << ::testing::PrintToString(mapped(scroll->verticalScrollBar()));
        }

        for (QWidget* w : scroll->widget()->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(pane) || !isControl(w))
                continue;
            const QRect r = mapped(w);
            // Across: within the pane's view (it scrolls only up and down).
            EXPECT_TRUE(r.left() >= viewport.left() && r.right() <= viewport.right())
                << describe(w).toStdString() << " at " << ::testing::PrintToString(r) << ", view "
                << ::testing::PrintToString(viewport);
            const auto* label = qobject_cast<const QLabel*>(w);
            if (label && label->wordWrap()) {
                EXPECT_GE(w->height(), label->heightForWidth(w->width())) << describe(w).toStdString();
            } else {
                // Never narrower than it can be drawn whole (a long name in a
                // label that elides shows its ellipsis).
                EXPECT_GE(w->width(), w->minimumSizeHint().width()) << describe(w).toStdString();
            }
        }
    }
}

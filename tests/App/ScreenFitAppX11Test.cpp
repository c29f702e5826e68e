// The application's windows on small and scaled screens: each one opens with
// its frame inside the work area, and the editor's output controls and close
// button stay on screen and work. Each screen is a session of its own
// (scripts/with-x11 --size), in which this file runs again.
#include "Editor/ToolbarView.h"
#include "Platform/Shortcut.h"
#include "Platform/X11Connection.h"
#include "Platform/X11Util.h"
#include "Settings/SettingsStore.h"
#include "Support/WindowActivation.h"
#include "support/AccessibleTexts.h"
#include "support/AppHarness.h"
#include "support/QtPrinting.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const char* const sessionVariable = "CORVILANT_FIT_SCALE";

xcb_connection_t* conn() {
    return X11Connection::connection();
}

xcb_atom_t atom(const char* name) {
    return X11Connection::atom(name);
}

QString nameOf(quint32 window) {
    auto r =
        X11Util::get(xcb_get_property_reply, conn(),
                     xcb_get_property(conn(), 0, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 0, 256));
    if (!r || r->format != 8)
        return {};
    return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(r.get())),
                             xcb_get_property_value_length(r.get()));
}

// The managed, visible window of the application titled exactly `title`.
std::optional<quint32> findWindow(const AppHarness& app, const QString& title) {
    const QVector<uint32_t> managed =
        X11Util::cardinals(conn(), X11Connection::rootWindow(), atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    const QStringList args{QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                           QStringLiteral("--pid"),  QString::number(app.pid()),
                           QStringLiteral("--name"), "^" + title + "$"};
    for (const QByteArray& line : AppHarness::output(QStringLiteral("xdotool"), args).split('\n')) {
        const quint32 id = line.trimmed().toUInt();
        if (id && managed.contains(id) && nameOf(id) == title)
            return id;
    }
    return std::nullopt;
}

std::optional<quint32> waitForWindow(const AppHarness& app, const QString& title) {
    std::optional<quint32> id;
    AppHarness::waitFor([&] { return (id = findWindow(app, title)).has_value(); });
    return id;
}

// The window manager's frame around the window, in root coordinates.
QRect frameOf(quint32 window) {
    X11Util::Geometry g;
    const xcb_window_t frame = X11Util::topLevel(conn(), window);
    if (frame == XCB_WINDOW_NONE || !X11Util::geometry(conn(), frame, &g))
        return {};
    return g.rect;
}

QRect clientOf(quint32 window) {
    X11Util::Geometry g;
    if (!X11Util::geometry(conn(), window, &g))
        return {};
    auto t = X11Util::get(xcb_translate_coordinates_reply, conn(),
                          xcb_translate_coordinates(conn(), window, X11Connection::rootWindow(), 0, 0));
    return t ? QRect(QPoint(t->dst_x, t->dst_y), g.rect.size()) : QRect();
}

QRect workArea() {
    const QVector<uint32_t> v =
        X11Util::cardinals(conn(), X11Connection::rootWindow(), atom("_NET_WORKAREA"), XCB_ATOM_CARDINAL, 4);
    return v.size() == 4 ? QRect(int(v[0]), int(v[1]), int(v[2]), int(v[3])) : QRect();
}

// Once the window manager has placed it and it stayed there a moment.
QRect settledFrame(quint32 window) {
    QRect last;
    AppHarness::waitFor([&] {
        const QRect now = frameOf(window);
        const bool same = now == last && now.isValid();
        last = now;
        QTest::qWait(150);
        return same;
    });
    return last;
}

bool click(QPoint p) {
    return AppHarness::xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()),
                                QStringLiteral("click"), QStringLiteral("1")});
}

// The accent-filled Copy button: the right-most run of columns of the
// toolbar strip that the highlight colour fills nearly top to bottom (the
// accent-coloured glyphs of other controls are thinner).
std::optional<QRect> copyButton(const QRect& client, int scale) {
    const QRect strip(client.x(), client.y(), client.width(), 110 * scale);
    const QImage image = AppHarness::grabScreen(strip);
    const QColor accent = QPalette().color(QPalette::Highlight);
    const auto isAccent = [&](int x, int y) {
        const QColor c = image.pixelColor(x, y);
        return std::abs(c.red() - accent.red()) + std::abs(c.green() - accent.green()) +
                   std::abs(c.blue() - accent.blue()) <
               12;
    };
    // From its right edge leftwards to the gap before it (its icon and
    // label leave accent above and below them).
    QRect found;
    for (int x = image.width() - 1; x >= image.width() / 2; --x) {
        QRect column;
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            if (isAccent(x, y)) {
                column |= QRect(x, y, 1, 1);
                ++count;
            }
        }
        if (found.isEmpty() && count < 17 * scale)
            continue;
        if (count == 0)
            break;
        found |= column;
    }
    if (found.isEmpty())
        return std::nullopt;
    return found.translated(strip.topLeft());
}

// Runs the test `name` of this file again inside a session of its own, whose
// tray reserves its strip along the top of the screen as panels do: the work
// area is smaller than the screen there.
void runInSession(const QString& size, int scale, const QString& name) {
    QProcess session;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(sessionVariable, QString::number(scale));
    session.setProcessEnvironment(env);
    session.setProcessChannelMode(QProcess::MergedChannels);
    session.start(QStringLiteral(TEST_SOURCE_DIR "/../scripts/with-x11"),
                  {QStringLiteral("--size"), size, QStringLiteral("--tray-args"),
                   QStringLiteral("--SetPartialStrut true"), QStringLiteral("--"),
                   QCoreApplication::applicationFilePath(), QStringLiteral("--test-file=ScreenFitAppX11Test"),
                   QStringLiteral("--gtest_filter=ScreenFitAppX11Test.") + name});
    const bool ended = session.waitForFinished(240000);
    const QByteArray output = session.readAll();
    EXPECT_TRUE(ended && session.exitStatus() == QProcess::NormalExit && session.exitCode() == 0)
        << size.toStdString() << " at " << scale << "x:\n"
        << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

bool inSession() {
    return qEnvironmentVariableIsSet(sessionVariable);
}

// The controls of the editor's toolbar that show, as a screen reader finds
// them: the labelled leaves under the parent of the "Copy" button.
struct ToolbarControls {
    QRect strip;
    std::vector<AccessibleObject> controls;
};

std::optional<ToolbarControls> toolbarControls(qint64 pid) {
    const std::vector<AccessibleObject> all = accessibleObjects(pid);
    const auto copy = std::find_if(all.begin(), all.end(), [](const AccessibleObject& o) {
        return o.name == QLatin1String("Copy") && o.showing && o.parent >= 0;
    });
    if (copy == all.end())
        return std::nullopt;
    const int toolbar = copy->parent;
    const auto under = [&](int index) {
        for (int i = all[size_t(index)].parent; i >= 0; i = all[size_t(i)].parent) {
            if (i == toolbar)
                return true;
        }
        return false;
    };
    ToolbarControls found{all[size_t(toolbar)].extents, {}};
    for (size_t i = 0; i < all.size(); ++i) {
        const AccessibleObject& o = all[i];
        if (o.children == 0 && o.showing && !(o.name.isEmpty() && o.description.isEmpty()) && under(int(i)))
            found.controls.push_back(o);
    }
    return found;
}

QString describe(const AccessibleObject& o) {
    return (o.name.isEmpty() ? o.description.left(24) : o.name) + ' ' +
           QString::fromStdString(::testing::PrintToString(o.extents));
}

const Shortcut historyKey = *Shortcut::fromQt(Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);

} // namespace

TEST(ScreenFitAppX11Test, EveryWindowFitsSmallAndScaledScreens) {
    if (inSession())
        GTEST_SKIP() << "the sessions' own run";
    runInSession(QStringLiteral("1024x768"), 1, QStringLiteral("WindowsOpenInsideTheWorkArea"));
    runInSession(QStringLiteral("1366x768"), 1, QStringLiteral("WindowsOpenInsideTheWorkArea"));
    runInSession(QStringLiteral("1920x1080"), 2, QStringLiteral("WindowsOpenInsideTheWorkArea"));
}

TEST(ScreenFitAppX11Test, WindowsOpenInsideTheWorkArea) {
    if (!inSession())
        GTEST_SKIP() << "runs inside a session of its own screen size";
    const int scale = qEnvironmentVariableIntValue(sessionVariable);
    // Once the tray has reserved its strip.
    QRect area;
    ASSERT_TRUE(AppHarness::waitFor([&] {
        area = workArea();
        return area.isValid() && area.height() < QGuiApplication::primaryScreen()->geometry().height();
    })) << "the work area is the whole screen: "
        << ::testing::PrintToString(area);
    QProcessEnvironment scaled;
    scaled.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
    AppHarness app(AppHarness::Options{{}, {}, scaled, {}});
    app.configure(
        [](AppSettings& s) {
            // The output buttons leave the editor open.
            s.rules.storage.insert(QStringLiteral("afterScreenCapture"), {QStringLiteral("openEditor")});
            s.rules.storage.insert(QStringLiteral("copyShortcut"), {QStringLiteral("copyImage")});
            s.rules.storage.insert(QStringLiteral("saveShortcut"), {QStringLiteral("saveToDefaultFolder")});
            s.rules.storage.insert(QStringLiteral("afterPin"), QStringList());
        },
        {{QStringLiteral("showHistory"), historyKey}});
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForReady()) << app.log().toStdString();
    const auto expectInside = [&](const char* what, quint32 window) {
        const QRect frame = settledFrame(window);
        EXPECT_TRUE(area.contains(frame)) << what << ": frame " << ::testing::PrintToString(frame)
                                          << " outside the work area " << ::testing::PrintToString(area);
    };

    // The editor, its output controls and its close button.
    ASSERT_TRUE(
        AppHarness::xdotool({QStringLiteral("mousemove"), QStringLiteral("300"), QStringLiteral("300")}));
    ASSERT_TRUE(AppHarness::key(QStringLiteral("ctrl+shift+1")));
    std::optional<quint32> editor = waitForWindow(app, QStringLiteral("Corvilant"));
    ASSERT_TRUE(editor) << app.log().toStdString();
    expectInside("the editor", *editor);
    const QRect client = clientOf(*editor);
    const std::optional<QRect> copy = copyButton(client, scale);
    ASSERT_TRUE(copy) << "no Copy button in the editor's toolbar";
    EXPECT_TRUE(client.contains(*copy))
        << ::testing::PrintToString(*copy) << " outside " << ::testing::PrintToString(client);
    ASSERT_TRUE(click(copy->center()));
    EXPECT_TRUE(AppHarness::waitForClipboard(QStringLiteral("image/png"))) << "Copy did nothing";
    // Save and Pin: the icon buttons just before Copy (28 × 26 each, 2 apart,
    // 8 before Copy).
    const QPoint save(copy->left() - (8 + 14) * scale, copy->center().y());
    ASSERT_TRUE(click(save));
    EXPECT_TRUE(AppHarness::waitFor([&] {
        return !QDir(app.desktopDirectory()).entryList(QDir::Files).isEmpty();
    })) << "Save wrote nothing to "
        << app.desktopDirectory().toStdString();

    // Settings, from the editor.
    ASSERT_TRUE(AppHarness::xdotool(
        {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(*editor)}));
    QTest::qWait(3 * WindowActivation::retryMs);
    ASSERT_TRUE(AppHarness::key(QStringLiteral("ctrl+comma")));
    const std::optional<quint32> settings = waitForWindow(app, QStringLiteral("General"));
    ASSERT_TRUE(settings) << app.log().toStdString();
    expectInside("Settings", *settings);

    // History.
    ASSERT_TRUE(AppHarness::key(QStringLiteral("ctrl+shift+h")));
    const std::optional<quint32> history = waitForWindow(app, QStringLiteral("History"));
    ASSERT_TRUE(history) << app.log().toStdString();
    expectInside("History", *history);

    // The editor's close button, at the right end of its title bar.
    const QRect frame = frameOf(*editor);
    const QRect inner = clientOf(*editor);
    ASSERT_TRUE(AppHarness::xdotool(
        {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(*editor)}));
    ASSERT_TRUE(click(QPoint(frame.right() - (inner.top() - frame.top()) / 2,
                             frame.top() + (inner.top() - frame.top()) / 2)));
    EXPECT_TRUE(AppHarness::waitFor([&] { return !findWindow(app, QStringLiteral("Corvilant")); }))
        << "the close button did not close the editor";

    // Pin, in an editor opened again (a pin stays above everything).
    ASSERT_TRUE(
        AppHarness::xdotool({QStringLiteral("mousemove"), QStringLiteral("300"), QStringLiteral("300")}));
    ASSERT_TRUE(AppHarness::key(QStringLiteral("ctrl+shift+1")));
    editor = waitForWindow(app, QStringLiteral("Corvilant"));
    ASSERT_TRUE(editor) << app.log().toStdString();
    settledFrame(*editor);
    const std::optional<QRect> copyAgain = copyButton(clientOf(*editor), scale);
    ASSERT_TRUE(copyAgain);
    ASSERT_TRUE(click(QPoint(copyAgain->left() - (8 + 28 + 2 + 14) * scale, copyAgain->center().y())));
    EXPECT_TRUE(waitForWindow(app, QStringLiteral("Pin"))) << "Pin showed no pin" << app.log().toStdString();
    ASSERT_TRUE(app.terminate());

    // Onboarding, where the screen cannot be recorded.
    QProcessEnvironment wayland = scaled;
    wayland.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    AppHarness welcome(AppHarness::Options{{}, {}, wayland, {}});
    ASSERT_TRUE(welcome.start());
    const std::optional<quint32> onboarding = waitForWindow(welcome, QStringLiteral("Welcome to Corvilant"));
    ASSERT_TRUE(onboarding) << welcome.log().toStdString();
    expectInside("onboarding", *onboarding);
}

TEST(ScreenFitAppX11Test, EditorToolbarControlsStayApartOnSmallScaledScreens) {
    if (inSession())
        GTEST_SKIP() << "the sessions' own run";
    runInSession(QStringLiteral("1280x800"), 2, QStringLiteral("EditorToolbarControlsDoNotOverlap"));
    runInSession(QStringLiteral("1024x768"), 2, QStringLiteral("EditorToolbarControlsDoNotOverlap"));
}

TEST(ScreenFitAppX11Test, EditorToolbarControlsDoNotOverlap) {
    if (!inSession())
        GTEST_SKIP() << "runs inside a session of its own screen size";
    const int scale = qEnvironmentVariableIntValue(sessionVariable);
    QProcessEnvironment environment = accessibleEnvironment();
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
    AppHarness app(AppHarness::Options{{}, {}, environment, {}});
    app.configure([](AppSettings& s) {
        s.rules.storage.insert(QStringLiteral("afterScreenCapture"), {QStringLiteral("openEditor")});
    });
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForReady()) << app.log().toStdString();
    ASSERT_TRUE(
        AppHarness::xdotool({QStringLiteral("mousemove"), QStringLiteral("300"), QStringLiteral("300")}));
    ASSERT_TRUE(AppHarness::key(QStringLiteral("ctrl+shift+1")));
    const std::optional<quint32> editor = waitForWindow(app, QStringLiteral("Corvilant"));
    ASSERT_TRUE(editor) << app.log().toStdString();
    settledFrame(*editor);
    const QRect client = clientOf(*editor);

    // The tool's own controls: none with select, the widest style controls
    // with the rectangle, then the crop buttons. The colour button's going,
    // "Fill" and "Apply" tell that the tool's key reached the canvas.
    struct Step {
        const char* key;
        const char* control;
        bool shown;
    };
    for (const Step& step : {Step{"v", "Color", false}, Step{"r", "Fill", true}, Step{"c", "Apply", true}}) {
        ASSERT_TRUE(AppHarness::key(QString::fromLatin1(step.key)));
        std::optional<ToolbarControls> toolbar;
        ASSERT_TRUE(AppHarness::waitFor([&] {
            toolbar = toolbarControls(app.pid());
            return toolbar &&
                   step.shown == std::any_of(toolbar->controls.begin(), toolbar->controls.end(),
                                             [&](const AccessibleObject& o) {
                                                 return o.name == QLatin1String(step.control) ||
                                                        o.description == QLatin1String(step.control);
                                             });
        })) << step.key
            << ": " << app.log().toStdString();
        const std::vector<AccessibleObject>& shown = toolbar->controls;
        EXPECT_GE(shown.size(), 20u) << step.key;
        // Too narrow for one row even compact: the strip takes more rows,
        // all of it inside the window (the reader's extents are logical).
        EXPECT_GE(toolbar->strip.height(), 2 * ToolbarView::rowHeight) << step.key << ": one row";
        // Narrower still, the readout and output buttons go compact too: what
        // does not fit is in the menu of "More".
        if (client.width() / scale < 600) {
            EXPECT_TRUE(
                std::any_of(shown.begin(), shown.end(),
                            [](const AccessibleObject& o) { return o.name == QLatin1String("More"); }))
                << step.key << ": no More button";
        }
        const QRect strip(toolbar->strip.topLeft() * scale, toolbar->strip.size() * scale);
        EXPECT_TRUE(client.contains(strip)) << step.key << ": the toolbar " << ::testing::PrintToString(strip)
                                            << " outside the window " << ::testing::PrintToString(client);
        for (size_t i = 0; i < shown.size(); ++i) {
            EXPECT_TRUE(toolbar->strip.contains(shown[i].extents))
                << step.key << ": " << describe(shown[i]).toStdString() << " outside the toolbar "
                << ::testing::PrintToString(toolbar->strip);
            for (size_t j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE(shown[i].extents.intersects(shown[j].extents))
                    << step.key << ": " << describe(shown[i]).toStdString() << " overlaps "
                    << describe(shown[j]).toStdString();
        }
    }
    ASSERT_TRUE(app.terminate());
}

/*
 * Operates the settings window through its real widgets and checks what reaches the settings
 * store, what is persisted and what the controls then show. A test usually sets up a
 * SettingsFixture, optionally with a starting record, has it make the window controller, shows the
 * window, finds controls by object name and acts on them. Results are read from f.store for the
 * live record and from f.stored() or f.storedBytes() for the persisted one. Object names, combo
 * box positions and stepper ranges are therefore a contract between the panes and these tests.
 */
#include "Settings/AdvancedSettingsView.h"
#include "Settings/GeneralSettingsView.h"
#include "Settings/SaveSettingsView.h"
#include "Settings/SettingsControls.h"
#include "Settings/WorkflowSettingsView.h"
#include "Settings/SettingsTestSupport.h"

#include "support/ProportionalDigits.h"
#include "support/QtPrinting.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Both the type and the object name have to match, anywhere below the pane. A miss is reported
// with the name, but null is still returned, so the message comes out before a caller uses the
// pointer.
template <typename T>
T* control(SettingsWindowController& window, SettingsTab tab, const QString& name) {
    T* widget = window.pane(tab)->findChild<T*>(name);
    EXPECT_NE(widget, nullptr) << name.toStdString();
    return widget;
}

// The dialog is not modal, so click() returns while it is open and the colour can be set from
// here. Accepting it is what finishes the choice. The ASSERT leaves just this helper, not the
// calling test.
void pickColor(ColorWell* well, const QColor& color) {
    well->click();
    ASSERT_NE(well->dialog(), nullptr);
    EXPECT_EQ(well->dialog()->isModal(), false);
    well->dialog()->setCurrentColor(color);
    well->dialog()->accept();
}

// One control and the single setting it writes: act operates the widget, expect makes the same
// change to a default record.
struct BindingCase {
    const char* name;
    SettingsTab tab;
    std::function<void(SettingsWindowController&)> act;
    std::function<void(AppSettings&)> expect;
};

// GoogleTest finds this by the argument's namespace and uses it in its messages; without it the
// struct would be printed as raw bytes.
void PrintTo(const BindingCase& c, std::ostream* os) {
    *os << c.name;
}

class ControlBinding : public ::testing::TestWithParam<BindingCase> {};

// Half transparent on purpose: a colour well without opacity has to drop the 128 and store a fully
// opaque colour.
const QColor picked(12, 34, 56, 128);

// Starting values are the defaults, so the steppers show their step sizes: 20000 goes up by 5000
// to 25000, and 20 goes down by 1 to 19. The quality slider counts in thousandths, hence 500 for
// 0.5. Combo boxes are set by position, so reordering their items breaks these rows.
const BindingCase bindingCases[] = {
    {"windowBackground", SettingsTab::general,
     [](auto& w) { control<QComboBox>(w, SettingsTab::general, "windowBackground")->setCurrentIndex(2); },
     [](AppSettings& s) { s.windowBackground = WindowBackground::solidColor; }},
    {"windowBackgroundColor", SettingsTab::general,
     [](auto& w) { pickColor(control<ColorWell>(w, SettingsTab::general, "windowBackgroundColor"), picked); },
     // The background colour offers no opacity.
     [](AppSettings& s) { s.windowBackgroundColor = RGBAColor(QColor(12, 34, 56)); }},
    {"showGuideLines", SettingsTab::general,
     [](auto& w) { control<SettingsToggle>(w, SettingsTab::general, "showGuideLines")->click(); },
     [](AppSettings& s) { s.showGuideLines = false; }},
    {"guideMode", SettingsTab::general,
     [](auto& w) { control<QComboBox>(w, SettingsTab::general, "guideMode")->setCurrentIndex(1); },
     [](AppSettings& s) { s.guideColor = RGBAColor(0, 199.0 / 255.0, 190.0 / 255.0, 1); }},
    {"showMagnifier", SettingsTab::general,
     [](auto& w) { control<SettingsToggle>(w, SettingsTab::general, "showMagnifier")->click(); },
     [](AppSettings& s) { s.showMagnifier = true; }},
    {"dimensionUnit", SettingsTab::general,
     [](auto& w) { control<QComboBox>(w, SettingsTab::general, "dimensionUnit")->setCurrentIndex(1); },
     [](AppSettings& s) { s.dimensionUnit = AppSettings::DimensionUnit::points; }},
    {"scrollSpeed", SettingsTab::general,
     [](auto& w) { control<QComboBox>(w, SettingsTab::general, "scrollSpeed")->setCurrentIndex(0); },
     [](AppSettings& s) { s.scrollSpeed = AppSettings::ScrollSpeed::slow; }},
    {"scrollMaxHeight", SettingsTab::general,
     [](auto& w) { control<QSpinBox>(w, SettingsTab::general, "scrollMaxHeight")->stepUp(); },
     [](AppSettings& s) { s.scrollMaxHeight = 25000; }},
    {"historyLimit", SettingsTab::general,
     [](auto& w) { control<QSpinBox>(w, SettingsTab::general, "historyLimit")->stepDown(); },
     [](AppSettings& s) { s.historyLimit = 19; }},
    {"imageFormat", SettingsTab::save,
     [](auto& w) { control<QComboBox>(w, SettingsTab::save, "imageFormat")->setCurrentIndex(1); },
     [](AppSettings& s) { s.imageFormat = ImageFormat::jpeg; }},
    {"jpegQuality", SettingsTab::save,
     [](auto& w) { control<QSlider>(w, SettingsTab::save, "jpegQuality")->setValue(500); },
     [](AppSettings& s) { s.jpegQuality = 0.5; }},
    {"downscaleToStandardResolution", SettingsTab::save,
     [](auto& w) { control<SettingsToggle>(w, SettingsTab::save, "downscaleToStandardResolution")->click(); },
     [](AppSettings& s) { s.downscaleToStandardResolution = true; }},
    {"filenameTemplate", SettingsTab::save,
     [](auto& w) {
         auto* field = control<QLineEdit>(w, SettingsTab::save, "filenameTemplate");
         // Moves the cursor to the end without selecting, so the typed text is added to the
         // template instead of replacing it.
         field->end(false);
         QTest::keyClicks(field, " x");
     },
     [](AppSettings& s) { s.filenameTemplate += QStringLiteral(" x"); }},
    {"workflow", SettingsTab::workflow,
     [](auto& w) { control<QCheckBox>(w, SettingsTab::workflow, "afterAreaCapture.saveToDefaultFolder")->click(); },
     [](AppSettings& s) {
         // The new action lands between the two default ones: the list follows a fixed order of
         // actions, not the order in which boxes were ticked.
         s.rules.storage.insert(QStringLiteral("afterAreaCapture"),
                                {QStringLiteral("copyImage"), QStringLiteral("saveToDefaultFolder"),
                                 QStringLiteral("openEditor")});
     }},
    {"confirmationStyle", SettingsTab::advanced,
     [](auto& w) { control<QComboBox>(w, SettingsTab::advanced, "confirmationStyle")->setCurrentIndex(1); },
     [](AppSettings& s) { s.confirmationStyle = ConfirmationStyle::notification; }},
    {"editorAlwaysOnTop", SettingsTab::advanced,
     [](auto& w) { control<SettingsToggle>(w, SettingsTab::advanced, "editorAlwaysOnTop")->click(); },
     [](AppSettings& s) { s.editorAlwaysOnTop = true; }},
    {"editorZoom", SettingsTab::advanced,
     [](auto& w) { control<QComboBox>(w, SettingsTab::advanced, "editorZoom")->setCurrentIndex(1); },
     [](AppSettings& s) { s.editorZoom = AppSettings::EditorZoom::actualSize; }},
    {"hideMenuBarIcon", SettingsTab::advanced,
     [](auto& w) { control<SettingsToggle>(w, SettingsTab::advanced, "hideMenuBarIcon")->click(); },
     [](AppSettings& s) { s.hideMenuBarIcon = true; }},
    {"scrollReversed", SettingsTab::advanced,
     [](auto& w) { control<SettingsToggle>(w, SettingsTab::advanced, "scrollReversed")->click(); },
     [](AppSettings& s) { s.scrollReversed = true; }},
    {"ocrJoinLines", SettingsTab::advanced,
     [](auto& w) { control<SettingsToggle>(w, SettingsTab::advanced, "ocrJoinLines")->click(); },
     [](AppSettings& s) { s.ocrJoinLines = true; }},
    {"ocrLanguages", SettingsTab::advanced,
     [](auto& w) { control<QCheckBox>(w, SettingsTab::advanced, "language.de-DE")->click(); },
     [](AppSettings& s) { s.ocrLanguages.append(QStringLiteral("de-DE")); }},
};

} // namespace

// The whole record is compared, not just the one field, so a control that disturbs another setting
// fails as well. The second comparison shows that the change was also persisted, without any
// separate save step.
TEST_P(ControlBinding, WritesItsOneFieldAndPersistsIt) {
    const BindingCase& c = GetParam();
    SettingsFixture f;
    SettingsWindowController& window = f.make();
    window.selectTab(c.tab);
    window.showWindow();
    c.act(window);
    AppSettings expected;
    c.expect(expected);
    EXPECT_TRUE(f.store->settings() == expected);
    EXPECT_TRUE(f.stored() == expected);
}

// The case name ends the test name, as in
// Panes/ControlBinding.WritesItsOneFieldAndPersistsIt/historyLimit. Names must therefore be unique
// within the table and consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Panes, ControlBinding, ::testing::ValuesIn(bindingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsPanes, LoadingWritesNothingEvenWhenAValueIsClampedForDisplay) {
    // Values a control cannot show as they are, such as a history limit of 0 where the stepper
    // starts at 1, and a language that is not on offer. Filling the controls must not send the
    // adjusted values back to the store.
    AppSettings odd;
    odd.historyLimit = 0;
    odd.scrollMaxHeight = 3;
    odd.jpegQuality = 0.05;
    odd.imageFormat = ImageFormat::jpeg;
    odd.ocrLanguages = {QStringLiteral("xx-XX")};
    SettingsFixture f(odd);
    const QVariant before = f.storedBytes();
    // Set up before the window is made, so that a write during construction is counted too.
    QSignalSpy assignments(f.store.get(), &SettingsStore::settingsChanged);

    SettingsWindowController& window = f.make();
    window.showWindow();
    // Visiting each tab and then closing and reopening the window covers the first load of the
    // panes as well as later ones.
    for (SettingsTab tab : SettingsTabs::all)
        window.selectTab(tab);
    window.window()->close();
    window.showWindow();

    EXPECT_EQ(assignments.count(), 0);
    EXPECT_EQ(f.storedBytes(), before);
    // The record keeps its 0 while the stepper displays 1; likewise the height stays 3 in the
    // store and shows as 5000, the lowest height on offer.
    EXPECT_EQ(f.store->settings().historyLimit, 0);
    EXPECT_EQ(control<QSpinBox>(window, SettingsTab::general, "historyLimit")->value(), 1);
    EXPECT_EQ(control<QSpinBox>(window, SettingsTab::general, "scrollMaxHeight")->value(), 5000);
}

// Normal speed and the in-app confirmation are already the defaults at these positions. Nothing
// has been written before, so an invalid QVariant shows that no write took place at all, not even
// one of identical values.
TEST(SettingsPanes, ChoosingTheValueAlreadyHeldStoresNothing) {
    SettingsFixture f;
    SettingsWindowController& window = f.make();
    window.showWindow();
    control<QComboBox>(window, SettingsTab::general, "scrollSpeed")->setCurrentIndex(1);
    control<QComboBox>(window, SettingsTab::advanced, "confirmationStyle")->setCurrentIndex(0);
    EXPECT_FALSE(f.storedBytes().isValid());
}

// The controls exist and are shown before the store changes, so this covers the way back from the
// store to the widgets, one control of each kind.
TEST(SettingsPanes, FollowAChangeMadeElsewhere) {
    SettingsFixture f;
    SettingsWindowController& window = f.make();
    window.showWindow();
    // A copy of the whole record is edited and handed back in one call, so the fields not
    // mentioned here keep their values.
    AppSettings changed = f.store->settings();
    changed.showMagnifier = true;
    changed.imageFormat = ImageFormat::heic;
    changed.historyLimit = 42;
    changed.rules.set(WorkflowAction::pin, true, WorkflowTrigger::afterScreenCapture);
    f.store->setSettings(changed);
    EXPECT_TRUE(control<SettingsToggle>(window, SettingsTab::general, "showMagnifier")->isChecked());
    EXPECT_EQ(control<QSpinBox>(window, SettingsTab::general, "historyLimit")->value(), 42);
    EXPECT_EQ(control<QComboBox>(window, SettingsTab::save, "imageFormat")->currentIndex(), 2);
    EXPECT_TRUE(control<QCheckBox>(window, SettingsTab::workflow, "afterScreenCapture.pin")->isChecked());
}

// General

TEST(GeneralPane, DefaultsShowAsTheyShould) {
    // Set before the window is built, because the steppers format with the locale they get then:
    // the comma in "20,000 px" comes from it. The default locale is shared by the whole process,
    // which is why the test puts the C locale back at the end.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    SettingsFixture f;
    SettingsWindowController& window = f.make();
    window.showWindow();
    auto* pane = window.pane(SettingsTab::general);
    EXPECT_EQ(control<QComboBox>(window, SettingsTab::general, "windowBackground")->currentText(), "Transparent");
    // isVisibleTo() asks whether the widget itself or a parent below the pane is hidden, so the
    // answer does not depend on the state of the window.
    EXPECT_FALSE(control<ColorWell>(window, SettingsTab::general, "windowBackgroundColor")->isVisibleTo(pane));
    EXPECT_TRUE(control<SettingsToggle>(window, SettingsTab::general, "showGuideLines")->isChecked());
    EXPECT_EQ(control<QComboBox>(window, SettingsTab::general, "guideMode")->currentText(), "Automatic");
    EXPECT_FALSE(control<ColorWell>(window, SettingsTab::general, "guideColor")->isVisibleTo(pane));
    EXPECT_FALSE(control<SettingsToggle>(window, SettingsTab::general, "showMagnifier")->isChecked());
    EXPECT_EQ(control<QComboBox>(window, SettingsTab::general, "dimensionUnit")->currentText(), "Pixels");
    EXPECT_EQ(control<QComboBox>(window, SettingsTab::general, "scrollSpeed")->currentText(), "Normal");
    EXPECT_EQ(control<QSpinBox>(window, SettingsTab::general, "scrollMaxHeight")->text(), "20,000 px");
    EXPECT_EQ(control<QSpinBox>(window, SettingsTab::general, "historyLimit")->text(), "20 captures");
    bool footerShown = false;
    // The footer is looked for by its text, and it must be visible as well, since a hidden label
    // with the right text would not help the user.
    for (QLabel* label : pane->findChildren<QLabel*>())
        footerShown |= label->text() == GeneralSettingsView::backgroundFooter(0) && label->isVisibleTo(pane);
    EXPECT_TRUE(footerShown);
    QLocale::setDefault(QLocale::c());
}

TEST(GeneralPane, BackgroundColourLabelFollowsTheBackground) {
    SettingsFixture f;
    SettingsWindowController& window = f.make();
    window.showWindow();
    auto* background = control<QComboBox>(window, SettingsTab::general, "windowBackground");
    auto* well = control<ColorWell>(window, SettingsTab::general, "windowBackgroundColor");
    // Positions 1 and 2 both use the colour, but under different labels: behind a wallpaper it is
    // just the fallback. For the other two the well is hidden and its label does not matter.
    const struct {
        int index;
        bool shown;
        QString label;
    } cases[] = {{0, false, {}}, {1, true, "Fallback Color"}, {2, true, "Color"}, {3, false, {}}};
    for (const auto& c : cases) {
        background->setCurrentIndex(c.index);
        EXPECT_EQ(well->isVisibleTo(window.window()), c.shown) << c.index;
        if (c.shown) {
            EXPECT_EQ(well->accessibleName(), c.label);
        }
    }
    // The background is stored opaque, so its well offers no opacity, whereas the guide colour may
    // be translucent.
    EXPECT_FALSE(well->showsOpacity());
    EXPECT_TRUE(control<ColorWell>(window, SettingsTab::general, "guideColor")->showsOpacity());
}

// Going back to automatic removes the stored colour altogether. Choosing custom again therefore
// begins with the preset teal, not with the red picked earlier.
TEST(GeneralPane, CustomGuideColourStartsAfreshAndFollowsTheGuideToggle) {
    SettingsFixture f;
    SettingsWindowController& window = f.make();
    window.showWindow();
    auto* mode = control<QComboBox>(window, SettingsTab::general, "guideMode");
    auto* well = control<ColorWell>(window, SettingsTab::general, "guideColor");
    mode->setCurrentIndex(1);
    EXPECT_TRUE(well->isVisibleTo(window.window()));
    pickColor(well, QColor(255, 0, 0));
    EXPECT_TRUE(f.store->settings().guideColor == RGBAColor(1, 0, 0, 1));
    mode->setCurrentIndex(0);
    EXPECT_FALSE(f.store->settings().guideColor.has_value());
    EXPECT_FALSE(well->isVisibleTo(window.window()));
    mode->setCurrentIndex(1);
    EXPECT_TRUE(f.store->settings().guideColor == RGBAColor(0, 199.0 / 255.0, 190.0 / 255.0, 1));

    // Turning the guides off disables both controls but keeps the custom mode and its colour, so
    // they are still there when the guides are turned on again.
    control<SettingsToggle>(window, SettingsTab::general, "showGuideLines")->click();
    EXPECT_FALSE(mode->isEnabled());
    EXPECT_FALSE(well->isEnabled());
    EXPECT_EQ(mode->currentIndex(), 1);
    EXPECT_TRUE(f.store->settings().guideColor.has_value());
}

TEST(GeneralPane, SteppersStopAtTheirBounds) {
    AppSettings s;
    s.scrollMaxHeight = 60000;
    s.historyLimit = 1;
    SettingsFixture f(s);
    SettingsWindowController& window = f.make();
    window.showWindow();
    // Both start at the end of their range, and a step outward must leave the value alone, not
    // wrap round. The step down from 60000 to 55000 afterwards shows that the stepper still works.
    control<QSpinBox>(window, SettingsTab::general, "scrollMaxHeight")->stepUp();
    control<QSpinBox>(window, SettingsTab::general, "historyLimit")->stepDown();
    EXPECT_EQ(f.store->settings().scrollMaxHeight, 60000);
    EXPECT_EQ(f.store->settings().historyLimit, 1);
    control<QSpinBox>(window, SettingsTab::general, "scrollMaxHeight")->stepDown();
    EXPECT_EQ(f.store->settings().scrollMaxHeight, 55000);
}

// Typed digits count once finished (Return or focus leaving), as the nearest
// whole step within the range; until then nothing is stored.
TEST(GeneralPane, SteppersTakeTypedDigitsOnceFinished) {
    struct Case {
        const char* name;
        const char* keys;
        bool byReturn; // else by focus leaving
        int expected;
    };
    // Heights snap to multiples of 5000: 12345 is closer to 10000 than to 15000, and 57600 is
    // closer to 60000 than to 55000. History limits run from 1 to 200 in steps of 1, so 2500
    // becomes 200 and 0 becomes 1.
    const Case cases[] = {
        {"historyLimit", "7", true, 7},
        {"historyLimit", "150", false, 150},
        {"historyLimit", "2500", true, 200}, // out of range: the nearest limit
        {"historyLimit", "0", true, 1},
        {"scrollMaxHeight", "12345", true, 10000},
        {"scrollMaxHeight", "57600", false, 60000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.keys);
        SettingsFixture f;
        SettingsWindowController& window = f.make();
        window.showWindow();
        // Keyboard focus goes only to widgets of the active window, so the window is activated
        // first and the test then waits until the stepper has the focus.
        QApplication::setActiveWindow(window.window());
        auto* stepper = control<QSpinBox>(window, SettingsTab::general, c.name);
        auto* other = control<QComboBox>(window, SettingsTab::general, "scrollSpeed");
        stepper->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return stepper->hasFocus(); }));
        const AppSettings before = f.store->settings();
        // With the old number selected, the first key replaces it; otherwise the digits would be
        // added to it.
        stepper->selectAll();
        QTest::keyClicks(stepper, c.keys);
        EXPECT_TRUE(f.store->settings() == before) << "nothing while typing";
        if (c.byReturn)
            QTest::keyClick(stepper, Qt::Key_Return);
        else
            other->setFocus();
        EXPECT_EQ(stepper->value(), c.expected);
        const AppSettings& now = f.store->settings();
        // Picks the record's field that belongs to the stepper; the table uses just these two
        // names.
        EXPECT_EQ(QString(c.name) == "historyLimit" ? now.historyLimit : now.scrollMaxHeight, c.expected);
    }
}

// Every stepper of every pane, finished by Return or by Tab: an entry that
// holds no number keeps the value it had, a number out of range takes the
// nearest limit, a decimal is rounded (never run together with its digits).
TEST(SettingsSteppers, AFinishedEntryIsReadAsTheNumberTyped) {
    struct Case {
        const char* what;
        // The keys typed over the selected number, from the stepper's range.
        std::function<QString(const QSpinBox&)> keys;
        // The value afterwards, from the range and the value before.
        std::function<int(const QSpinBox&, int before)> expected;
    };
    // Expectation for entries without a number: the value from before typing comes back.
    const auto before = [](const QSpinBox&, int was) { return was; };
    // The keys are worked out from the stepper's own range, so the same rows serve both steppers.
    // For the height, with minimum and step 5000, the rounded-up case types "9999.7" and expects
    // 10000; for the history limit it types "1.7" and expects 2. Dropping the separator would give
    // 99997 or 17 instead. The very long number exceeds an int and must still end at the maximum.
    const Case cases[] = {
        {"emptied", [](const QSpinBox&) { return QString(); }, before},
        {"spaces", [](const QSpinBox&) { return QStringLiteral("   "); }, before},
        {"a sign alone", [](const QSpinBox&) { return QStringLiteral("-"); }, before},
        {"letters", [](const QSpinBox&) { return QStringLiteral("abc"); }, before},
        {"negative", [](const QSpinBox&) { return QStringLiteral("-5"); },
         [](const QSpinBox& s, int) { return s.minimum(); }},
        {"far too large", [](const QSpinBox&) { return QStringLiteral("99999999999"); },
         [](const QSpinBox& s, int) { return s.maximum(); }},
        {"decimal, rounded up",
         [](const QSpinBox& s) { return QString::number(s.minimum() + s.singleStep() - 1) + ".7"; },
         [](const QSpinBox& s, int) { return s.minimum() + s.singleStep(); }},
        {"decimal comma",
         [](const QSpinBox& s) { return QString::number(s.minimum() + s.singleStep() - 1) + ",7"; },
         [](const QSpinBox& s, int) { return s.minimum() + s.singleStep(); }},
        {"decimal, rounded down",
         [](const QSpinBox& s) { return QString::number(s.minimum() + s.singleStep()) + ".3"; },
         [](const QSpinBox& s, int) { return s.minimum() + s.singleStep(); }},
    };
    // Yields -1 for a name it does not know, a value neither stepper can hold, so a stepper
    // without its setting here cannot pass by chance.
    const auto stored = [](const AppSettings& s, const QString& name) {
        return name == "historyLimit" ? s.historyLimit : name == "scrollMaxHeight" ? s.scrollMaxHeight : -1;
    };
    // Gathers the steppers from each pane instead of trusting a fixed list, so one added later
    // makes the assertion below fail until it is covered. Sorting makes the result independent of
    // the order of panes and widgets.
    QStringList seen;
    for (SettingsTab tab : SettingsTabs::all) {
        SettingsFixture probe;
        for (SettingsStepper* stepper : probe.make().pane(tab)->findChildren<SettingsStepper*>())
            seen.append(stepper->objectName());
    }
    seen.sort();
    ASSERT_EQ(seen, QStringList({"historyLimit", "scrollMaxHeight"}))
        << "a new stepper needs its setting here";

    for (const QString& name : seen) {
        for (const Case& c : cases) {
            // Return and Tab are tried for each entry, with a new fixture each time, so that no
            // earlier value carries over.
            for (const bool byReturn : {true, false}) {
                SCOPED_TRACE(name.toStdString() + ", " + c.what + (byReturn ? ", Return" : ", Tab"));
                SettingsFixture f;
                SettingsWindowController& window = f.make();
                window.showWindow();
                QApplication::setActiveWindow(window.window());
                auto* stepper = control<SettingsStepper>(window, SettingsTab::general, name);
                // Two steps above the minimum, 15000 or 3, differs from both limits and from the
                // results of the decimal cases, 10000 and 2. An entry that was ignored therefore
                // cannot be mistaken for one that was read correctly.
                stepper->setValue(stepper->minimum() + 2 * stepper->singleStep());
                const int was = stepper->value();
                ASSERT_EQ(stored(f.store->settings(), name), was);
                stepper->setFocus();
                ASSERT_TRUE(QTest::qWaitFor([&] { return stepper->hasFocus(); }));
                stepper->selectAll();
                // Deletes the selected number explicitly, since the "emptied" case types nothing
                // that could replace it.
                QTest::keyClick(stepper, Qt::Key_Backspace);
                QTest::keyClicks(stepper, c.keys(*stepper));
                if (byReturn)
                    QTest::keyClick(stepper, Qt::Key_Return);
                else
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                // Return finishes the entry but leaves the focus in the field, while Tab moves it
                // on; this confirms that the two endings really differ.
                EXPECT_EQ(byReturn, stepper->hasFocus());
                const int expected = c.expected(*stepper, was);
                EXPECT_EQ(stepper->value(), expected);
                EXPECT_EQ(stored(f.store->settings(), name), expected);
                // cleanText() leaves out the suffix, and the stepper's own locale understands its
                // group separators, so the text can be read back as a number.
                EXPECT_EQ(stepper->locale().toInt(stepper->cleanText()), expected) << "the field shows it";
            }
        }
    }
}

// A wheel passing over a value control on its way down a pane goes on to
// the pane: the control stays as it is, and so do the settings.
namespace {

// A control to scroll over and the tab that has to be selected for it to be visible.
struct WheelCase {
    SettingsTab tab;
    const char* name;
};

void PrintTo(const WheelCase& c, std::ostream* os) {
    *os << c.name;
}

class WheelOverControl : public ::testing::TestWithParam<WheelCase> {};

// Combo boxes, steppers and the quality slider, the kinds of control that by default in Qt change
// their value with the wheel.
const WheelCase wheelCases[] = {
    {SettingsTab::general, "windowBackground"},   {SettingsTab::general, "guideMode"},
    {SettingsTab::general, "dimensionUnit"},      {SettingsTab::general, "scrollSpeed"},
    {SettingsTab::general, "scrollMaxHeight"},    {SettingsTab::general, "historyLimit"},
    {SettingsTab::save, "imageFormat"},           {SettingsTab::save, "jpegQuality"},
    {SettingsTab::advanced, "confirmationStyle"}, {SettingsTab::advanced, "editorZoom"},
};

// Reduces the different kinds of control to one number so they can be compared before and after.
// An unexpected kind is reported as a failure, because a constant -1 on both sides would otherwise
// look like "unchanged".
int shownValue(QWidget* control) {
    if (auto* box = qobject_cast<QComboBox*>(control))
        return box->currentIndex();
    if (auto* slider = qobject_cast<QAbstractSlider*>(control))
        return slider->value();
    if (auto* stepper = qobject_cast<QSpinBox*>(control))
        return stepper->value();
    ADD_FAILURE() << "not a value control";
    return -1;
}

} // namespace

TEST_P(WheelOverControl, ChangesNothing) {
    const WheelCase& c = GetParam();
    AppSettings initial;
    initial.imageFormat = ImageFormat::jpeg; // the quality row shows
    initial.guideColor = RGBAColor(1, 0, 0, 1);
    SettingsFixture f(initial);
    SettingsWindowController& window = f.make();
    window.showWindow();
    window.selectTab(c.tab);
    auto* target = control<QWidget>(window, c.tab, c.name);
    ASSERT_NE(target, nullptr);
    // A hidden or disabled control would not react anyway, and the test would pass without showing
    // anything.
    ASSERT_TRUE(target->isVisible() && target->isEnabled());
    const int shown = shownValue(target);
    const QVariant before = f.storedBytes();
    const QPointF at = target->rect().center();
    // 120 is one notch of an ordinary wheel. One notch up and two down do not cancel out in
    // mid-range: a history limit of 20 would go to 21, 20 and then 19. A control near its end
    // could still finish where it began, which the comparison of stored bytes below catches.
    for (int delta : {120, -120, -120}) {
        QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &wheel);
    }
    EXPECT_EQ(shownValue(target), shown);
    EXPECT_EQ(f.storedBytes(), before);
}

INSTANTIATE_TEST_SUITE_P(Panes, WheelOverControl, ::testing::ValuesIn(wheelCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GeneralPane, LaunchAtLoginShowsWhatTheDesktopReports) {
    SettingsFixture f;
    SettingsWindowController& window = f.make();
    window.showWindow();
    auto* toggle = control<SettingsToggle>(window, SettingsTab::general, "launchAtLogin");
    EXPECT_FALSE(toggle->isChecked());

    // The click asks the login item to register, and the toggle then shows the status that is
    // reported, not merely the fact that it was clicked.
    toggle->click();
    EXPECT_EQ(f.loginItem.registers, 1);
    EXPECT_TRUE(toggle->isChecked());

    // Unregistering fails: the item stays enabled and so does the toggle.
    f.loginItem.failUnregister = true;
    toggle->click();
    EXPECT_EQ(f.loginItem.unregisters, 1);
    EXPECT_TRUE(toggle->isChecked());

    // Registering fails: the toggle turns off again.
    f.loginItem.failUnregister = false;
    // Unregistering works again, so this click really turns the item off; the failing registration
    // is the one after it.
    toggle->click();
    f.loginItem.afterRegister = LoginItemStatus::notFound;
    toggle->click();
    EXPECT_FALSE(toggle->isChecked());
    // The login item is kept by the desktop, so none of these clicks may write to the settings.
    EXPECT_FALSE(f.storedBytes().isValid());
}

TEST(GeneralPane, LaunchAtLoginIsReadAgainAtEachPresentation) {
    SettingsFixture f;
    SettingsWindowController& window = f.make();
    window.showWindow();
    auto* toggle = control<SettingsToggle>(window, SettingsTab::general, "launchAtLogin");
    EXPECT_FALSE(toggle->isChecked());
    // Closing hides the window without destroying it, so the same toggle can be checked after it
    // is shown again.
    window.window()->close();
    // The autostart file changed meanwhile (the tray menu, another program).
    f.loginItem.current = LoginItemStatus::enabled;
    window.showWindow();
    EXPECT_TRUE(toggle->isChecked());
    // Updating the toggle to match the desktop must not count as a click; otherwise showing the
    // window would register the item once more.
    EXPECT_EQ(f.loginItem.registers, 0);
}

// Save

TEST(SavePane, FormatShowsQualityAndExampleExtension) {
    SettingsFixture f;
    SettingsWindowController& window = f.make();
    window.selectTab(SettingsTab::save);
    window.showWindow();
    auto* format = control<QComboBox>(window, SettingsTab::save, "imageFormat");
    auto* quality = control<QLabel>(window, SettingsTab::save, "qualityText");
    auto* example = control<ElidedLabel>(window, SettingsTab::save, "example");
    // The quality row is hidden for PNG and appears for JPEG. The example uses the real file
    // extension, so the format stored as "jpeg" shows as ".jpg".
    EXPECT_FALSE(quality->isVisibleTo(window.window()));
    EXPECT_TRUE(example->fullText().endsWith(".png"));
    format->setCurrentIndex(1);
    EXPECT_TRUE(quality->isVisibleTo(window.window()));
    EXPECT_EQ(quality->text(), "90%");
    EXPECT_TRUE(example->fullText().endsWith(".jpg"));
    format->setCurrentIndex(2);
    EXPECT_TRUE(example->fullText().endsWith(".heic"));
    control<QSlider>(window, SettingsTab::save, "jpegQuality")->setValue(700);
    format->setCurrentIndex(0);
    EXPECT_FALSE(quality->isVisibleTo(window.window()));
    // The quality moved to 700 thousandths stays in the record as 0.7 even though the row is
    // hidden once PNG is chosen.
    EXPECT_EQ(f.store->settings().jpegQuality, 0.7);
}

// The quality's digits are tabular: at its trailing edge, "81%" starts
// where "88%" does.
TEST(SavePane, QualityTextKeepsItsPlaceAsItChanges) {
    const std::optional<QFont> proportional = fontWithProportionalDigits(13);
    // Where all digits are equally wide by nature, the text would keep its place with or without
    // tabular figures, so the test could not show anything.
    if (!proportional)
        GTEST_SKIP() << "no font here has proportional digits";
    ScopedAppFont font(*proportional);
    AppSettings initial;
    initial.imageFormat = ImageFormat::jpeg;
    initial.jpegQuality = 0.88;
    SettingsFixture f(initial);
    SettingsWindowController& window = f.make();
    window.selectTab(SettingsTab::save);
    window.showWindow();
    auto* quality = control<QLabel>(window, SettingsTab::save, "qualityText");
    // Grabs the label's rectangle out of the window's picture and takes the first column with ink,
    // that is, where the drawn text begins, which may lie well inside the label's own box.
    const auto inkStart = [&] {
        const QRect box(quality->mapTo(window.window(), QPoint()), quality->size());
        return inkColumns(window.window()->grab(box).toImage()).first;
    };
    ASSERT_EQ(quality->text(), "88%");
    const int wide = inkStart();
    // Changed through the store, so the label is updated the same way as for any outside change.
    f.store->update([](AppSettings& s) { s.jpegQuality = 0.81; });
    ASSERT_EQ(quality->text(), "81%");
    // There has to be empty space before the text, or a shift to the left could not be seen. One
    // pixel of difference is allowed because the shapes of the digits and their smoothing vary.
    EXPECT_GT(wide, 0);
    EXPECT_NEAR(inkStart(), wide, 1);
}

// 0.905 is 90.5 percent and goes up to 91, while 0.904 goes down to 90. The result is a whole
// percentage, so the finer steps of the slider do not show in it.
TEST(SavePane, QualityTextRoundsHalvesAwayFromZero) {
    EXPECT_EQ(SaveSettingsView::qualityText(0.3), "30%");
    EXPECT_EQ(SaveSettingsView::qualityText(1.0), "100%");
    EXPECT_EQ(SaveSettingsView::qualityText(0.9), "90%");
    EXPECT_EQ(SaveSettingsView::qualityText(0.905), "91%");
    EXPECT_EQ(SaveSettingsView::qualityText(0.904), "90%");
}

TEST(SavePane, ExampleFollowsEveryKeystrokeAndFallsBackToTheProductName) {
    SettingsFixture f;
    SettingsWindowController& window = f.make();
    window.selectTab(SettingsTab::save);
    window.showWindow();
    auto* field = control<QLineEdit>(window, SettingsTab::save, "filenameTemplate");
    auto* example = control<ElidedLabel>(window, SettingsTab::save, "example");
    // Deletes the whole template. The empty text is stored as it is, and only the example replaces
    // it with the product name, so the user can clear the field and type something new.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(f.store->settings().filenameTemplate, "");
    EXPECT_EQ(example->fullText(), "Corvilant.png");
    QTest::keyClicks(field, "Shot {yyyy}");
    EXPECT_EQ(f.store->settings().filenameTemplate, "Shot {yyyy}");
    // The example is a real file name with the placeholder filled in, here with the current year,
    // not a repeat of the template.
    EXPECT_EQ(example->fullText(), QStringLiteral("Shot %1.png").arg(QDate::currentDate().year()));
    // Each key goes through the store while the user types; the cursor has to stay behind the last
    // character for the next key to land in the right place.
    EXPECT_EQ(field->cursorPosition(), field->text().size());
}

TEST(SavePane, FolderChooserIsWindowModalAndUseDesktopRemovesThePath) {
    QTemporaryDir dir;
    SettingsFixture f;
    SettingsWindowController& window = f.make();
    window.selectTab(SettingsTab::save);
    window.showWindow();
    // pane() returns the common base type. The cast is valid because the tab asked for determines
    // which view it is; the same holds for the other casts in these tests.
    auto* pane = static_cast<SaveSettingsView*>(window.pane(SettingsTab::save));
    auto* name = control<ElidedLabel>(window, SettingsTab::save, "folderName");
    auto* useDesktop = control<QPushButton>(window, SettingsTab::save, "useDesktop");
    EXPECT_FALSE(useDesktop->isVisibleTo(window.window()));

    control<QPushButton>(window, SettingsTab::save, "chooseFolder")->click();
    // Opening the chooser does not block, so the test can inspect and operate it. Being modal to
    // the settings window, it holds up just that window and not the application's others.
    QFileDialog* dialog = pane->folderDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->parentWidget(), window.window());
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), "Choose");
    // A second press brings the same chooser forward.
    control<QPushButton>(window, SettingsTab::save, "chooseFolder")->click();
    EXPECT_EQ(pane->folderDialog(), dialog);
    // Emitting the signal stands in for the user's choice, with no need to operate the file list.
    // The folder is taken from the signal; closing the dialog is a separate step.
    emit dialog->fileSelected(dir.path());
    dialog->close();
    EXPECT_EQ(f.store->settings().saveFolderPath, std::optional<QString>(dir.path()));
    // The label shows the last part of the path only: for /tmp/abc it would read "abc".
    EXPECT_EQ(name->fullText(), QFileInfo(dir.path()).fileName());
    EXPECT_TRUE(useDesktop->isVisibleTo(window.window()));

    useDesktop->click();
    // The path is removed, not set to an empty string, since a record with an empty path counts as
    // different from one without. With no path the label names the desktop folder.
    EXPECT_FALSE(f.store->settings().saveFolderPath.has_value());
    EXPECT_FALSE(useDesktop->isVisibleTo(window.window()));
    EXPECT_EQ(name->fullText(),
              QFileInfo(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)).fileName());
}

TEST(SavePane, CancellingTheChooserChangesNothing) {
    SettingsFixture f;
    SettingsWindowController& window = f.make();
    window.selectTab(SettingsTab::save);
    window.showWindow();
    auto* pane = static_cast<SaveSettingsView*>(window.pane(SettingsTab::save));
    pane->chooseFolder();
    ASSERT_NE(pane->folderDialog(), nullptr);
    // Rejecting must leave the storage untouched: nothing was written before, so the bytes are
    // still an invalid QVariant.
    pane->folderDialog()->reject();
    EXPECT_FALSE(f.storedBytes().isValid());
}

// Workflow

TEST(WorkflowPane, ShowsDefaultsAndRestoreDefaultsStoresTheDefaultRules) {
    SettingsFixture f;
    SettingsWindowController& window = f.make();
    window.selectTab(SettingsTab::workflow);
    window.showWindow();
    auto* pane = static_cast<WorkflowSettingsView*>(window.pane(SettingsTab::workflow));
    // Goes through each pair of trigger and action. A box exists exactly where the action is
    // available for that trigger, and a null pointer stands for a pair that is not offered.
    for (WorkflowTrigger trigger : WorkflowTriggers::all) {
        for (WorkflowAction action : WorkflowActions::all) {
            QCheckBox* box = pane->checkBox(action, trigger);
            EXPECT_EQ(box != nullptr, WorkflowActions::isAvailable(action, trigger));
            if (box) {
                EXPECT_EQ(box->isChecked(), PostActionRules::defaults(trigger).contains(action));
            }
        }
    }
    EXPECT_FALSE(pane->restoreDefaultsButton()->isEnabled());

    // Unticking and re-ticking leaves the defaults stored, and Restore enabled.
    QCheckBox* copy = pane->checkBox(WorkflowAction::copyImage, WorkflowTrigger::afterAreaCapture);
    copy->click();
    copy->click();
    EXPECT_TRUE(pane->restoreDefaultsButton()->isEnabled());
    // The list equals the defaults but is now stored explicitly, and the button goes by whether
    // rules are stored, not by whether they differ.
    EXPECT_EQ(f.store->settings().rules.storage.value("afterAreaCapture"),
              QStringList({"copyImage", "openEditor"}));

    pane->restoreDefaultsButton()->click();
    // Restoring removes the stored entries instead of writing the default lists. An entry, even
    // one that matches the defaults, would make the record unequal to a new one.
    EXPECT_TRUE(f.store->settings() == AppSettings());
    EXPECT_TRUE(f.stored() == AppSettings());
    EXPECT_FALSE(pane->restoreDefaultsButton()->isEnabled());
}

TEST(WorkflowPane, UntickingEveryBoxStoresAnEmptyList) {
    SettingsFixture f;
    SettingsWindowController& window = f.make();
    window.selectTab(SettingsTab::workflow);
    window.showWindow();
    auto* pane = static_cast<WorkflowSettingsView*>(window.pane(SettingsTab::workflow));
    // Only ticked boxes are clicked, since a click on an unticked one would switch its action on.
    for (WorkflowAction action : WorkflowActions::available(WorkflowTrigger::copyShortcut)) {
        QCheckBox* box = pane->checkBox(action, WorkflowTrigger::copyShortcut);
        if (box->isChecked())
            box->click();
    }
    // An empty list means "do nothing", while an absent entry means "use the defaults". The key
    // must therefore remain after the last box is unticked, or the default actions would come
    // back.
    ASSERT_TRUE(f.stored().rules.storage.contains("copyShortcut"));
    EXPECT_TRUE(f.stored().rules.storage.value("copyShortcut").isEmpty());
    EXPECT_TRUE(f.stored().rules.actions(WorkflowTrigger::copyShortcut).isEmpty());
}

TEST(WorkflowPane, LabelsTheActions) {
    // The identifier says Finder, but the text shown to the user says File Manager.
    EXPECT_EQ(WorkflowSettingsView::label(WorkflowAction::revealInFinder), "Show file in File Manager");
    EXPECT_EQ(WorkflowSettingsView::label(WorkflowAction::copyImage), "Copy image to clipboard");
    EXPECT_EQ(WorkflowSettingsView::label(WorkflowAction::removeFromHistory), "Remove from history");
}

// Advanced

TEST(AdvancedPane, OrdersEnabledLanguagesFirstThenTheRestByName) {
    // Enabled languages keep their stored order, which carries meaning because the first is the
    // primary one. The rest go by display name, not by code: French comes before German although
    // "fr" sorts after "de". A code without a known name is shown as it is and here sorts last.
    const QStringList available{"en-US", "ro-RO", "de-DE", "fr-FR", "zz-QQ"};
    EXPECT_EQ(AdvancedSettingsView::orderedLanguages({"ro-RO", "en-US"}, available),
              QStringList({"ro-RO", "en-US", "fr-FR", "de-DE", "zz-QQ"}));
    // Unavailable stored entries are not shown.
    EXPECT_EQ(AdvancedSettingsView::orderedLanguages({"xx-XX", "en-US"}, available),
              QStringList({"en-US", "fr-FR", "de-DE", "ro-RO", "zz-QQ"}));
    EXPECT_EQ(AdvancedSettingsView::orderedLanguages({"en-US"}, {}), QStringList());
    EXPECT_EQ(AdvancedSettingsView::displayName("en-US"), "English (United States)");
    EXPECT_EQ(AdvancedSettingsView::displayName("ro-RO"), "Romanian (Romania)");
    EXPECT_EQ(AdvancedSettingsView::displayName("zz-QQ"), "zz-QQ");
}

TEST(AdvancedPane, SwitchingLanguages) {
    const QStringList two{"ro-RO", "en-US"};
    EXPECT_EQ(AdvancedSettingsView::toggled(two, "de-DE", true), QStringList({"ro-RO", "en-US", "de-DE"}));
    EXPECT_EQ(AdvancedSettingsView::toggled(two, "ro-RO", false), QStringList({"en-US"}));
    // Switching off the sole remaining language is refused and the list comes back unchanged, so
    // recognition is not left without a language.
    EXPECT_EQ(AdvancedSettingsView::toggled({"en-US"}, "en-US", false), QStringList({"en-US"}));
    // A stored language that is not available still counts as remaining, so here the removal is
    // allowed.
    EXPECT_EQ(AdvancedSettingsView::toggled({"xx-XX", "en-US"}, "en-US", false), QStringList({"xx-XX"}));
}

TEST(AdvancedPane, LastLanguageStaysOnAndThePrimaryBadgeMoves) {
    AppSettings s;
    s.ocrLanguages = {"ro-RO", "en-US"};
    SettingsFixture f(s);
    SettingsWindowController& window = f.make();
    window.selectTab(SettingsTab::advanced);
    window.showWindow();
    auto* pane = static_cast<AdvancedSettingsView*>(window.pane(SettingsTab::advanced));
    // Four languages are on offer in this fixture: the two enabled ones in stored order, then
    // French and German by name.
    EXPECT_EQ(pane->shownLanguages(), QStringList({"ro-RO", "en-US", "fr-FR", "de-DE"}));
    EXPECT_EQ(pane->primaryLanguage(), "ro-RO");

    // Switching off the first language passes the primary role to the next in the list, which also
    // moves to the top of the display.
    pane->languageBox("ro-RO")->click();
    EXPECT_EQ(f.store->settings().ocrLanguages, QStringList({"en-US"}));
    EXPECT_EQ(pane->primaryLanguage(), "en-US");
    EXPECT_EQ(pane->shownLanguages().first(), "en-US");

    const QVariant before = f.storedBytes();
    // A click unticks a check box by itself, so the pane has to tick it again after the refusal,
    // and must do so without writing anything.
    pane->languageBox("en-US")->click();
    EXPECT_TRUE(pane->languageBox("en-US")->isChecked());
    EXPECT_EQ(f.storedBytes(), before);

    pane->languageBox("fr-FR")->click();
    // The newly enabled language goes behind the enabled ones, not into its alphabetical place
    // among them. Romanian, now off, returns to the rest, behind German.
    EXPECT_EQ(pane->shownLanguages(), QStringList({"en-US", "fr-FR", "de-DE", "ro-RO"}));
}

TEST(AdvancedPane, UnavailablePrimaryShowsNoBadge) {
    AppSettings s;
    s.ocrLanguages = {"xx-XX", "en-US"};
    SettingsFixture f(s);
    SettingsWindowController& window = f.make();
    window.selectTab(SettingsTab::advanced);
    window.showWindow();
    auto* pane = static_cast<AdvancedSettingsView*>(window.pane(SettingsTab::advanced));
    // The primary language is the first one stored, even if it cannot be shown. The badge is then
    // left out instead of moving to English, which is only second.
    EXPECT_EQ(pane->primaryLanguage(), "");
    // English is the only ticked box on view, yet it may be switched off because the unavailable
    // language is still in the list.
    pane->languageBox("en-US")->click();
    EXPECT_EQ(f.store->settings().ocrLanguages, QStringList({"xx-XX"}));
}

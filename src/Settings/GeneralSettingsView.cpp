/*
 * Builds the general tab and keeps its controls and the settings store in step. A change by the
 * user goes through a handler into the store's update, and the store's settingsChanged signal
 * brings the current record back to load, which fills the controls. Filling them fires the same
 * signals as a user does, so m_loading is set meanwhile and the handlers then do nothing. The
 * login toggle stands apart: its state comes from the login item, not from the store, and is read
 * again after each change and whenever the tab is shown.
 */
#include "Settings/GeneralSettingsView.h"

#include "App/LaunchAtLogin.h"
#include "Settings/SettingsControls.h"
#include "Settings/SettingsStore.h"

#include <QComboBox>
#include <QLabel>

// The guide mode handler in the constructor writes the same channel values out again, so a change
// of this colour has to be made in both places.
const QColor GeneralSettingsView::customGuideStart = QColor::fromRgbF(0, 199.0 / 255.0, 190.0 / 255.0, 1);

namespace {

// The order of the rows is significant: the handlers use the row number as an index into the
// enum's all array, and load turns the enum back into a row with a cast.
QComboBox* picker(const QStringList& rows) {
    auto* box = new QComboBox;
    box->addItems(rows);
    box->setMinimumWidth(150);
    return box;
}

} // namespace

// index is the picker row, which load gets by casting the stored background. Any other number
// gives an empty text.
QString GeneralSettingsView::backgroundFooter(int index) {
    switch (index) {
    case 0:
        return QStringLiteral("The window keeps its shadow on a transparent background.");
    case 1:
        return QStringLiteral("The window and its shadow are placed on your desktop picture.");
    case 2:
        return QStringLiteral("The window and its shadow are placed on a solid color.");
    case 3:
        return QStringLiteral("Only the window itself, without its shadow.");
    }
    return {};
}

GeneralSettingsView::GeneralSettingsView(SettingsStore& store, LoginItem& loginItem, QWidget* parent)
    : SettingsForm(paneHeight, parent), m_store(store), m_loginItem(loginItem) {
    // Handlers copy this lambda, because the local is gone once the constructor returns. change
    // receives the record to edit, so each handler touches its own field and leaves the others as
    // stored.
    auto write = [this](auto change) {
        if (!m_loading)
            m_store.update(change);
    };

    SettingsSection* startup = addSection(QStringLiteral("Startup"));
    m_launchAtLogin = new SettingsToggle;
    m_launchAtLogin->setObjectName(QStringLiteral("launchAtLogin"));
    startup->addRow(QStringLiteral("Launch Corvilant at login"), m_launchAtLogin);
    m_approvalNote = new QLabel(QStringLiteral("Approve Corvilant in System Settings › General › Login Items."));
    {
        QFont font = m_approvalNote->font();
        font.setPixelSize(12);
        m_approvalNote->setFont(font);
        QPalette palette = m_approvalNote->palette();
        palette.setColor(QPalette::WindowText, secondaryTextColor(palette));
        m_approvalNote->setPalette(palette);
        m_approvalNote->setWordWrap(true);
    }
    // The row is kept, not just the label, so that refreshLaunchAtLogin can hide it as a whole.
    m_approvalRow = startup->addRow(m_approvalNote);
    // Does its own m_loading check, since it does not go through write. Without it, the setChecked
    // in refreshLaunchAtLogin would be taken for a request by the user and set the login item
    // again.
    connect(m_launchAtLogin, &QAbstractButton::toggled, this, [this](bool on) {
        if (!m_loading)
            setLaunchAtLogin(on);
    });

    m_windowSection = addSection(QStringLiteral("Window Capture"));
    m_background = picker({QStringLiteral("Transparent"), QStringLiteral("Wallpaper"), QStringLiteral("Solid Color"),
                           QStringLiteral("No Shadow")});
    m_background->setObjectName(QStringLiteral("windowBackground"));
    m_windowSection->addRow(QStringLiteral("Background"), m_background);
    m_backgroundColor = new ColorWell(false);
    m_backgroundColor->setObjectName(QStringLiteral("windowBackgroundColor"));
    m_backgroundColorRow = m_windowSection->addRow(QStringLiteral("Color"), m_backgroundColor);
    // Takes the first label found in the row, which load renames between "Color" and "Fallback
    // Color". load uses the pointer unchecked, so the row has to contain a QLabel.
    m_backgroundColorLabel = m_backgroundColorRow->findChild<QLabel*>();
    m_windowSection->setFooter(backgroundFooter(0));
    connect(m_background, &QComboBox::currentIndexChanged, this, [write](int index) {
        write([index](AppSettings& s) { s.windowBackground = WindowBackgrounds::all.at(index); });
    });
    connect(m_backgroundColor, &ColorWell::colorPicked, this,
            [write](const QColor& c) { write([c](AppSettings& s) { s.windowBackgroundColor = RGBAColor(c); }); });

    SettingsSection* selector = addSection(QStringLiteral("Area Selector"));
    m_showGuideLines = new SettingsToggle;
    m_showGuideLines->setObjectName(QStringLiteral("showGuideLines"));
    selector->addRow(QStringLiteral("Show guide lines"), m_showGuideLines);
    // The mode is not a setting of its own. It follows from guideColor: no colour means Automatic,
    // any colour means Custom.
    m_guideMode = picker({QStringLiteral("Automatic"), QStringLiteral("Custom")});
    m_guideMode->setObjectName(QStringLiteral("guideMode"));
    selector->addRow(QStringLiteral("Guide color"), m_guideMode);
    m_guideColor = new ColorWell(true);
    m_guideColor->setObjectName(QStringLiteral("guideColor"));
    m_guideColorRow = selector->addRow(QStringLiteral("Custom guide color"), m_guideColor);
    m_showMagnifier = new SettingsToggle;
    m_showMagnifier->setObjectName(QStringLiteral("showMagnifier"));
    selector->addRow(QStringLiteral("Show magnifier"), m_showMagnifier);
    m_dimensionUnit = picker({QStringLiteral("Pixels"), QStringLiteral("Points")});
    m_dimensionUnit->setObjectName(QStringLiteral("dimensionUnit"));
    selector->addRow(QStringLiteral("Size label"), m_dimensionUnit);
    selector->setFooter(
        QStringLiteral("Automatic guides use a light and a dark line so they stay visible on any background."));
    connect(m_showGuideLines, &QAbstractButton::toggled, this,
            [write](bool on) { write([on](AppSettings& s) { s.showGuideLines = on; }); });
    connect(m_guideMode, &QComboBox::currentIndexChanged, this, [write](int index) {
        // Automatic drops the stored colour, so going back to Custom starts from the fixed colour
        // and not from the one chosen earlier. If a colour is already stored, choosing Custom
        // leaves it alone.
        write([index](AppSettings& s) {
            if (index == 0)
                s.guideColor.reset();
            else if (!s.guideColor)
                s.guideColor = RGBAColor(0, 199.0 / 255.0, 190.0 / 255.0, 1);
        });
    });
    connect(m_guideColor, &ColorWell::colorPicked, this,
            [write](const QColor& c) { write([c](AppSettings& s) { s.guideColor = RGBAColor(c); }); });
    connect(m_showMagnifier, &QAbstractButton::toggled, this,
            [write](bool on) { write([on](AppSettings& s) { s.showMagnifier = on; }); });
    connect(m_dimensionUnit, &QComboBox::currentIndexChanged, this, [write](int index) {
        write([index](AppSettings& s) { s.dimensionUnit = AppSettings::DimensionUnits::all.at(index); });
    });

    SettingsSection* scrolling = addSection(QStringLiteral("Scrolling Capture"));
    m_scrollSpeed = picker({QStringLiteral("Slow"), QStringLiteral("Normal"), QStringLiteral("Fast")});
    m_scrollSpeed->setObjectName(QStringLiteral("scrollSpeed"));
    scrolling->addRow(QStringLiteral("Speed"), m_scrollSpeed);
    m_scrollMaxHeight = new SettingsStepper(5000, 60000, 5000, QStringLiteral(" px"), true);
    m_scrollMaxHeight->setObjectName(QStringLiteral("scrollMaxHeight"));
    scrolling->addRow(QStringLiteral("Maximum height"), m_scrollMaxHeight);
    scrolling->setFooter(QStringLiteral("Use Slow for pages that load content while you scroll."));
    // Row, array and enum must agree: "Fast" is row 2, ScrollSpeeds::all has fast at 2, and
    // int(ScrollSpeed::fast) is 2 when load selects the row again.
    connect(m_scrollSpeed, &QComboBox::currentIndexChanged, this, [write](int index) {
        write([index](AppSettings& s) { s.scrollSpeed = AppSettings::ScrollSpeeds::all.at(index); });
    });
    connect(m_scrollMaxHeight, &QSpinBox::valueChanged, this,
            [write](int value) { write([value](AppSettings& s) { s.scrollMaxHeight = value; }); });

    SettingsSection* history = addSection(QStringLiteral("History"));
    m_historyLimit = new SettingsStepper(1, 200, 1, QStringLiteral(" captures"), false);
    m_historyLimit->setObjectName(QStringLiteral("historyLimit"));
    history->addRow(QStringLiteral("Keep last"), m_historyLimit);
    connect(m_historyLimit, &QSpinBox::valueChanged, this,
            [write](int value) { write([value](AppSettings& s) { s.historyLimit = value; }); });

    finishForm();
    // By now all controls exist and their handlers are connected, so both calls rely on the
    // m_loading guard to keep this first filling from writing to the store.
    refreshLaunchAtLogin();
    load(m_store.settings());
    // With this as the context object, Qt drops the connection when the view is destroyed, so a
    // store that lives longer does not call into it.
    connect(&m_store, &SettingsStore::settingsChanged, this, [this](const AppSettings& now) { load(now); });
}

void GeneralSettingsView::load(const AppSettings& s) {
    // Filling the controls must never write back: a stored value outside a
    // control's range is shown clamped, and stays stored as it is.
    m_loading = true;
    const int background = int(s.windowBackground);
    m_background->setCurrentIndex(background);
    m_windowSection->setFooter(backgroundFooter(background));
    // The colour row also shows for the wallpaper background, where the label below presents the
    // colour as a fallback. The other two backgrounds hide it, but its stored value remains.
    m_backgroundColorRow->setVisible(s.windowBackground == WindowBackground::solidColor ||
                                     s.windowBackground == WindowBackground::wallpaper);
    m_backgroundColorLabel->setText(s.windowBackground == WindowBackground::wallpaper ? QStringLiteral("Fallback Color")
                                                                                      : QStringLiteral("Color"));
    // Set after the label text, from which it is copied, so that a screen reader announces the
    // wording currently shown.
    m_backgroundColor->setAccessibleName(m_backgroundColorLabel->text());
    m_backgroundColor->setColor(s.windowBackgroundColor.qColor());

    m_showGuideLines->setChecked(s.showGuideLines);
    m_guideMode->setCurrentIndex(s.guideColor ? 1 : 0);
    // Turning the guide lines off disables the guide controls without hiding them or clearing the
    // colour, so the choice is back when the lines are turned on again.
    m_guideMode->setEnabled(s.showGuideLines);
    m_guideColorRow->setVisible(s.guideColor.has_value());
    // White merely fills the well while its row is hidden. It does not reach the settings, because
    // m_loading is still set.
    m_guideColor->setColor(s.guideColor.value_or(RGBAColor(1, 1, 1, 1)).qColor());
    m_guideColor->setEnabled(s.showGuideLines);
    m_showMagnifier->setChecked(s.showMagnifier);
    m_dimensionUnit->setCurrentIndex(int(s.dimensionUnit));

    m_scrollSpeed->setCurrentIndex(int(s.scrollSpeed));
    m_scrollMaxHeight->setValue(s.scrollMaxHeight);
    m_historyLimit->setValue(s.historyLimit);
    // Clears the flag outright instead of restoring an earlier value, so load must not be called
    // from within another guarded stretch: the rest of that stretch would run unguarded.
    m_loading = false;
    update();
}

// Asks the login item for its status each time and keeps no copy. While approval is pending the
// toggle is off and the note is visible; in any state but that one the note is hidden.
void GeneralSettingsView::refreshLaunchAtLogin() {
    const LoginItemStatus status = m_loginItem.status();
    // Restores the previous value at the end, so this can run inside a stretch that is already
    // guarded without ending its guard early.
    const bool wasLoading = m_loading;
    m_loading = true;
    m_launchAtLogin->setChecked(status == LoginItemStatus::enabled);
    m_approvalRow->setVisible(status == LoginItemStatus::requiresApproval);
    m_loading = wasLoading;
}

void GeneralSettingsView::setLaunchAtLogin(bool enabled) {
    // The toggle shows what the desktop reports afterwards, not what was asked.
    LaunchAtLogin::set(m_loginItem, enabled);
    // If the request did not take effect, this moves the toggle back to the reported state, and it
    // brings up the approval note when approval is needed.
    refreshLaunchAtLogin();
}

// The status can change in System Settings while this tab is hidden, and no signal reports that
// here, so it is read again each time the tab appears.
void GeneralSettingsView::showEvent(QShowEvent* event) {
    refreshLaunchAtLogin();
    SettingsForm::showEvent(event);
}

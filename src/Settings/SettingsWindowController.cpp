/*
 * Builds the settings window with its toolbar and all panes up front, then keeps its size matched
 * to the selected pane and the screen. Toolbar clicks and calls from outside both go through
 * selectTab(), which updates the checked action, the visible pane and the title before fitTo()
 * sizes the window. showWindow() calls fitTo() itself when the window must be centred. Panes and
 * actions are looked up by tab without a null check, so each tab in SettingsTabs::all needs an
 * entry in both hashes.
 */
#include "Settings/SettingsWindowController.h"

#include "OCR/TextRecognizer.h"
#include "Platform/KeyboardSettings.h"
#include "Platform/LoginItem.h"
#include "Platform/ScreenGeometry.h"
#include "Settings/AdvancedSettingsView.h"
#include "Settings/GeneralSettingsView.h"
#include "Settings/HotkeysSettingsView.h"
#include "Settings/SaveSettingsView.h"
#include "Settings/SettingsForm.h"
#include "Settings/WorkflowSettingsView.h"
#include "Support/Symbols.h"
#include "Support/WindowPlacement.h"

#include <QAction>
#include <QActionGroup>
#include <QScreen>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>

namespace {

// The values are matched to the members of Services by position, so their order must follow the
// struct. The store and the shortcuts are passed on as references and have to outlive the panes.
// openKeyboard stays empty where no keyboard settings are available.
SettingsWindowController::Services applicationServices(SettingsStore& store, GlobalShortcuts& shortcuts) {
    std::function<void()> openKeyboard;
    if (KeyboardSettings::available())
        openKeyboard = [] { KeyboardSettings::open(); };
    return {store, shortcuts, LoginItem::mainApp(), [] { return TextRecognizer::supportedLanguages(); },
            std::move(openKeyboard)};
}

QWidget* spacer() {
    auto* widget = new QWidget;
    widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return widget;
}

} // namespace

SettingsWindowController::SettingsWindowController(SettingsStore& store, GlobalShortcuts& shortcuts, QObject* parent)
    : SettingsWindowController(applicationServices(store, shortcuts), parent) {}

SettingsWindowController::SettingsWindowController(Services services, QObject* parent) : QObject(parent) {
    // With the customize hint the window gets just the buttons listed, so there is no maximize
    // button. It has no parent widget, which leaves its deletion to the destructor.
    m_window = new QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                        Qt::WindowMinimizeButtonHint | Qt::CustomizeWindowHint);
    m_window->setObjectName(QStringLiteral("settingsWindow"));
    auto* layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_toolBar = new QToolBar(m_window);
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolBar->setIconSize(QSize(24, 24));
    m_stack = new QStackedWidget(m_window);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_stack);

    // The panes start without a parent; the stack adopts them in the loop below.
    m_panes.insert(SettingsTab::general, new GeneralSettingsView(services.store, services.loginItem));
    m_panes.insert(SettingsTab::hotkeys, new HotkeysSettingsView(services.shortcuts, services.openKeyboardSettings));
    m_panes.insert(SettingsTab::save, new SaveSettingsView(services.store));
    m_panes.insert(SettingsTab::workflow, new WorkflowSettingsView(services.store));
    // Calling an empty std::function throws, so a missing language source becomes an empty list.
    m_panes.insert(SettingsTab::advanced,
                   new AdvancedSettingsView(services.store,
                                            services.availableLanguages ? services.availableLanguages() : QStringList()));

    // The tabs sit in the middle of the toolbar, as in a preferences window.
    m_toolBar->addWidget(spacer());
    auto* group = new QActionGroup(this);
    group->setExclusive(true);
    const QColor iconColor = m_window->palette().color(QPalette::WindowText);
    for (SettingsTab tab : SettingsTabs::all) {
        m_stack->addWidget(m_panes.value(tab));
        QAction* action = m_toolBar->addAction(Symbols::icon(SettingsTabs::symbol(tab), iconColor),
                                               SettingsTabs::title(tab));
        action->setObjectName(SettingsTabs::toString(tab));
        action->setCheckable(true);
        group->addAction(action);
        m_actions.insert(tab, action);
        // Listens to triggered, not toggled: the setChecked() call in selectTab() emits only
        // toggled, so it does not lead back here.
        connect(action, &QAction::triggered, this, [this, tab] { selectTab(tab); });
    }
    m_toolBar->addWidget(spacer());
    // Needs the filled hashes, so it comes after the loop. The window is still hidden, and this
    // only sets sizes without placing it.
    selectTab(SettingsTab::general);
}

// The QPointer is null if the window is already gone, and deleting null does nothing. The toolbar,
// the stack and the panes go with the window as its children.
SettingsWindowController::~SettingsWindowController() {
    delete m_window;
}

void SettingsWindowController::selectTab(SettingsTab tab) {
    // Set first because fitTo() reads the current tab from this member.
    m_current = tab;
    m_actions.value(tab)->setChecked(true);
    SettingsForm* pane = m_panes.value(tab);
    m_stack->setCurrentWidget(pane);
    m_window->setWindowTitle(SettingsTabs::title(tab));
    fitTo(m_window->screen(), false);
}

void SettingsWindowController::fitTo(QScreen* screen, bool centre) {
    // The window takes the pane's size; the user cannot resize it. Where the
    // screen is too low for it, the pane scrolls; where it is too narrow, the
    // pane's rows are laid out narrower.
    const QSize designed = SettingsTabs::paneSize(m_current);
    const int bar = m_toolBar->sizeHint().height();
    const QRect area = WindowPlacement::workArea(screen);
    const QSize room = WindowPlacement::room(area, WindowPlacement::frameMargins(m_window, screen));
    // The toolbar's height comes off the room before the pane gets its share. With a pane designed
    // at 560 by 500, a bar of 60 and room for 800 by 400, the pane becomes 560 by 340 and the
    // window 560 by 400. The inner max keeps the pane at least as tall as the bar when hardly any
    // room is left.
    const QSize size(std::min(designed.width(), room.width()),
                     std::min(designed.height(), std::max(room.height() - bar, bar)));
    // Replaces the fixed size the form gave itself in its constructor, which would otherwise keep
    // the pane at full height.
    m_panes.value(m_current)->setFixedSize(size);
    m_stack->setFixedSize(size);
    const QSize whole(size.width(), size.height() + bar);
    m_window->setFixedSize(whole);
    // A hidden window is only resized here, unless it is to be centred; a visible one is also
    // placed, since a taller pane may not fit where the window stands.
    if (centre || m_window->isVisible())
        WindowPlacement::fit(m_window, screen, whole, whole, centre);
}

void SettingsWindowController::showWindow() {
    // Qt sets this attribute at the first explicit show or hide, so it must be read before show()
    // below.
    const bool firstShow = !m_window->testAttribute(Qt::WA_WState_ExplicitShowHide);
    // Centred on the screen of the pointer at the first presentation, and
    // when it opens again while the pointer is on another screen.
    QScreen* pointer = ScreenGeometry::pointerScreen();
    // Runs before show() so the window appears in its final place. A window that is already
    // visible is not moved, just raised and activated.
    if (firstShow || (!m_window->isVisible() && pointer && pointer != m_window->screen()))
        fitTo(pointer, true);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

/*
 * Builds the pane that gives commands with a global hotkey a row of their own, with a recorder and
 * a warning for when another program holds the key. The constructor does all the work: it walks
 * the command list, decorates the form row made for each command and ties the row's warning to the
 * shared shortcut service. The hotkey name links the parts, as object name, as key into the marks
 * and as filter on the change signal. A later change only shows or hides a mark; the rows are not
 * rebuilt.
 */
#include "Settings/HotkeysSettingsView.h"

#include "App/AppCommand.h"
#include "Platform/GlobalShortcuts.h"
#include "Platform/ShortcutRecorder.h"
#include "Support/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

HotkeysSettingsView::HotkeysSettingsView(GlobalShortcuts& shortcuts, std::function<void()> openKeyboardSettings,
                                         QWidget* parent)
    : SettingsForm(paneHeight, parent) {
    SettingsSection* rows = addSection();
    const QColor iconColor = secondaryTextColor(palette());
    for (AppCommand command : AppCommands::withHotkeys()) {
        // Dereferenced below without a check, so withHotkeys() must list only commands for which
        // hotkey() holds a value.
        const auto hotkey = AppCommands::hotkey(command);
        auto* recorder = new ShortcutRecorder(shortcuts, hotkey->name);
        recorder->setObjectName(hotkey->name);
        // The clear button keeps its place while hidden, so every field lines up.
        for (QToolButton* clear : recorder->findChildren<QToolButton*>()) {
            QSizePolicy policy = clear->sizePolicy();
            policy.setRetainSizeWhenHidden(true);
            clear->setSizePolicy(policy);
        }
        m_recorders.append(recorder);
        QWidget* row = rows->addRow(AppCommands::title(command), recorder);
        // The command's symbol before its title, in a 20-point column.
        auto* icon = new QLabel(row);
        icon->setFixedWidth(20);
        icon->setAlignment(Qt::AlignCenter);
        icon->setPixmap(Symbols::icon(AppCommands::symbol(command), iconColor).pixmap(16, 16));
        // The cast is unchecked and relies on addRow() giving a titled row a horizontal box
        // layout; with another layout type the insertions below would be undefined behaviour.
        auto* layout = static_cast<QHBoxLayout*>(row->layout());
        // Taking index 0 pushes the title to 1, which is why the mark goes in at 2 further down.
        layout->insertWidget(0, icon);
        layout->setSpacing(8);
        // After the title: the key does nothing while another program has it.
        auto* mark = new QLabel(heldElsewhereText, row);
        mark->setObjectName(hotkey->name + QStringLiteral("HeldElsewhere"));
        mark->setTextFormat(Qt::PlainText);
        QFont small = mark->font();
        small.setPixelSize(11);
        mark->setFont(small);
        QPalette warning = mark->palette();
        warning.setColor(QPalette::WindowText, QColor(214, 128, 0));
        mark->setPalette(warning);
        mark->setToolTip(
            QStringLiteral("Another application holds this shortcut, so it does nothing here. Corvilant "
                           "takes it as soon as it is free; or record another one."));
        layout->insertWidget(2, mark);
        m_marks.insert(hotkey->name, mark);
        // A copy, because the closures below outlive this pass of the loop.
        const QString name = hotkey->name;
        const auto update = [&shortcuts, mark, name] { mark->setVisible(shortcuts.isHeldElsewhere(name)); };
        // The signal tells of later changes; a key already held while the pane is being built
        // needs this first reading.
        update();
        // The mark is the context object, so the connection ends with it and the captured pointer
        // is not used afterwards.
        connect(&shortcuts, &GlobalShortcuts::heldElsewhereChanged, mark,
                [update, name](const QString& changed) {
                    if (changed == name)
                        update();
                });
    }
    rows->setFooter(QStringLiteral("Click a field and press the new shortcut. A shortcut already used by your desktop "
                                   "or by a menu is rejected with an explanation."));

    SettingsSection* system = addSection(QStringLiteral("System Screenshot Shortcuts"));
    auto* box = new QWidget;
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 2, 0, 2);
    stack->setSpacing(8);
    QLabel* note = settingsFooter(QStringLiteral(
        "Your desktop may keep some key combinations for its own screenshot tool. To use one for Corvilant, turn it "
        "off in your desktop’s keyboard shortcuts, then record it here."));
    stack->addWidget(note);
    // Calling an empty std::function would throw, so no button is made and
    // keyboardSettingsButton() then returns null.
    if (openKeyboardSettings) {
        m_keyboardButton = new QPushButton(QStringLiteral("Open Keyboard Shortcuts…"));
        m_keyboardButton->setObjectName(QStringLiteral("openKeyboardShortcuts"));
        connect(m_keyboardButton, &QPushButton::clicked, this, [open = std::move(openKeyboardSettings)] { open(); });
        stack->addWidget(m_keyboardButton, 0, Qt::AlignLeading);
    }
    system->addRow(box);
    finishForm();
}

// Null for a name without a row, as QHash::value() falls back to a null pointer.
QLabel* HotkeysSettingsView::heldElsewhereMark(const QString& name) const {
    return m_marks.value(name);
}

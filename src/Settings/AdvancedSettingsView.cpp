/*
 * Builds the advanced settings form and keeps it in step with the store both ways. A control the
 * user changes writes its value through m_store, and a change of the store comes back through
 * load(), which sets the controls. m_loading is true during load(), so the signals its setters
 * raise are not written back. orderedLanguages() and toggled() work on their arguments alone; the
 * first stored language is the primary one and carries the badge.
 */
#include "Settings/AdvancedSettingsView.h"

#include "Settings/SettingsControls.h"
#include "Settings/SettingsStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The "Primary" badge: 10 px semibold secondary text on a faint capsule.
class PrimaryBadge final : public QLabel {
public:
    // The margins leave room for the capsule's round ends, and the fixed size policy keeps the
    // layout from stretching it.
    PrimaryBadge() : QLabel(QStringLiteral("Primary")) {
        QFont f = font();
        f.setPixelSize(10);
        f.setWeight(QFont::DemiBold);
        setFont(f);
        setContentsMargins(6, 1, 6, 1);
        setAlignment(Qt::AlignCenter);
        QPalette p = palette();
        p.setColor(QPalette::WindowText, secondaryTextColor(p));
        setPalette(p);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::Active, QPalette::WindowText);
        fill.setAlphaF(0.08);
        const QRectF r = QRectF(rect());
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        // Ended before the base class paints, since QLabel opens its own painter on this widget
        // and only one may be active at a time. The text then lies over the capsule.
        painter.end();
        QLabel::paintEvent(event);
    }
};

} // namespace

QString AdvancedSettingsView::displayName(const QString& identifier) {
    const QLocale locale(identifier);
    // QLocale falls back to the C locale for a name it does not know; such an identifier is shown
    // as it is.
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return identifier;
    QString name = QLocale::languageToString(locale.language());
    // Only a region the identifier names itself is shown.
    const QStringList parts = identifier.split(QRegularExpression(QStringLiteral("[-_]")));
    // QLocale fills in a likely territory even for "de", so the parts are counted: "de" gives
    // "German", "de-DE" gives "German (Germany)".
    if (parts.size() > 1 && locale.territory() != QLocale::AnyTerritory)
        name += QStringLiteral(" (") + QLocale::territoryToString(locale.territory()) + QLatin1Char(')');
    return name;
}

// Stored [fr, xx, en] with available [de, en, es, fr] gives [fr, en, de, es]: the enabled ones in
// stored order without the unknown xx, then the others by display name. Each available language
// comes out exactly once, which load() relies on to find its row.
QStringList AdvancedSettingsView::orderedLanguages(const QStringList& stored, const QStringList& available) {
    QStringList enabled;
    for (const QString& id : stored) {
        if (available.contains(id) && !enabled.contains(id))
            enabled.append(id);
    }
    QStringList rest;
    for (const QString& id : available) {
        if (!enabled.contains(id) && !rest.contains(id))
            rest.append(id);
    }
    std::stable_sort(rest.begin(), rest.end(), [](const QString& a, const QString& b) {
        return displayName(a) < displayName(b);
    });
    return enabled + rest;
}

// Turning on appends, so a primary language already there stays first. Turning English off in [en,
// fr] leaves [fr] and makes French primary; in [en] it is refused and the list comes back as it
// was, so the last language cannot be switched off.
QStringList AdvancedSettingsView::toggled(const QStringList& stored, const QString& identifier, bool on) {
    QStringList list = stored;
    list.removeAll(identifier);
    if (on) {
        list.append(identifier);
        return list;
    }
    return list.isEmpty() ? stored : list;
}

AdvancedSettingsView::AdvancedSettingsView(SettingsStore& store, QStringList available, QWidget* parent)
    : SettingsForm(paneHeight, parent), m_store(store), m_available(std::move(available)) {
    auto write = [this](auto change) {
        if (!m_loading)
            m_store.update(change);
    };
    auto toggle = [](const char* name) {
        auto* t = new SettingsToggle;
        t->setObjectName(QLatin1String(name));
        return t;
    };

    SettingsSection* editor = addSection(QStringLiteral("Editor"));
    m_confirmations = new QComboBox;
    // The order of the entries matters: the chosen index picks from ConfirmationStyles::all, and
    // load() turns the enum value straight into an index. Entries, list and enum must agree; the
    // same holds for the zoom box.
    m_confirmations->addItems({QStringLiteral("Discreet pill on screen"), QStringLiteral("Desktop notifications"),
                               QStringLiteral("None")});
    m_confirmations->setObjectName(QStringLiteral("confirmationStyle"));
    editor->addRow(QStringLiteral("Confirmations"), m_confirmations);
    m_alwaysOnTop = toggle("editorAlwaysOnTop");
    editor->addRow(QStringLiteral("Keep the editor window above other windows"), m_alwaysOnTop);
    m_zoom = new QComboBox;
    m_zoom->addItems({QStringLiteral("100%, or fit if larger"), QStringLiteral("Always 100%")});
    m_zoom->setObjectName(QStringLiteral("editorZoom"));
    editor->addRow(QStringLiteral("Open images at"), m_zoom);
    connect(m_confirmations, &QComboBox::currentIndexChanged, this, [write](int index) {
        write([index](AppSettings& s) { s.confirmationStyle = ConfirmationStyles::all.at(index); });
    });
    connect(m_alwaysOnTop, &QAbstractButton::toggled, this,
            [write](bool on) { write([on](AppSettings& s) { s.editorAlwaysOnTop = on; }); });
    connect(m_zoom, &QComboBox::currentIndexChanged, this, [write](int index) {
        write([index](AppSettings& s) { s.editorZoom = AppSettings::EditorZooms::all.at(index); });
    });

    SettingsSection* icon = addSection();
    m_hideIcon = toggle("hideMenuBarIcon");
    icon->addRow(QStringLiteral("Hide the tray icon"), m_hideIcon);
    icon->setFooter(QStringLiteral(
        "While hidden, start Corvilant again from your applications menu to reach Settings, or use your hotkeys."));
    connect(m_hideIcon, &QAbstractButton::toggled, this,
            [write](bool on) { write([on](AppSettings& s) { s.hideMenuBarIcon = on; }); });

    SettingsSection* scrolling = addSection(QStringLiteral("Scrolling Capture"));
    m_scrollReversed = toggle("scrollReversed");
    scrolling->addRow(QStringLiteral("Reverse scroll direction"), m_scrollReversed);
    scrolling->setFooter(QStringLiteral("Turn on if an app scrolls the wrong way during a scrolling capture."));
    connect(m_scrollReversed, &QAbstractButton::toggled, this,
            [write](bool on) { write([on](AppSettings& s) { s.scrollReversed = on; }); });

    SettingsSection* text = addSection(QStringLiteral("Text Recognition"));
    m_joinLines = toggle("ocrJoinLines");
    text->addRow(QStringLiteral("Join lines into paragraphs"), m_joinLines);
    text->setFooter(QStringLiteral("Removes line breaks inside a paragraph and rejoins words split with a hyphen."));
    connect(m_joinLines, &QAbstractButton::toggled, this,
            [write](bool on) { write([on](AppSettings& s) { s.ocrJoinLines = on; }); });

    m_languages = addSection(QStringLiteral("Languages"));
    // One row per available language, made once; load() orders them.
    for (const QString& id : orderedLanguages(m_store.settings().ocrLanguages, m_available)) {
        auto* line = new QWidget;
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* box = new QCheckBox(displayName(id));
        box->setObjectName(QStringLiteral("language.") + id);
        auto* badge = new PrimaryBadge;
        layout->addWidget(box);
        layout->addWidget(badge, 0, Qt::AlignVCenter);
        layout->addStretch(1);
        m_languageBoxes.insert(id, box);
        m_badges.insert(id, badge);
        m_languageRows.insert(id, m_languages->addRow(line));
        connect(box, &QCheckBox::toggled, this, [this, write, id](bool on) {
            // Checked here as well as in write(), since the call to load() below would otherwise
            // run inside another load() and clear m_loading too early.
            if (m_loading)
                return;
            write([&](AppSettings& s) { s.ocrLanguages = toggled(s.ocrLanguages, id, on); });
            // A refused switch-off leaves the record as it was: show it on again.
            load(m_store.settings());
        });
    }
    m_languages->setFooter(QStringLiteral(
        "Recognition runs on this computer. The first language you turned on is preferred when text is ambiguous."));

    finishForm();
    // Runs after the controls and the language maps are filled, because load() touches them all.
    load(m_store.settings());
    connect(&m_store, &SettingsStore::settingsChanged, this, [this](const AppSettings& now) { load(now); });
}

QString AdvancedSettingsView::primaryLanguage() const {
    for (auto it = m_badges.cbegin(); it != m_badges.cend(); ++it) {
        // isHidden() tells whether the badge itself was hidden; isVisible() would also be false
        // while the whole form is not on screen.
        if (!it.value()->isHidden())
            return it.key();
    }
    return {};
}

void AdvancedSettingsView::load(const AppSettings& s) {
    m_loading = true;
    m_confirmations->setCurrentIndex(int(s.confirmationStyle));
    m_alwaysOnTop->setChecked(s.editorAlwaysOnTop);
    m_zoom->setCurrentIndex(int(s.editorZoom));
    m_hideIcon->setChecked(s.hideMenuBarIcon);
    m_scrollReversed->setChecked(s.scrollReversed);
    m_joinLines->setChecked(s.ocrJoinLines);

    const QStringList order = orderedLanguages(s.ocrLanguages, m_available);
    // A change to some other setting also ends up here, and then the rows can stay where they are.
    if (order != m_shownOrder) {
        // Re-insert the rows in the new order (the card's layout holds only them).
        auto* rows = m_languageRows.isEmpty() ? nullptr : m_languageRows.begin().value()->parentWidget();
        if (rows) {
            auto* layout = static_cast<QVBoxLayout*>(rows->layout());
            // removeWidget() only takes a row out of the layout; the row keeps its parent. With
            // all rows taken out first, adding them appends in the new order.
            for (const QString& id : order)
                layout->removeWidget(m_languageRows.value(id));
            for (const QString& id : order)
                layout->addWidget(m_languageRows.value(id));
        }
        m_shownOrder = order;
    }
    const QString primary = s.ocrLanguages.isEmpty() ? QString() : s.ocrLanguages.first();
    // Boxes follow the stored list, so a refused switch-off is ticked again here. With nothing
    // stored, primary is empty and no badge shows.
    for (const QString& id : m_shownOrder) {
        m_languageBoxes.value(id)->setChecked(s.ocrLanguages.contains(id));
        m_badges.value(id)->setVisible(id == primary);
    }
    // Cleared last, once the setters above have run; an early return before it would stop later
    // changes in the form from being stored.
    m_loading = false;
    update();
}

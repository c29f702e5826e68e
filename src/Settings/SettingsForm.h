#pragma once

#include <QFrame>
#include <QList>
#include <QWidget>

class QLabel;
class QScrollArea;
class QVBoxLayout;

// The section footer look: 12 px system font in the secondary colour,
// wrapping, filling the row from the leading edge.
QLabel* settingsFooter(const QString& text, QWidget* parent = nullptr);
// The secondary colour of footers and notes, for the given palette.
QColor secondaryTextColor(const QPalette& palette);
QColor tertiaryTextColor(const QPalette& palette);

// The rounded card that holds a section's rows, with a hairline between
// visible rows.
class SettingsCard final : public QFrame {
public:
    explicit SettingsCard(QWidget* parent = nullptr);
    QVBoxLayout* rows() const { return m_rows; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_rows;
};

// One section of a grouped form: an optional header, a card of rows and an
// optional footer.
class SettingsSection final : public QWidget {
public:
    explicit SettingsSection(const QString& header = {}, QWidget* parent = nullptr);

    // A row with the label on the leading side and the control on the
    // trailing side; the label is the control's buddy and accessible name.
    QWidget* addRow(const QString& label, QWidget* control);
    // A row that is the widget itself (a checkbox, a note, a button line).
    QWidget* addRow(QWidget* content);
    void setFooter(const QString& text);
    QLabel* header() const { return m_header; }
    QLabel* footer() const { return m_footer; }

private:
    QLabel* m_header = nullptr;
    SettingsCard* m_card;
    QLabel* m_footer = nullptr;
};

// A settings pane: a grouped form framed at 560 points wide and its own
// height, scrolling when its sections are taller. The window frames it
// narrower and lower on a screen too small for it.
class SettingsForm : public QWidget {
public:
    static constexpr int paneWidth = 560;

    SettingsForm(int height, QWidget* parent = nullptr);

    SettingsSection* addSection(const QString& header = {});
    // A section without rows whose only content is a footer-styled text.
    QLabel* addIntroduction(const QString& text);
    QSize sizeHint() const override;

protected:
    // Call once all sections are added. A wheel over any picker, slider or
    // stepper then scrolls the pane.
    void finishForm();

private:
    QScrollArea* m_scroll;
    QWidget* m_content;
    QVBoxLayout* m_sections;
    int m_height;
};

#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QSpinBox>
#include <QToolButton>

#include <optional>

#include <QColorDialog>

// An on/off switch for the trailing side of a form row.
class SettingsToggle final : public QAbstractButton {
    Q_OBJECT
public:
    explicit SettingsToggle(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Makes a value control (picker, slider, stepper) leave the wheel to the
// pane it sits in, and take focus by click or Tab only: passing over it on
// the way down a pane must never change a setting, nor give it the arrow keys.
void passWheelToPane(QWidget* control);

// A stepper for the trailing side of a form row. Its value changes by its
// arrows, by the keys while it has focus, or by a number typed into it, which
// is checked and taken on Return or when focus leaves: rounded to the nearest
// whole step and clamped to the range; an empty or unreadable entry leaves
// the value as it was. A wheel over it scrolls the pane instead.
class SettingsStepper final : public QSpinBox {
    Q_OBJECT
public:
    SettingsStepper(int minimum, int maximum, int step, const QString& suffix, bool grouping,
                    QWidget* parent = nullptr);

protected:
    QValidator::State validate(QString& text, int& pos) const override;
    void fixup(QString& text) const override;
    int valueFromText(const QString& text) const override;

private:
    // The value a finished entry stands for; nothing when it holds no number.
    std::optional<int> interpret(const QString& text) const;
};

// A colour swatch that opens a colour dialog. The dialog is not modal (the
// rest of the window, and every hotkey, keep working); a colour is taken
// when the dialog is confirmed.
class ColorWell final : public QToolButton {
    Q_OBJECT
public:
    ColorWell(bool showsOpacity, QWidget* parent = nullptr);
    ~ColorWell() override;

    QColor color() const { return m_color; }
    // Shows the colour without announcing it.
    void setColor(const QColor& color);
    bool showsOpacity() const { return m_showsOpacity; }
    QColorDialog* dialog() const { return m_dialog; }

signals:
    void colorPicked(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void openDialog();

    QColor m_color;
    bool m_showsOpacity;
    QPointer<QColorDialog> m_dialog;
};

// One line of text cut in the middle when it is too long, never wrapped.
class ElidedLabel final : public QLabel {
public:
    explicit ElidedLabel(QWidget* parent = nullptr);
    void setFullText(const QString& text);
    QString fullText() const { return m_fullText; }
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateElision();
    QString m_fullText;
};

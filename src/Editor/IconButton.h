#pragma once

#include <QAbstractButton>

#include <functional>

// A square icon button with a tooltip. "On" tints the icon with the accent
// colour and leaves the background alone; the pointer over it gives a faint
// background.
class IconButton final : public QAbstractButton {
    Q_OBJECT

public:
    IconButton(const QString& symbol, const QString& help, std::function<void()> action, bool isOn = false,
               QWidget* parent = nullptr);

    const QString& symbol() const { return m_symbol; }
    void setSymbol(const QString& symbol);
    bool isOn() const { return m_isOn; }
    void setOn(bool on);
    bool isHovered() const { return m_isHovered; }

    QSize sizeHint() const override { return QSize(28, 26); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_symbol;
    std::function<void()> m_action;
    bool m_isOn;
    bool m_isHovered = false;
};

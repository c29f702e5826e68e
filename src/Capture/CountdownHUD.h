#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

// The big countdown in the middle of the display under the pointer that comes
// before a delayed capture: a click-through panel with a dark circle and a
// number that counts down once a second. The completion runs once the panel
// has left the screen.
class CountdownHUD : public QObject {
    Q_OBJECT
public:
    explicit CountdownHUD(QObject* parent = nullptr);
    ~CountdownHUD() override;

    static constexpr int panelSize = 180;
    static constexpr int circleSize = 132;
    static constexpr int tickMs = 1000;
    static constexpr int settleMs = 120; // after the panel left, before the completion

    // Shows `seconds`, then each lower number down to 1 a second apart; the
    // panel goes after `seconds` seconds and `completion` runs 0.12 s later.
    // While a countdown is showing, `completion` runs at once and nothing
    // else happens.
    void run(int seconds, std::function<void()> completion);

    // The panel of the running countdown; null otherwise.
    QWidget* panel() const { return panel_; }
    // The number shown (kept after the countdown ends).
    int value() const { return value_; }

signals:
    void valueChanged(int value);

private:
    QWidget* makePanel();
    void setValue(int value);

    QPointer<QWidget> panel_;
    int value_ = 0;
};

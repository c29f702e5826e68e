#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <optional>

class HUDView;
class QPropertyAnimation;
class QWidget;

// The confirmation pill: a click-through panel centred near the bottom of the
// screen under the pointer that fades in, stays 1.3 s (2.4 s with a detail
// line) and fades out. A new pill replaces the one showing at once.
class ConfirmationHUD : public QObject {
    Q_OBJECT
public:
    explicit ConfirmationHUD(QObject* parent = nullptr);
    ~ConfirmationHUD() override;

    static constexpr int fadeInMs = 140;
    static constexpr int fadeOutMs = 250;
    static constexpr int shortStayMs = 1300;
    static constexpr int detailStayMs = 2400;
    // Between the panel's lower edge and the bottom of the work area.
    static constexpr int bottomOffset = 72;

    void show(const QString& message, const std::optional<QString>& detail = std::nullopt);
    // Fades the pill out; what the stay timer calls.
    void hide();

    // "Couldn’t …" and "No …" messages get the yellow symbol.
    static bool isFailure(const QString& message);

    // Created with the first pill and reused; null before.
    QWidget* panel() const;
    // How long the current pill stays before it fades; 0 when none is pending.
    int pendingStayMs() const { return m_stay.isActive() ? m_stay.interval() : 0; }

private:
    QPointer<HUDView> m_panel;
    QTimer m_stay;
    QPointer<QPropertyAnimation> m_fade;
    // Counts shows: a fade-out ends by hiding only the pill it started for.
    quint64 m_generation = 0;
};

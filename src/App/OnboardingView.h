#pragma once

#include "App/PermissionCopy.h"

#include <QWidget>

#include <functional>

class PermissionModel;
class QGraphicsOpacityEffect;
class QLabel;
class QPushButton;

// The application's own icon, 104 × 104, with an accent-coloured glow.
class AppGlyph final : public QWidget {
public:
    explicit AppGlyph(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {104, 104}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// One numbered instruction.
class StepRow final : public QWidget {
public:
    StepRow(int number, const QString& text, QWidget* parent = nullptr);
    QLabel* textLabel() const { return m_text; }

private:
    QLabel* m_text;
};

// A permission's onboarding content: header, live status, numbered steps and
// the buttons, following the permission's isGranted both ways.
class OnboardingView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int viewWidth = 480;
    static constexpr int viewHeight = 560;

    OnboardingView(PermissionModel& permission, PermissionCopy copy, std::function<void()> onDone,
                   QWidget* parent = nullptr);

    const PermissionCopy& copy() const { return m_copy; }
    QPushButton* requestButton() const { return m_request; }
    QPushButton* relaunchButton() const { return m_relaunch; }
    QLabel* relaunchNote() const { return m_relaunchNote; }
    QPushButton* doneButton() const { return m_done; }
    QLabel* statusText() const { return m_status; }
    QList<StepRow*> steps() const { return m_steps; }
    // 560, or more where the texts need it.
    int fittingHeight() const;
    // The steps card's opacity: dimmed once access is granted.
    double stepsOpacity() const;
    // The button Return presses now.
    QPushButton* defaultButton() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void showState(bool granted);

    PermissionModel& m_permission;
    PermissionCopy m_copy;
    QWidget* m_statusIcon;
    QLabel* m_status;
    QList<StepRow*> m_steps;
    QGraphicsOpacityEffect* m_stepsOpacity;
    QPushButton* m_request;
    QPushButton* m_relaunch = nullptr;
    QLabel* m_relaunchNote = nullptr;
    QPushButton* m_done;
};

/*
 * Shows a number counting down in a circle at the middle of the pointer's screen, then calls a
 * completion. run() sets the first value before it makes the panel, then a timer owned by the
 * panel steps the value; each change is signalled to the view, which slides from the old number to
 * the new. A non-null panel_ marks a count in progress. At the end the panel is hidden first, and
 * the completion follows after a short settling delay.
 */
#include "Capture/CountdownHUD.h"

#include "Support/Drawing.h"
#include "Support/PanelEdge.h"

#include <QCursor>
#include <QEasingCurve>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <memory>

namespace {

constexpr double shadowBlur = 16, shadowOffset = 6, numberSize = 64;

// The circle and its number. A new number slides in from above while the old
// one slides out below, the way a count runs down.
class CountdownView : public QWidget {
public:
    // The window takes neither input nor focus, so clicks and keys keep going to the windows
    // beneath during the count. The first number is read from the model here, not received as a
    // signal, so it appears at rest.
    explicit CountdownView(const CountdownHUD& model)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::X11BypassWindowManagerHint | Qt::WindowTransparentForInput |
                               Qt::WindowDoesNotAcceptFocus | Qt::Tool),
          model_(model), shown_(model.value()) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(CountdownHUD::panelSize, CountdownHUD::panelSize);
        animation_.setDuration(300);
        // This curve runs past 1 before settling, so the new number overshoots slightly; the
        // painting code clamps its opacities for that reason.
        animation_.setEasingCurve(QEasingCurve::OutBack);
        animation_.setStartValue(0.0);
        animation_.setEndValue(1.0);
        connect(&animation_, &QVariantAnimation::valueChanged, this, [this] { update(); });
        connect(&model, &CountdownHUD::valueChanged, this, [this](int value) {
            previous_ = shown_;
            shown_ = value;
            animation_.stop();
            animation_.start();
        });
        // Without a compositor a translucent window cannot blend with what lies behind it, so the
        // window itself is cut to the circle.
        if (!composited_)
            setMask(PanelEdge::maskOf(shape()));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        // Source mode overwrites the old pixels with transparency; drawing transparent over them
        // in the normal mode would leave them as they were.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(rect(), Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (composited_)
            p.drawImage(QPointF(0, 0), shadow());

        const QRectF c = circle();
        QColor fill(0, 0, 0);
        fill.setAlphaF(0.72f);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(c);
        if (composited_) {
            QColor line(255, 255, 255);
            line.setAlphaF(0.16f);
            p.setPen(QPen(line, 1));
            p.setBrush(Qt::NoBrush);
            // Moved in by half the pen width, so the one-pixel line lies wholly inside the disc.
            p.drawEllipse(c.adjusted(0.5, 0.5, -0.5, -0.5));
        } else {
            // The edge of the cut, stepped as it is.
            QColor line(255, 255, 255);
            line.setAlphaF(0.3f);
            PanelEdge::fill(p, PanelEdge::rimOf(PanelEdge::maskOf(shape())), line);
        }

        const QFont font = Drawing::font(int(numberSize), QFont::DemiBold);
        // Clips to the square around the circle, so sliding numbers are cut off at its top and
        // bottom.
        p.setClipRect(c);
        // At rest this is 1, which draws the current number alone, centred and opaque. The travel
        // is 64 * 0.6 = 38.4: at 0.25 the old number is 9.6 below the centre at opacity 0.75 and
        // the new one 28.8 above at 0.25. At an overshoot of 1.1 the old one is gone and the new
        // one sits 3.84 below.
        const double t =
            animation_.state() == QAbstractAnimation::Running ? animation_.currentValue().toDouble() : 1;
        const double travel = numberSize * 0.6;
        if (t < 1)
            drawNumber(p, font, previous_, travel * t, 1 - std::min(1.0, t));
        drawNumber(p, font, shown_, -travel * (1 - t), std::min(1.0, t));
    }

private:
    static QRectF circle() {
        const double inset = (CountdownHUD::panelSize - CountdownHUD::circleSize) / 2.0;
        return QRectF(inset, inset, CountdownHUD::circleSize, CountdownHUD::circleSize);
    }

    void drawNumber(QPainter& p, const QFont& font, int value, double dy, double opacity) {
        p.setOpacity(std::max(0.0, opacity));
        p.setPen(Qt::white);
        Drawing::drawTabular(p, circle().translated(0, dy), Qt::AlignCenter, font, QString::number(value));
        p.setOpacity(1);
    }

    static QPainterPath shape() {
        QPainterPath path;
        path.addEllipse(circle());
        return path;
    }

    // Rendered at the first paint and then kept. By that time makePanel() has placed the view, so
    // the pixel ratio is that of its screen rather than of the one it was created on.
    const QImage& shadow() {
        if (shadow_.isNull())
            shadow_ = PanelEdge::shadowImage(shape(), size(), devicePixelRatioF(),
                                             {0.35, shadowBlur / 2, shadowOffset});
        return shadow_;
    }

    // Held by reference, so the model must outlive the view; the destructor of CountdownHUD
    // deletes a panel still in use.
    const CountdownHUD& model_;
    const bool composited_ = PanelEdge::composited();
    int shown_ = 0, previous_ = 0;
    QVariantAnimation animation_;
    QImage shadow_;
};

} // namespace

CountdownHUD::CountdownHUD(QObject* parent) : QObject(parent) {}

// The panel has no parent to delete it. Its tick timer is its child and goes with it, which ends a
// running count without calling the completion.
CountdownHUD::~CountdownHUD() {
    delete panel_.data();
}

// An unchanged value sends no signal, so the slide does not restart.
void CountdownHUD::setValue(int value) {
    if (value == value_)
        return;
    value_ = value;
    emit valueChanged(value);
}

QWidget* CountdownHUD::makePanel() {
    const QPoint pointer = QCursor::pos();
    // Used only when Qt reports no screen at all.
    QRect frame(0, 0, 1440, 900);
    if (QScreen* screen = QGuiApplication::screenAt(pointer))
        frame = screen->geometry();
    else if (QScreen* primary = QGuiApplication::primaryScreen())
        frame = primary->geometry();
    auto* view = new CountdownView(*this);
    // Converted to floating point first, because the integer centre of a 1440-wide rectangle at 0
    // is 719, not 720.
    const QPointF centre = QRectF(frame).center();
    view->move(int(centre.x() - panelSize / 2.0), int(centre.y() - panelSize / 2.0));
    if (QScreen* screen = QGuiApplication::screenAt(frame.center()))
        view->setScreen(screen);
    return view;
}

// A call during a running count leaves that count alone and runs its own completion at once,
// without waiting. Otherwise run(3) shows 3 immediately, 2 and 1 on the next two ticks, and ends
// on the third; 0 is never shown.
void CountdownHUD::run(int seconds, std::function<void()> completion) {
    if (panel_) {
        if (completion)
            completion();
        return;
    }
    setValue(seconds);
    QWidget* panel = makePanel();
    panel_ = panel;
    panel->show();
    panel->raise();

    // One shared state for the chain of one-second steps.
    struct Run {
        int next;
        std::function<void()> completion;
    };
    auto state = std::make_shared<Run>(Run{seconds - 1, std::move(completion)});
    auto finish = [this, panel, state] {
        panel->hide();
        // Deferred because this can run inside the timeout of a timer that the panel owns;
        // deleting at once would destroy the timer while it is still signalling.
        panel->deleteLater();
        // Cleared now rather than at the deferred deletion, so a new count can start during the
        // settling delay or from the completion.
        if (panel_ == panel)
            panel_ = nullptr;
        QTimer::singleShot(settleMs, this, [state] {
            // Emptied before the call, so the completion can run only once.
            if (state->completion)
                std::exchange(state->completion, nullptr)();
        });
    };
    // With zero seconds there is nothing to step through, and the panel goes at once.
    if (state->next < 0) {
        finish();
        return;
    }
    auto* timer = new QTimer(panel);
    timer->setInterval(tickMs);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, [this, timer, state, finish] {
        // Takes the value for this tick and leaves the following one: run(3) starts with 2 here,
        // then 1, then 0, which ends the count.
        const int value = state->next--;
        if (value != 0)
            setValue(value);
        if (value <= 0) {
            timer->stop();
            finish();
        }
    });
    timer->start();
}

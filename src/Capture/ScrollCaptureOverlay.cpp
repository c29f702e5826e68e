/*
 * Builds, places and tears down a marching border and a control bar as two separate top-level
 * windows, and holds the model whose changes the bar displays. show() creates both panels anew,
 * and hide() takes them down. The bar reads the model once when built and then follows its
 * signals, so the model outlives each bar. Done and Escape both end in the callback given to
 * show(). Whether a compositor runs decides how the panels are masked, since without one
 * translucent pixels cannot blend with what lies behind.
 */
#include "Capture/ScrollCaptureOverlay.h"

#include "Platform/Compositing.h"
#include "Support/TabularLabel.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWidget>

#include <cmath>

namespace {

// Bypassing the window manager means nothing else places or stacks these windows, so show() must
// position and raise them itself.
constexpr Qt::WindowFlags panelFlags = Qt::Window | Qt::Tool | Qt::FramelessWindowHint |
                                       Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint;

QColor accent() {
    return QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
}

// Fill polygons can overlap, so their union is taken. Points are rounded to whole pixels, which
// gives the region hard, unsmoothed edges.
QRegion regionOf(const QPainterPath& path) {
    QRegion region;
    for (const QPolygonF& polygon : path.toFillPolygons())
        region += QRegion(polygon.toPolygon(), Qt::WindingFill);
    return region;
}

// The dashed line around the area. It lies in the outer two pixels of the
// panel, 2 to 4 pixels outside the area, and the dashes march by one pattern
// length every 0.8 s. The panel is masked to what it paints: to the ring when
// a compositor blends the gaps, to the dashes themselves when none does (the
// gaps would show black).
class BorderView : public QWidget {
public:
    static constexpr double lineWidth = 2, dash = 7, gap = 5, radius = 3;

    BorderView()
        : QWidget(nullptr, panelFlags | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Read once per panel: a compositor that starts or stops while the border is up does not
        // change how it is masked.
        m_composited = Compositing::active();
        m_animation.setStartValue(0.0);
        // One full pattern, 7 + 5 = 12 pixels, so the jump from -12 back to 0 at each loop draws
        // the same dashes and does not show.
        m_animation.setEndValue(-(dash + gap));
        m_animation.setDuration(800);
        m_animation.setLoopCount(-1);
        m_animation.setEasingCurve(QEasingCurve::Linear);
        connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_phase = v.toDouble();
            // Masked to its dashes, the window must be reshaped on each tick or the old mask would
            // clip the moved ones. The ring does not depend on the phase, so it can stay.
            if (!m_composited)
                setMask(regionOf(stroke()));
            update();
        });
    }

    double phase() const { return m_phase; }

protected:
    void showEvent(QShowEvent*) override {
        setMask(regionOf(m_composited ? ring() : stroke()));
        m_animation.start();
    }
    void hideEvent(QHideEvent*) override { m_animation.stop(); }
    void resizeEvent(QResizeEvent*) override { setMask(regionOf(m_composited ? ring() : stroke())); }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Source mode overwrites the pixels with transparency; painting a transparent colour in
        // SourceOver would leave the previous dashes in place.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(rect(), Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        // Smoothed edges need blending with the background, so without a compositor the dashes are
        // drawn hard, like their mask.
        p.setRenderHint(QPainter::Antialiasing, m_composited);
        p.setPen(Qt::NoPen);
        p.setBrush(accent());
        p.drawPath(stroke());
    }

private:
    // The centre line of a stroke that lies inside the panel's bounds.
    QPainterPath centreLine() const {
        // The path is inset by half the line width: with a width of 2 it runs 1 pixel inside the
        // edge, so the stroke covers pixels 0 to 2. The corner radius shrinks equally, from 3 to
        // 2.
        QPainterPath path;
        const double h = lineWidth / 2;
        path.addRoundedRect(QRectF(rect()).adjusted(h, h, -h, -h), radius - h, radius - h);
        return path;
    }
    QPainterPath outline(bool dashed) const {
        QPainterPathStroker stroker;
        stroker.setWidth(lineWidth);
        // Other caps would lengthen each dash by half the line width at both ends, turning 7 on
        // and 5 off into 9 and 3.
        stroker.setCapStyle(Qt::FlatCap);
        stroker.setJoinStyle(Qt::MiterJoin);
        stroker.setMiterLimit(10);
        if (dashed) {
            // In units of the line width.
            stroker.setDashPattern(QList<qreal>{dash / lineWidth, gap / lineWidth});
            // The phase is in pixels and is scaled like the pattern: -6 becomes -3, half of the
            // 3.5 + 2.5 pattern.
            stroker.setDashOffset(m_phase / lineWidth);
        }
        return stroker.createStroke(centreLine());
    }
    QPainterPath ring() const {
        QPainterPath path;
        path.addRect(rect());
        QPainterPath inner;
        inner.addRect(QRectF(rect()).adjusted(lineWidth, lineWidth, -lineWidth, -lineWidth));
        return path.subtracted(inner);
    }
    QPainterPath stroke() const { return outline(true); }

    bool m_composited = true;
    double m_phase = 0;
    QVariantAnimation m_animation;
};

// A small indeterminate spinner: twelve spokes, the bright one going round.
class Spinner : public QWidget {
public:
    explicit Spinner(QWidget* parent) : QWidget(parent) {
        setFixedSize(16, 16);
        // Twelve steps of 80 ms make one turn in 0.96 s.
        m_timer.setInterval(80);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_step = (m_step + 1) % 12;
            update();
        });
    }

protected:
    void showEvent(QShowEvent*) override { m_timer.start(); }
    void hideEvent(QHideEvent*) override { m_timer.stop(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.translate(width() / 2.0, height() / 2.0);
        for (int i = 0; i < 12; ++i) {
            QColor c(255, 255, 255);
            // Adding 12 keeps the remainder from going negative. At step 3, spoke 2 gives 11 and
            // full opacity, while spoke 3 gives 0 and an alpha of 0.2; the others rise evenly
            // between them.
            c.setAlphaF(float(0.2 + 0.8 * ((i - m_step + 12) % 12) / 11.0));
            p.setPen(QPen(c, 1.6, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(0, 3.5), QPointF(0, 7));
            p.rotate(-30);
        }
    }

private:
    QTimer m_timer;
    int m_step = 0;
};

// The bar's content: spinner, status and height, and "Done", on a dark
// rounded background.
class ControlBar : public QWidget {
public:
    ControlBar(ScrollCaptureOverlayModel& model, std::function<void()> onDone, QWidget* parent)
        : QWidget(parent) {
        setFixedSize(int(ScrollCaptureOverlay::barWidth), int(ScrollCaptureOverlay::barHeight));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 0, 14, 0);
        row->setSpacing(12);
        row->addWidget(new Spinner(this), 0, Qt::AlignVCenter);

        auto* lines = new QVBoxLayout;
        lines->setSpacing(1);
        lines->setContentsMargins(0, 0, 0, 0);
        auto* status = new QLabel(model.status(), this);
        status->setObjectName(QStringLiteral("status"));
        QFont statusFont = QGuiApplication::font();
        statusFont.setPixelSize(12);
        statusFont.setWeight(QFont::DemiBold);
        status->setFont(statusFont);
        status->setStyleSheet(QStringLiteral("color: white;"));
        auto* detail = new TabularLabel(ScrollCaptureOverlayModel::heightText(model.height()), this);
        detail->setObjectName(QStringLiteral("detail"));
        QFont detailFont = QGuiApplication::font();
        detailFont.setPixelSize(11);
        detail->setFont(detailFont);
        detail->setStyleSheet(QStringLiteral("color: rgba(235, 235, 245, 153);"));
        lines->addStretch();
        lines->addWidget(status);
        lines->addWidget(detail);
        lines->addStretch();
        row->addLayout(lines);
        row->addSpacerItem(new QSpacerItem(4, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));

        auto* done = new QPushButton(QStringLiteral("Done"), this);
        done->setObjectName(QStringLiteral("done"));
        // Clicking the button must not move the keyboard focus onto it; key presses stay with the
        // panel, which handles Escape.
        done->setFocusPolicy(Qt::NoFocus);
        done->setCursor(Qt::ArrowCursor);
        QFont buttonFont = QGuiApplication::font();
        buttonFont.setPixelSize(11);
        done->setFont(buttonFont);
        const QColor a = accent();
        done->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                           " border-radius: 5px; padding: 3px 10px; }"
                                           "QPushButton:pressed { background: %2; }")
                                .arg(a.name(), a.darker(120).name()));
        connect(done, &QPushButton::clicked, this, [onDone] {
            if (onDone)
                onDone();
        });
        row->addWidget(done, 0, Qt::AlignVCenter);

        // The labels are the receivers, so these connections vanish with the bar while the model
        // lives on.
        connect(&model, &ScrollCaptureOverlayModel::statusChanged, status, &QLabel::setText);
        connect(&model, &ScrollCaptureOverlayModel::heightChanged, detail,
                [detail](int height) { detail->setText(ScrollCaptureOverlayModel::heightText(height)); });
    }

    // Shared by the painting and by the mask show() sets, so the two outlines agree.
    static QPainterPath shape(const QRectF& r) {
        QPainterPath path;
        path.addRoundedRect(r, 14, 14);
        return path;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(38, 38, 40, 235));
        p.drawPath(shape(rect()));
        QColor line(255, 255, 255);
        line.setAlphaF(0.1f);
        p.setPen(QPen(line, 1));
        p.setBrush(Qt::NoBrush);
        // Half a pixel inwards puts the 1-pixel line on pixel centres, so it stays sharp and
        // inside the bar.
        p.drawPath(shape(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5)));
    }
};

// The bar's window. It takes Escape when it has the keys and never passes it on.
class KeyPanel : public QWidget {
public:
    KeyPanel() : QWidget(nullptr, panelFlags) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
    }
    std::function<void()> onEscape;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() != Qt::Key_Escape) {
            QWidget::keyPressEvent(event);
            return;
        }
        // Holding the key repeats the event, so the callback may run more than once.
        event->accept();
        if (onEscape)
            onEscape();
    }
};

} // namespace

void ScrollCaptureOverlayModel::setHeight(int height) {
    if (height == m_height)
        return;
    // Stored before the signal, so a receiver that calls height() sees the new value.
    m_height = height;
    emit heightChanged(height);
}

void ScrollCaptureOverlayModel::setStatus(const QString& status) {
    if (status == m_status)
        return;
    m_status = status;
    emit statusChanged(status);
}

QString ScrollCaptureOverlayModel::heightText(int height) {
    return QLocale().toString(height) + QStringLiteral(" px · Esc or click to stop");
}

ScrollCaptureOverlay::ScrollCaptureOverlay(QObject* parent) : QObject(parent) {}

ScrollCaptureOverlay::~ScrollCaptureOverlay() {
    // The panels have no parent to delete them, so they are taken down here.
    hide();
}

std::optional<QRectF> ScrollCaptureOverlay::visibleFrame(const QRectF& area) {
    for (const QScreen* screen : QGuiApplication::screens()) {
        // Matches against the full screen but returns the part free of desktop panels. An area
        // across two screens gets the first listed, not the larger share; an empty area meets none
        // and falls to the primary screen.
        if (QRectF(screen->geometry()).intersects(area))
            return QRectF(screen->availableGeometry());
    }
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        return QRectF(primary->availableGeometry());
    return std::nullopt;
}

QRectF ScrollCaptureOverlay::barFrame(const QRectF& area, const std::optional<QRectF>& visible) {
    // With the area standing in, neither below nor above can fit, so the bar ends up inside.
    const QRectF v = visible.value_or(area);
    double y = area.bottom() + barGap; // below the area
    // With a visible frame from 0 to 1080 and an area from 100 to 1050, below would end at 1114,
    // so the bar goes to 100 - 12 - 52 = 36. With the area's top at 40 that gives -24, so it moves
    // inside, to 986.
    if (y + barHeight > v.bottom())
        y = area.top() - barGap - barHeight; // above it
    if (y < v.top())
        y = area.bottom() - barGap - barHeight; // inside, above its bottom edge
    double x = area.center().x() - barWidth / 2;
    if (x <= v.left() + barMargin)
        x = v.left() + barMargin;
    // Applied last, so the right margin wins when the frame is narrower than 346 pixels, the bar
    // plus both margins.
    x = std::min(x, v.right() - barWidth - barMargin);
    return QRectF(x, y, barWidth, barHeight);
}

// Expects no panels to be up: both pointers are overwritten without closing what they held. Call
// hide() first.
void ScrollCaptureOverlay::show(const QRectF& area, std::function<void()> onDone) {
    const QRectF outer = area.adjusted(-borderOutset, -borderOutset, borderOutset, borderOutset);
    auto* border = new BorderView;
    // Rounds outwards, so a fractional area never pulls the border closer to the captured pixels.
    border->setGeometry(outer.toAlignedRect());
    border->show();
    m_border = border;

    const QRectF frame = barFrame(area, visibleFrame(area));
    auto* bar = new KeyPanel;
    // Copied here before the next statement moves it into the bar's content.
    bar->onEscape = onDone;
    auto* content = new ControlBar(m_model, std::move(onDone), bar);
    content->move(0, 0);
    bar->setFixedSize(content->size());
    bar->move(int(std::lround(frame.x())), int(std::lround(frame.y())));
    // Masks use the widget's own coordinates, hence the origin. Without this the rounded corners
    // would show as black.
    if (!Compositing::active())
        bar->setMask(regionOf(ControlBar::shape(QRectF(QPointF(0, 0), frame.size()))));
    bar->show();
    bar->raise();
    m_bar = bar;
}

void ScrollCaptureOverlay::hide() {
    for (QWidget* panel : {m_border.data(), m_bar.data()}) {
        if (panel) {
            panel->hide();
            // Deferred because hide() may be reached from the panel's own click or key handler,
            // which still has to return.
            panel->deleteLater();
        }
    }
    // Cleared at once, so the accessors return null before the deferred deletion and a second
    // hide() does nothing.
    m_border = nullptr;
    m_bar = nullptr;
}

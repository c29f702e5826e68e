/*
 * Shows short confirmations in one reusable top-level window that is faded by animating its
 * opacity. Each show fills the window first, because its size follows the content and the position
 * follows the size, then starts the fade-in and the stay timer; the timer's end starts the
 * fade-out. At most one fade is left running at a time, and a generation counter keeps an old
 * fade-out from hiding a newer message. Where there is no compositor, the window is cut to the
 * pill's shape and drawn without its shadow.
 */
#include "Workflow/ConfirmationHUD.h"

#include "Support/Drawing.h"
#include "Support/PanelEdge.h"
#include "Support/Symbols.h"

#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// Clear space on every side of the pill, inside the window, that leaves room for the shadow.
constexpr int outerMargin = 24;
constexpr int detailMaxWidth = 380;
constexpr int iconSide = 18;

// The detail on its one line. A failure's "where: why" gives way in the
// middle of where, so that the reason stays whole; anything else is cut at
// its end.
QString fittedDetail(const QString& detail, bool failed, const QFontMetrics& metrics) {
    if (metrics.horizontalAdvance(detail) <= detailMaxWidth)
        return detail;
    // The last ": " is taken, so a colon earlier in the place does not split it. "Shots/a.png:
    // Disk full" splits at 11, and the reason keeps its leading ": ". A separator at index 0, or
    // none at all (-1), leaves no place to shorten.
    const qsizetype split = failed ? detail.lastIndexOf(QStringLiteral(": ")) : -1;
    if (split > 0) {
        const QString reason = detail.mid(split);
        // A reason 100 px wide leaves 280 px for the place. When the reason takes up nearly the
        // whole width, the elided place can come back empty, and the whole text is cut at its end
        // instead.
        const int room = detailMaxWidth - metrics.horizontalAdvance(reason);
        const QString where = metrics.elidedText(detail.left(split), Qt::ElideMiddle, room);
        if (!where.isEmpty())
            return where + reason;
    }
    return metrics.elidedText(detail, Qt::ElideRight, detailMaxWidth);
}

} // namespace

// The pill's content: a symbol and one or two lines of plain text on a dark
// rounded background with its shadow inside a transparent margin.
class HUDView : public QWidget {
public:
    // The flags keep the pill above other windows without taking focus or input from the
    // application in use, and bypassing the window manager leaves its position to the code here.
    HUDView()
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::X11BypassWindowManagerHint | Qt::WindowTransparentForInput |
                               Qt::WindowDoesNotAcceptFocus) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("ConfirmationPill"));

        m_icon = new QLabel(this);
        m_icon->setFixedSize(iconSide, iconSide);
        m_message = new QLabel(this);
        m_message->setObjectName(QStringLiteral("message"));
        m_detail = new QLabel(this);
        m_detail->setObjectName(QStringLiteral("detail"));
        // Payloads and file names are shown as they are, never as markup.
        for (QLabel* label : {m_message, m_detail}) {
            label->setTextFormat(Qt::PlainText);
            label->setTextInteractionFlags(Qt::NoTextInteraction);
        }
        m_message->setFont(Drawing::font(13, QFont::DemiBold));
        m_detail->setFont(Drawing::font(12, QFont::Normal));
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, Qt::white);
        m_message->setPalette(palette);
        palette.setColor(QPalette::WindowText, Drawing::withAlpha(Qt::white, 0.7));
        m_detail->setPalette(palette);

        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->setContentsMargins(0, 0, 0, 0);
        texts->addWidget(m_message);
        texts->addWidget(m_detail);
        m_row = new QHBoxLayout(this);
        m_row->setSpacing(8);
        // The margin is added to the padding, so the content starts 40 px from the window's sides
        // and 34 px from its top and bottom.
        m_row->setContentsMargins(outerMargin + 16, outerMargin + 10, outerMargin + 16, outerMargin + 10);
        m_row->addWidget(m_icon);
        m_row->addLayout(texts);
        // Ties the window to the layout's size hint, so it shrinks as well as grows when the
        // content changes.
        m_row->setSizeConstraint(QLayout::SetFixedSize);
    }

    void setContent(const QString& message, const std::optional<QString>& detail, bool failed) {
        m_message->setText(message);
        // A hidden label takes no room in the layout, which makes a pill without detail one line
        // high.
        m_detail->setVisible(detail.has_value());
        if (detail)
            m_detail->setText(fittedDetail(*detail, failed, QFontMetrics(m_detail->font())));
        m_radius = detail ? 14 : 22;
        m_row->setAlignment(m_icon, detail ? Qt::AlignTop : Qt::AlignVCenter);
        const QString symbol = failed ? QStringLiteral("exclamationmark.circle.fill")
                                      : QStringLiteral("checkmark.circle.fill");
        const QColor tint = failed ? QColor(255, 204, 0) : QColor(52, 199, 89);
        m_icon->setPixmap(Symbols::pixmap(symbol, iconSide, tint, devicePixelRatioF(), Qt::white));
        m_icon->setProperty("symbol", symbol);
        // Label changes only schedule a new layout. It is forced here because the mask below and
        // the caller's positioning need the final size now.
        m_row->activate();
        adjustSize();
        // Dropped even if the size stays the same, since the corner radius may have changed and
        // shadow() compares only sizes.
        m_shadow = QImage();
        // Without a compositor the clear margin would read black.
        m_composited = PanelEdge::composited();
        if (!m_composited)
            setMask(PanelEdge::maskOf(shape()));
        else
            clearMask();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        // Source mode replaces the old pixels with clear ones; a transparent fill in the normal
        // mode would change nothing.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(rect(), Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (m_composited)
            p.drawImage(QPointF(0, 0), shadow());
        const QRectF r = pill();
        p.setPen(Qt::NoPen);
        p.setBrush(Drawing::withAlpha(Qt::black, 0.82));
        p.drawRoundedRect(r, m_radius, m_radius);
        if (!m_composited) {
            // The edge of the cut, stepped corners included.
            PanelEdge::fill(p, PanelEdge::rimOf(PanelEdge::maskOf(shape())), Drawing::withAlpha(Qt::white, 0.3));
            return;
        }
        p.setPen(QPen(Drawing::withAlpha(Qt::white, 0.14), 1));
        p.setBrush(Qt::NoBrush);
        // The half-pixel inset puts the 1 px line on whole pixels: a left edge at 24 is stroked
        // around 24.5 and covers 24 to 25. The radius shrinks by the same half to stay parallel to
        // the fill.
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), m_radius - 0.5, m_radius - 0.5);
    }

private:
    QRectF pill() const { return QRectF(rect()).adjusted(outerMargin, outerMargin, -outerMargin, -outerMargin); }

    QPainterPath shape() const {
        QPainterPath path;
        path.addRoundedRect(pill(), m_radius, m_radius);
        return path;
    }

    const QImage& shadow() {
        // The comparison is in device pixels, so a move to a screen with another scale also
        // rebuilds the shadow.
        if (m_shadow.isNull() || m_shadow.size() != size() * devicePixelRatioF())
            m_shadow = PanelEdge::shadowImage(shape(), size(), devicePixelRatioF(), {0.3, 6, 5});
        return m_shadow;
    }

    QLabel* m_icon;
    QLabel* m_message;
    QLabel* m_detail;
    QHBoxLayout* m_row;
    double m_radius = 22;
    bool m_composited = true;
    QImage m_shadow;
};

ConfirmationHUD::ConfirmationHUD(QObject* parent) : QObject(parent) {
    m_stay.setSingleShot(true);
    connect(&m_stay, &QTimer::timeout, this, &ConfirmationHUD::hide);
}

ConfirmationHUD::~ConfirmationHUD() {
    // The panel is a top-level window without a parent, so nothing else deletes it. Its fade is
    // its child and goes with it.
    delete m_panel.data();
}

QWidget* ConfirmationHUD::panel() const {
    return m_panel.data();
}

bool ConfirmationHUD::isFailure(const QString& message) {
    // The first prefix stops before the apostrophe, so the straight and the curly form both match.
    // The space in the second keeps words such as "Note" out. Both tests are case-sensitive.
    return message.startsWith(QStringLiteral("Couldn")) || message.startsWith(QStringLiteral("No "));
}

void ConfirmationHUD::show(const QString& message, const std::optional<QString>& detail) {
    ++m_generation;
    if (!m_panel)
        m_panel = new HUDView;
    // Two running fades would both write the window's opacity.
    if (m_fade)
        m_fade->stop();
    m_panel->setContent(message, detail, isFailure(message));

    QRect area;
    // There may be no screen under the pointer, in which case the primary one is used.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        area = screen->availableGeometry();
    const QSize size = m_panel->size();
    const double x = area.x() + area.width() / 2.0 - size.width() / 2.0;
    // On a work area 1080 px high starting at 0, a 92 px panel lands at 916. The visible pill ends
    // 24 px higher than the panel, 96 px above the bottom.
    const int y = area.y() + area.height() - bottomOffset - size.height();
    if (screen && m_panel->screen() != screen)
        m_panel->setScreen(screen);
    m_panel->move(int(std::lround(x)), y);

    // Set before showing, so the pill does not flash at full opacity ahead of the fade.
    m_panel->setWindowOpacity(0);
    m_panel->show();
    m_panel->raise();
    auto* fade = new QPropertyAnimation(m_panel, "windowOpacity", m_panel);
    fade->setDuration(fadeInMs);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    m_fade = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);

    // Restarts a timer already running. The stay counts from the start of the fade-in, so 1300 ms
    // includes its 140 ms.
    m_stay.start(detail ? detailStayMs : shortStayMs);
}

void ConfirmationHUD::hide() {
    m_stay.stop();
    if (!m_panel)
        return;
    if (m_fade)
        m_fade->stop();
    auto* fade = new QPropertyAnimation(m_panel, "windowOpacity", m_panel);
    fade->setDuration(fadeOutMs);
    // Starting from the current opacity avoids a jump when a fade-in is cut short.
    fade->setStartValue(m_panel->windowOpacity());
    fade->setEndValue(0.0);
    const quint64 generation = m_generation;
    connect(fade, &QPropertyAnimation::finished, this, [this, generation] {
        // A pill shown during the fade keeps its own full stay.
        if (generation == m_generation && m_panel)
            m_panel->hide();
    });
    m_fade = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

/*
 * Draws one thumbnail card and turns mouse input into actions. Three layers fill the card: the
 * image, which tells clicks from drags, the controls, and a border on top. Hover makes a round
 * trip: the view reports enter and leave through a callback, and only the model's change signal
 * starts the fade of the controls. That fade is a dynamic property on the overlay, which the
 * controls look up while painting.
 */
#include "Thumbnail/ThumbnailView.h"

#include "Support/Drawing.h"
#include "Support/PanelEdge.h"
#include "Support/Symbols.h"

#include <QDrag>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLinearGradient>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <cmath>

namespace {

// How far the controls have faded in, kept on the overlay they sit on. The
// controls paint with it themselves: an opacity effect would draw them off
// place when the overlay is masked or not at its window's origin.
double controlsFade(const QWidget* widget) {
    // The nearest widget that carries the property decides, starting with the widget itself. With
    // none up to the window, the control is drawn at full strength.
    for (; widget; widget = widget->parentWidget()) {
        const QVariant fade = widget->property("fade");
        if (fade.isValid())
            return fade.toDouble();
    }
    return 1;
}

QPainterPath cardPath(const QRectF& rect) {
    QPainterPath path;
    path.addRoundedRect(rect, ThumbnailView::cornerRadius, ThumbnailView::cornerRadius);
    return path;
}

// The bottom row's background: clear at the top to black at 55 % at the bottom.
class GradientRow : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setOpacity(controlsFade(this));
        // Inside the card's rounded corners, also where no mask cuts them.
        p.setRenderHint(QPainter::Antialiasing, true);
        // The path is built in the overlay's coordinates and shifted by the row's position, so the
        // row is cut by the card's corners and not by corners of its own.
        p.setClipPath(cardPath(QRectF(parentWidget()->rect())).translated(-QPointF(pos())));
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, Qt::transparent);
        gradient.setColorAt(1, Drawing::withAlpha(Qt::black, 0.55));
        p.fillRect(rect(), gradient);
    }
};

// The 1 px white border over everything, inside the rounded edge. Without a
// compositor the window is cut to whole pixels: a dark line then runs along
// the cut, so the card keeps an edge on light pictures, with the white one
// just inside it.
class CardBorder : public QWidget {
public:
    explicit CardBorder(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    bool composited = true;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QColor light = Drawing::withAlpha(Qt::white, 0.35);
        if (!composited) {
            const QRegion mask = PanelEdge::maskOf(cardPath(QRectF(rect())));
            const QRegion rim = PanelEdge::rimOf(mask);
            PanelEdge::fill(p, rim, Drawing::withAlpha(Qt::black, 0.4));
            PanelEdge::fill(p, PanelEdge::rimOf(mask - rim), light);
            return;
        }
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(light, 1));
        p.setBrush(Qt::NoBrush);
        // A 1 px pen straddles its path. Half a pixel inwards puts the whole stroke inside the
        // widget, and the radius shrinks by the same half to stay parallel to the card's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ThumbnailView::cornerRadius - 0.5,
                          ThumbnailView::cornerRadius - 0.5);
    }
};

} // namespace

// ---- DraggableImageView

DraggableImageView::DraggableImageView(const QImage& image, QWidget* parent) : QWidget(parent), m_image(image) {
    setObjectName(QStringLiteral("DraggableImageView"));
    // Kept in a replaceable function. The default offers copying only, so a drop target cannot ask
    // for the file to be moved.
    runDrag = [](QDrag& drag) { return drag.exec(Qt::CopyAction, Qt::CopyAction); };
}

void DraggableImageView::resizeEvent(QResizeEvent*) {
    // The cached picture fits one size only; the next paint builds it anew.
    m_scaled = QPixmap();
}

void DraggableImageView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const qreal dpr = devicePixelRatioF();
    // Scaling is costly, so it happens once per size and not at every repaint. A null image leaves
    // the cache empty, and the card is plain black.
    if (m_scaled.isNull() && !m_image.isNull() && !size().isEmpty()) {
        // Fill the card keeping the proportions: crop what overhangs.
        const QSize device = (QSizeF(size()) * dpr).toSize();
        const QImage filled = m_image.scaled(device, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        // Only one direction overhangs, and half of the excess goes on each side. A 1000x100 image
        // on a 240x50 card at ratio 1 is scaled to 500x50 and cropped from x = 130.
        const QRect crop((filled.width() - device.width()) / 2, (filled.height() - device.height()) / 2,
                         device.width(), device.height());
        m_scaled = QPixmap::fromImage(filled.copy(crop));
        m_scaled.setDevicePixelRatio(dpr);
    }
    p.setClipPath(cardPath(QRectF(rect())));
    p.fillRect(rect(), Qt::black);
    p.drawPixmap(QPointF(0, 0), m_scaled);
}

void DraggableImageView::mousePressEvent(QMouseEvent* event) {
    // A set position means that a press is waiting to become a click or a drag; a release or the
    // end of a drag clears it.
    m_downLocation = event->scenePosition();
    m_didDrag = false;
    event->accept();
}

void DraggableImageView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_downLocation || m_didDrag)
        return;
    const QPointF d = event->scenePosition() - *m_downLocation;
    // Movement up to clickSlop still counts as a click, so a slightly unsteady hand does not start
    // a drag.
    if (std::hypot(d.x(), d.y()) <= clickSlop)
        return;
    // The file is asked for only now, when a drag really begins. If there is none, m_didDrag stays
    // false and the release still counts as a click.
    const std::optional<QUrl> url = makeFile ? makeFile() : std::nullopt;
    if (!url)
        return; // asked again at the next movement
    m_didDrag = true;

    auto* data = new QMimeData;
    data->setUrls({*url});
    QDrag drag(this);
    drag.setMimeData(data);
    QImageReader reader(url->toLocalFile());
    const QSize side = size() * devicePixelRatioF();
    // Set before read(), so that the file is decoded at no more than the card's size in device
    // pixels. When the format does not tell its size beforehand, the picture is read unscaled.
    if (reader.size().isValid())
        reader.setScaledSize(reader.size().scaled(side, Qt::KeepAspectRatio));
    const QImage picture = reader.read();
    // A file that cannot be read as an image is still dragged, only without this picture under the
    // pointer.
    if (!picture.isNull()) {
        QPixmap pixmap = QPixmap::fromImage(picture);
        pixmap.setDevicePixelRatio(devicePixelRatioF());
        drag.setPixmap(pixmap);
        drag.setHotSpot(event->position().toPoint());
    }
    // exec() runs an event loop of its own, in which the card may be dismissed. The item learns of
    // the drag before that and puts off its deletion until the drag is over.
    if (onDragging)
        onDragging(true);
    const Qt::DropAction result = runDrag ? runDrag(drag) : Qt::IgnoreAction;
    // The release ended the drag, not a click.
    m_downLocation.reset();
    if (onDragging)
        onDragging(false);
    // Reported after onDragging(false), so the dismissal it leads to finds the drag ended. A
    // cancelled or refused drop reports nothing, and the card stays.
    if (result != Qt::IgnoreAction && onDragged)
        onDragged();
}

void DraggableImageView::mouseReleaseEvent(QMouseEvent* event) {
    // Worked out before the position is cleared. The handler is called last, because a click may
    // dismiss the card.
    const bool click = !m_didDrag && m_downLocation.has_value();
    m_downLocation.reset();
    event->accept();
    if (click && onClick)
        onClick();
}

// ---- ThumbnailButton

ThumbnailButton::ThumbnailButton(const QString& symbol, const QString& help, Shape shape, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol), m_shape(shape) {
    setToolTip(help);
    setAccessibleName(help);
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
    if (shape == Shape::circle)
        setFixedSize(20, 20);
    else
        setFixedSize(30, 26);
}

void ThumbnailButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setOpacity(controlsFade(this));
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    // The background is more opaque while the button is pressed; this is the only feedback drawn
    // here.
    const bool down = isDown();
    if (m_shape == Shape::circle) {
        p.setBrush(Drawing::withAlpha(Qt::black, down ? 0.75 : 0.6));
        p.drawEllipse(QRectF(rect()));
        Symbols::draw(p, m_symbol, QPointF(10.5, 10.5), 9, Qt::white);
    } else {
        // A dark, thin "material": the card shows through.
        p.setBrush(Drawing::withAlpha(QColor(30, 30, 30), down ? 0.8 : 0.55));
        p.drawRoundedRect(QRectF(rect()), 7, 7);
        p.setPen(QPen(Drawing::withAlpha(Qt::white, 0.12), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6.5, 6.5);
        Symbols::draw(p, m_symbol, QPointF(15, 13), 14, Qt::white);
    }
}

// ---- ThumbnailView

ThumbnailView::ThumbnailView(const QImage& image, ThumbnailModel& model,
                             std::function<void(ThumbnailAction)> onAction,
                             std::function<std::optional<QUrl>()> makeFile, std::function<void(bool)> onHover,
                             QWidget* parent)
    : QWidget(parent), m_model(model), m_onHover(std::move(onHover)) {
    setObjectName(QStringLiteral("ThumbnailView"));
    // One handler shared by the image and all the buttons. sender() ties an action to it and
    // returns a callback without arguments, as onClick, onDragged and clicked need; an empty
    // handler is passed over.
    auto send = std::make_shared<std::function<void(ThumbnailAction)>>(std::move(onAction));
    const auto sender = [send](ThumbnailAction action) {
        return [send, action] {
            if (*send)
                (*send)(action);
        };
    };

    m_image = new DraggableImageView(image, this);
    m_image->onClick = sender(ThumbnailAction::edit);
    m_image->makeFile = std::move(makeFile);
    m_image->onDragged = sender(ThumbnailAction::dragged);

    m_overlay = new QWidget(this);
    m_overlay->setObjectName(QStringLiteral("ThumbnailControls"));
    auto* column = new QVBoxLayout(m_overlay);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(6, 6, 6, 6);
    auto* close = new ThumbnailButton(QStringLiteral("xmark"), QStringLiteral("Close"),
                                      ThumbnailButton::Shape::circle, m_overlay);
    connect(close, &QAbstractButton::clicked, this, sender(ThumbnailAction::close));
    m_close = close;
    top->addWidget(close);
    top->addStretch(1);
    column->addLayout(top);
    column->addStretch(1);
    auto* bottom = new GradientRow(m_overlay);
    m_bottomRow = bottom;
    auto* buttons = new QHBoxLayout(bottom);
    buttons->setContentsMargins(8, 8, 8, 8);
    buttons->setSpacing(6);
    buttons->addStretch(1);
    const struct {
        const char* symbol;
        const char* help;
        ThumbnailAction action;
    } rows[] = {{"doc.on.doc", "Copy", ThumbnailAction::copy},
                {"square.and.arrow.down", "Save", ThumbnailAction::save},
                {"pin", "Pin", ThumbnailAction::pin},
                {"square.and.pencil", "Edit", ThumbnailAction::edit}};
    for (const auto& row : rows) {
        auto* button = new ThumbnailButton(QString::fromLatin1(row.symbol), QString::fromLatin1(row.help),
                                           ThumbnailButton::Shape::rounded, bottom);
        connect(button, &QAbstractButton::clicked, this, sender(row.action));
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    // A card narrower than the row cuts its ends off rather than squeezing it.
    bottom->setMinimumWidth(0);
    buttons->setSizeConstraint(QLayout::SetNoConstraint);
    column->addWidget(bottom);
    // Set before any hover, as showControls() reads the starting value from it. The overlay starts
    // hidden so that its buttons take no clicks before they can be seen.
    m_overlay->setProperty("fade", 0.0);
    m_overlay->hide();

    // Created last, so it lies above its siblings. It lets the mouse through, and has to be raised
    // again whenever the overlay is raised.
    m_border = new CardBorder(this);

    connect(&m_model, &ThumbnailModel::hoveredChanged, this, &ThumbnailView::showControls);
}

void ThumbnailView::setComposited(bool composited) {
    // The cast holds because the constructor makes m_border a CardBorder.
    static_cast<CardBorder*>(m_border)->composited = composited;
    m_border->update();
}

bool ThumbnailView::controlsShown() const {
    // Also true while the controls are fading out, since the overlay is hidden only at the end of
    // the fade.
    return m_overlay->isVisible();
}

void ThumbnailView::resizeEvent(QResizeEvent*) {
    m_image->setGeometry(rect());
    m_overlay->setGeometry(rect());
    // The mask below reads the children's geometry, so the layout must run now. Left to its own
    // time, it would give the mask the positions of the previous size.
    m_overlay->layout()->activate();
    // Only the buttons and their row take the mouse; the rest of the card
    // stays the image's, for clicks and drags.
    QRegion active;
    // Both are direct children of the overlay, so their geometry is already in the coordinates
    // that its mask needs.
    for (QWidget* part : {static_cast<QWidget*>(m_close), m_bottomRow})
        active += part->geometry();
    m_overlay->setMask(active);
    m_border->setGeometry(rect());
    m_border->raise();
}

void ThumbnailView::enterEvent(QEnterEvent*) {
    if (m_onHover)
        m_onHover(true);
}

void ThumbnailView::leaveEvent(QEvent*) {
    if (m_onHover)
        m_onHover(false);
}

void ThumbnailView::showControls(bool shown) {
    // Stopping midway does not emit finished(), so a fade-out that is broken off by the pointer's
    // return does not hide the overlay afterwards.
    if (m_fade)
        m_fade->stop();
    if (shown) {
        m_overlay->show();
        m_overlay->raise();
        // The overlay has just gone to the top and would cover the border.
        m_border->raise();
    }
    auto* fade = new QVariantAnimation(this);
    fade->setDuration(hoverFadeMs);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    // Starts from the present strength, so a quick change of direction does not flicker: leaving
    // at 0.6 fades from 0.6 to 0, not from 1.
    fade->setStartValue(m_overlay->property("fade").toDouble());
    fade->setEndValue(shown ? 1.0 : 0.0);
    connect(fade, &QVariantAnimation::valueChanged, m_overlay, [overlay = m_overlay](const QVariant& value) {
        overlay->setProperty("fade", value.toDouble());
        overlay->update(); // and the controls on it
    });
    // Hidden only once fully faded. From then on the area of the buttons belongs to the image
    // again for clicks and drags.
    if (!shown)
        connect(fade, &QVariantAnimation::finished, m_overlay, &QWidget::hide);
    m_fade = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// Painting the canvas: the flattened base, the live part of the stack and
// the editing decorations, limited to the exposed region.
#include "Editor/CanvasView.h"

#include "Editor/EditorScrollView.h"

#include "Editor/EditorState.h"
#include "Editor/Model/EffectCache.h"
#include "Editor/Model/Renderer.h"
#include "Support/RectMath.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>

namespace {

bool hasAlpha(const QImage& image) {
    return image.hasAlphaChannel();
}

// The image pixels a blur or pixelate patch covers, as the renderer asks.
std::optional<QRect> effectArea(const Annotation& a, const QImage& base) {
    const auto area =
        RectMath::intersection(RectMath::integral(a.frame()), QRectF(0, 0, base.width(), base.height()));
    if (!area || !(area->width() >= 1 && area->height() >= 1))
        return std::nullopt;
    return area->toRect();
}

bool isCached(const Annotation& a, const QImage& base) {
    if (a.kind == AnnotationKind::image)
        return EffectCache::hasDecoded(*a.imageData, a.id);
    const auto r = effectArea(a, base);
    if (!r)
        return true;
    return a.kind == AnnotationKind::blur ? EffectCache::hasBlurred(base, *r, a.lineWidth)
                                          : EffectCache::hasPixelated(base, *r, a.lineWidth);
}

// Blur and pixelate patches and inserted pictures are the costly part of a
// cold frame (a new capture): make those missing side by side on the pool
// before drawing, with exactly the keys the renderer will ask for. A warm
// frame does not wait for the pool at all.
void prepareExpensiveParts(const std::vector<Annotation>& annotations, const QImage& base) {
    std::vector<const Annotation*> work;
    for (const Annotation& a : annotations) {
        if ((a.kind == AnnotationKind::blur || a.kind == AnnotationKind::pixelate ||
             (a.kind == AnnotationKind::image && a.imageData)) &&
            !isCached(a, base))
            work.push_back(&a);
    }
    if (work.size() < 2)
        return;
    QtConcurrent::blockingMap(work, [&base](const Annotation* a) {
        if (a->kind == AnnotationKind::image) {
            (void)EffectCache::decoded(*a->imageData, a->id);
            return;
        }
        const auto r = effectArea(*a, base);
        if (!r)
            return;
        if (a->kind == AnnotationKind::blur)
            (void)EffectCache::blurred(base, *r, a->lineWidth);
        else
            (void)EffectCache::pixelated(base, *r, a->lineWidth);
    });
}

} // namespace

// ---- The flattened base ----

QImage CanvasView::flatten(const QImage& image, double scale, const std::vector<Annotation>& prefix) {
    QImage base(image.size(), hasAlpha(image) ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (base.isNull())
        return {};
    base.fill(Qt::transparent);
    QPainter p(&base);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, image);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    Renderer::draw(prefix, image, scale, p);
    return base;
}

bool CanvasView::baseMatches(const Base& base) const {
    const Document& document = m_state.document();
    if (base.image.isNull() || base.imageKey != document.image.cacheKey())
        return false;
    const auto& list = document.annotations;
    if (base.prefix.size() > list.size() || !std::equal(base.prefix.begin(), base.prefix.end(), list.begin()))
        return false;
    // The text being edited is left out of the drawing, so also out of the base.
    const auto inPrefix = [&](const std::optional<QUuid>& id) {
        return id && std::any_of(base.prefix.begin(), base.prefix.end(),
                                 [&](const Annotation& a) { return a.id == *id; });
    };
    const auto editing = m_state.editingID();
    if (inPrefix(base.excluded))
        return base.excluded == editing;
    return !inPrefix(editing);
}

size_t CanvasView::basePrefixLength(size_t wanted) const {
    const auto& list = m_state.document().annotations;
    // All spotlights share one layer; it is drawn live, with all above it.
    const auto spotlight = std::find_if(
        list.begin(), list.end(), [](const Annotation& a) { return a.kind == AnnotationKind::spotlight; });
    return std::min({wanted, size_t(spotlight - list.begin()), list.size()});
}

void CanvasView::requestBase(size_t prefixLength) {
    if (m_base && baseMatches(*m_base) && m_base->prefix.size() == prefixLength)
        return;
    if (prefixLength == 0) {
        m_base.reset();
        return;
    }
    if (m_baseJob) {
        m_pendingPrefix = prefixLength;
        return;
    }
    const Document& document = m_state.document();
    Base job;
    job.imageKey = document.image.cacheKey();
    job.prefix.assign(document.annotations.begin(), document.annotations.begin() + prefixLength);
    job.excluded = m_state.editingID();
    std::vector<Annotation> drawn;
    for (const Annotation& a : job.prefix) {
        if (!job.excluded || a.id != *job.excluded)
            drawn.push_back(a);
    }
    const QImage image = document.image;
    const double scale = document.scale;
    m_baseJob = new QFutureWatcher<Base>(this);
    connect(m_baseJob, &QFutureWatcher<Base>::finished, this, [this] {
        Base done = m_baseJob->result();
        m_baseJob->deleteLater();
        m_baseJob = nullptr;
        // Same pixels as the live drawing it replaces: no repaint needed.
        if (baseMatches(done))
            m_base = std::move(done);
        if (const auto pending = std::exchange(m_pendingPrefix, std::nullopt))
            requestBase(basePrefixLength(*pending));
    });
    m_baseJob->setFuture(
        QtConcurrent::run([job = std::move(job), drawn = std::move(drawn), image, scale]() mutable {
            job.image = flatten(image, scale, drawn);
            return std::move(job);
        }));
}

void CanvasView::consolidateBase() {
    const Document& document = m_state.document();
    m_hotIndex = document.annotations.size();
    const size_t length = basePrefixLength(m_hotIndex);
    if (length == 0) {
        m_base.reset();
        return;
    }
    Base base;
    base.imageKey = document.image.cacheKey();
    base.prefix.assign(document.annotations.begin(), document.annotations.begin() + length);
    base.excluded = m_state.editingID();
    std::vector<Annotation> drawn;
    for (const Annotation& a : base.prefix) {
        if (!base.excluded || a.id != *base.excluded)
            drawn.push_back(a);
    }
    base.image = flatten(document.image, document.scale, drawn);
    m_base = std::move(base);
}

// ---- Painting ----

void CanvasView::paintEvent(QPaintEvent* event) {
    if (m_state.displayRect() != m_shownRect)
        syncSize();
    const Document& document = m_state.document();
    const QImage& image = document.image;
    const double mag = magnification();
    const double s = mag / m_pixelsPerPoint;

    QPainter p(this);
    const QRect exposed = event->rect();
    p.setClipRegion(event->region());
    // The exposed area in image pixels, whole pixels, within the shown part.
    const QRectF exposedImage =
        QRectF(m_shownRect.topLeft() + QPointF(exposed.topLeft()) / s, QSizeF(exposed.size()) / s);
    const QRect source = exposedImage.toAlignedRect().intersected(m_shownRect.toAlignedRect());

    // The widget is whole pixels, the image at this zoom need not be: the
    // sliver past its edge shows the scroll view's background.
    const QRectF imageArea = widgetRect(m_shownRect);
    const QRect inner(
        QPoint(int(std::ceil(imageArea.left())), int(std::ceil(imageArea.top()))),
        QPoint(int(std::floor(imageArea.right())) - 1, int(std::floor(imageArea.bottom())) - 1));
    const QRegion outside = event->region().subtracted(QRegion(inner));
    if (!outside.isEmpty()) {
        const QColor background = m_scrollView ? m_scrollView->viewport()->palette().color(QPalette::Dark)
                                               : palette().color(QPalette::Window);
        for (const QRect& r : outside)
            p.fillRect(r, background);
    }

    p.save();
    p.scale(s, s);
    p.translate(-m_shownRect.topLeft());

    if (hasAlpha(image))
        drawCheckerboard(p, QRectF(source));

    const QImage* base = &image;
    size_t live = 0;
    if (!baseFitsZoom()) {
        // Zoomed in, the base's annotations would show as pixel blocks: all
        // of them are drawn at this zoom, only the image is scaled as pixels.
    } else if (m_base && baseMatches(*m_base)) {
        base = &m_base->image;
        live = m_base->prefix.size();
    } else if (m_router.isTracking()) {
        // A gesture is under way: its frames want the base soon.
        requestBase(basePrefixLength(m_hotIndex));
    } else if (!m_consolidateTimer.isActive()) {
        // Not while a fresh document shows its first frames.
        m_consolidateTimer.start();
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform, mag < 1);
    p.drawImage(QRectF(source), *base, QRectF(source));

    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const auto editing = m_state.editingID();
    const auto& list = document.annotations;
    std::vector<Annotation> drawn;
    for (size_t i = live; i < list.size(); ++i) {
        const Annotation& a = list[i];
        if (editing && a.id == *editing)
            continue;
        // What cannot reach the exposed area is not drawn at all.
        if (a.kind != AnnotationKind::spotlight && !paintedRect(a).intersects(exposedImage))
            continue;
        drawn.push_back(a);
    }
    prepareExpensiveParts(drawn, image);
    Renderer::draw(drawn, image, document.scale, p);

    if (const auto selected = m_state.selected(); selected && selected->id != editing)
        drawSelection(p, *selected);
    if (m_state.tool() == ToolKind::crop) {
        if (const auto draft = m_state.cropDraft())
            drawCropOverlay(p, *draft);
    }
    if (const auto draft = m_state.selectionDraft())
        drawSelectionDraft(p, *draft);
    p.restore();

    if (mag >= 8)
        drawPixelGrid(p, exposed);
}

void CanvasView::drawCheckerboard(QPainter& p, const QRectF& r) const {
    p.fillRect(r, Qt::white);
    // 8 screen points at magnification 1, whatever the zoom.
    const double side = 8 * m_pixelsPerPoint;
    const QColor grey = QColor::fromRgbF(0.86f, 0.86f, 0.86f);
    // Rows and columns counted from the shown area's corner, so squares do
    // not move with the exposed rectangle.
    const QPointF origin = m_shownRect.topLeft();
    const int firstRow = int(std::floor((r.top() - origin.y()) / side));
    const int firstColumn = int(std::floor((r.left() - origin.x()) / side));
    for (int row = firstRow; origin.y() + row * side < r.bottom(); ++row) {
        for (int column = firstColumn; origin.x() + column * side < r.right(); ++column) {
            // Grey from the corner, every other square, shifted in odd rows.
            if ((row + column) & 1)
                continue;
            const QRectF square(origin.x() + column * side, origin.y() + row * side, side, side);
            p.fillRect(square.intersected(r), grey);
        }
    }
}

void CanvasView::drawSelection(QPainter& p, const Annotation& a) const {
    const double u = screenPoint();
    const QColor accent = palette().color(QPalette::Highlight);
    switch (a.kind) {
    case AnnotationKind::line:
    case AnnotationKind::arrow:
    case AnnotationKind::highlighter:
    case AnnotationKind::ruler:
        break;
    default: {
        double grow = 2 * u;
        if (a.kind == AnnotationKind::rectangle || a.kind == AnnotationKind::ellipse ||
            a.kind == AnnotationKind::pencil)
            grow += a.lineWidth / 2;
        QPen pen(accent, u);
        pen.setDashPattern({4, 3});
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(a.frame().adjusted(-grow, -grow, grow, grow));
        break;
    }
    }
    std::vector<QPointF> points;
    for (const auto& h : a.handles())
        points.push_back(h.point);
    drawHandles(p, points);
}

void CanvasView::drawHandles(QPainter& p, const std::vector<QPointF>& points) const {
    const double u = screenPoint();
    p.setPen(QPen(palette().color(QPalette::Highlight), 1.5 * u));
    p.setBrush(Qt::white);
    for (const QPointF& point : points)
        p.drawEllipse(point, 4.5 * u, 4.5 * u);
}

void CanvasView::drawCropOverlay(QPainter& p, const QRectF& r) const {
    const double u = screenPoint();
    const QImage& image = m_state.document().image;
    QPainterPath dim;
    dim.setFillRule(Qt::OddEvenFill);
    dim.addRect(QRectF(0, 0, image.width(), image.height()));
    dim.addRect(r);
    p.fillPath(dim, QColor::fromRgbF(0, 0, 0, 0.5f));

    QPainterPath guides;
    for (double f : {1.0 / 3, 2.0 / 3}) {
        guides.moveTo(r.left() + r.width() * f, r.top());
        guides.lineTo(r.left() + r.width() * f, r.bottom());
        guides.moveTo(r.left(), r.top() + r.height() * f);
        guides.lineTo(r.right(), r.top() + r.height() * f);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.35f), u));
    p.drawPath(guides);
    p.setPen(QPen(Qt::white, 1.5 * u));
    p.drawRect(r);
    const QPointF c = r.center();
    drawHandles(p, {r.topLeft(), QPointF(c.x(), r.top()), r.topRight(), QPointF(r.right(), c.y()),
                    r.bottomRight(), QPointF(c.x(), r.bottom()), r.bottomLeft(), QPointF(r.left(), c.y())});
}

void CanvasView::drawSelectionDraft(QPainter& p, const QRectF& r) const {
    const double u = screenPoint();
    QColor accent = palette().color(QPalette::Highlight);
    QColor fill = accent;
    fill.setAlphaF(0.15f);
    p.fillRect(r, fill);
    QPen pen(accent, 1.5 * u);
    // Dash lengths are in pen widths: 5 and 3 screen points.
    pen.setDashPattern({5 / 1.5, 3 / 1.5});
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
}

void CanvasView::drawPixelGrid(QPainter& p, const QRect& exposed) const {
    const QRectF area = QRectF(exposed).intersected(QRectF(rect()));
    if (area.isEmpty())
        return;
    const double step = magnification() / m_pixelsPerPoint;
    QPainterPath grid;
    for (double x = std::floor(area.left() / step) * step; x <= area.right(); x += step) {
        grid.moveTo(x, area.top());
        grid.lineTo(x, area.bottom());
    }
    for (double y = std::floor(area.top() / step) * step; y <= area.bottom(); y += step) {
        grid.moveTo(area.left(), y);
        grid.lineTo(area.right(), y);
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    // One device pixel wide.
    QPen pen(QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.28f), 1 / devicePixelRatioF());
    p.setPen(pen);
    p.drawPath(grid);
    p.restore();
}

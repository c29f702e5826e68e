/*
 * Holds the edited document with its tool, styles, selection and drafts, and announces changes
 * through signals. One-off edits go through apply(); drags take a snapshot, change the live list
 * many times and then commit or cancel. Both ways compare annotations and crop with the earlier
 * snapshot and push an undo step only when something differs. Style, colour and tool choices are
 * also written to the settings. Inserted images are encoded in the background and join the
 * document in the order they were given.
 */
#include "Editor/EditorState.h"

#include "Editor/Model/EffectCache.h"
#include "Editor/Model/ImageAnalysis.h"
#include "Settings/SettingsStore.h"
#include "Support/FutureContinuation.h"
#include "Support/PNGCodec.h"
#include "Support/RectMath.h"

#include <QUndoCommand>
#include <QUndoStack>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <new>
#include <string>

namespace {

// Compares exactly, since QRectF's own == tolerates small differences. applyCrop() uses it to tell
// a crop from the whole image.
bool sameRect(const QRectF& a, const QRectF& b) {
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

// QPointF's own == is fuzzy; a patch that moved by a hair must count as moved.
bool samePoints(const std::vector<QPointF>& a, const std::vector<QPointF>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](QPointF p, QPointF q) { return p.x() == q.x() && p.y() == q.y(); });
}

// The position in ToolKinds::all doubles as the index into m_styles, so a tool must be in that
// list: a missing one would yield the list's length.
size_t indexOf(ToolKind tool) {
    return size_t(std::find(ToolKinds::all.begin(), ToolKinds::all.end(), tool) - ToolKinds::all.begin());
}

QRectF wholeImage(const Document& document) {
    return QRectF(0, 0, document.image.width(), document.image.height());
}

} // namespace

// One undo step: swaps the whole annotation list and crop rectangle between
// the snapshots before and after the edit.
class EditorState::SnapshotCommand final : public QUndoCommand {
public:
    SnapshotCommand(EditorState& state, Content before, Content after, const QString& name)
        : QUndoCommand(name), m_state(state), m_before(std::move(before)), m_after(std::move(after)) {}

    void undo() override { m_state.restoreFromHistory(m_before); }
    void redo() override {
        // push() runs redo() at once; the document already holds the result.
        if (m_pushed) {
            m_pushed = false;
            return;
        }
        m_state.restoreFromHistory(m_after);
    }

private:
    // A plain reference is enough because the undo stack that owns the commands is a child of this
    // state.
    EditorState& m_state;
    Content m_before;
    Content m_after;
    // True until the redo() that push() makes; after that, each redo() restores the later
    // snapshot.
    bool m_pushed = true;
};

EditorState::EditorState(const CapturedImage& captured, std::vector<Annotation> annotations,
                         std::optional<QRectF> cropRect, SettingsStore& settings, QObject* parent)
    : QObject(parent), m_document(Document::fromCaptured(captured, std::move(annotations), cropRect)),
      m_undoStack(new QUndoStack(this)), m_settings(settings) {
    const AppSettings& stored = settings.settings();
    m_recentColors.assign(stored.recentColors.begin(), stored.recentColors.end());
    m_colorFormat = stored.colorFormat;
    // Each tool gets its stored style, or its default when the settings have none, so every slot
    // that indexOf() can reach is filled.
    for (ToolKind tool : ToolKinds::all) {
        const auto found = stored.toolStyles.constFind(ToolKinds::toString(tool));
        m_styles[indexOf(tool)] =
            found != stored.toolStyles.constEnd() ? *found : ToolKinds::defaultStyle(tool);
    }
    if (stored.lastTool) {
        const auto last = ToolKinds::fromString(*stored.lastTool);
        // Pan and crop are not restored, matching toolDidChange(), which does not store them.
        // Restoring crop would also open a crop draft at once.
        if (last && *last != ToolKind::pan && *last != ToolKind::crop)
            setTool(*last);
    }
}

EditorState::~EditorState() = default;

// ---- Published properties ----

void EditorState::setSelectedID(std::optional<QUuid> id) {
    // The setters in this section assign before they emit, so a slot reads the new value. They
    // emit even when the value is the same; a caller that wants silence compares first, as
    // updateHover() does.
    m_selectedID = id;
    emit selectedIDChanged();
    emit changed();
}

void EditorState::setEditingID(std::optional<QUuid> id) {
    m_editingID = id;
    emit editingIDChanged();
    emit changed();
}

void EditorState::setZoom(double zoom) {
    m_zoom = zoom;
    emit zoomChanged();
    emit changed();
}

void EditorState::setTool(ToolKind tool) {
    const ToolKind old = m_tool;
    m_tool = tool;
    // Runs before toolChanged is emitted, so its slots find the selection and crop draft already
    // adjusted to the new tool.
    toolDidChange(old);
    emit toolChanged(old);
    emit changed();
}

void EditorState::setCropDraft(std::optional<QRectF> draft) {
    m_cropDraft = draft;
    emit cropDraftChanged();
    emit changed();
}

void EditorState::setSelectionDraft(std::optional<QRectF> draft) {
    m_selectionDraft = draft;
    emit selectionDraftChanged();
    emit changed();
}

void EditorState::setHoverColor(std::optional<RGBAColor> color) {
    m_hoverColor = color;
    emit hoverColorChanged();
    emit changed();
}

void EditorState::setColorFormat(ColorFormat format) {
    m_colorFormat = format;
    emit colorFormatChanged();
    emit changed();
    changeSettings([format](AppSettings& s) { s.colorFormat = format; });
}

void EditorState::publishDocument() {
    emit documentChanged();
    emit changed();
}

void EditorState::changeSettings(const std::function<void(AppSettings&)>& change) {
    // The whole settings are copied and handed back, so a change to one field keeps the others as
    // they are now.
    AppSettings copy = m_settings.settings();
    change(copy);
    m_settings.setSettings(copy);
}

void EditorState::toolDidChange(ToolKind old) {
    if (m_tool == old)
        return;
    if (m_tool != ToolKind::pan && m_tool != ToolKind::crop) {
        const QString name = ToolKinds::toString(m_tool);
        if (m_settings.settings().lastTool != name)
            changeSettings([&name](AppSettings& s) { s.lastTool = name; });
    }
    // Only the select tool keeps a selection. Otherwise styleTool() would go on sending style
    // changes to the old annotation instead of the newly picked tool.
    if (m_tool != ToolKind::select)
        setSelectedID(std::nullopt);
    if (m_tool == ToolKind::crop) {
        // Remembered so that applying or cancelling the crop can return to it. The early return
        // above keeps a repeated choice of crop from overwriting it with crop itself.
        m_toolBeforeCrop = old;
        setCropDraft(m_document.exportRect());
    } else if (old == ToolKind::crop) {
        setCropDraft(std::nullopt);
    }
}

// ---- Styles ----

ToolStyle EditorState::style(ToolKind tool) const {
    return m_styles[indexOf(tool)];
}

// A selected annotation wins over the current tool. Tools that make no annotation, with nothing
// selected, have no style to change, and updateStyle() then does nothing.
std::optional<ToolKind> EditorState::styleTool() const {
    if (const auto annotation = selected())
        return ToolKinds::forAnnotationKind(annotation->kind);
    if (ToolKinds::annotationKind(m_tool))
        return m_tool;
    return std::nullopt;
}

ToolStyle EditorState::currentStyle() const {
    if (const auto annotation = selected())
        return ToolStyle::of(*annotation, m_document.scale);
    return style(m_tool);
}

void EditorState::updateStyle(const QString& actionName, const std::function<void(ToolStyle&)>& change) {
    const auto tool = styleTool();
    if (!tool)
        return;
    ToolStyle updated = currentStyle();
    change(updated);
    // The style is stored for the tool even when an annotation is selected, so the next annotation
    // made with that tool starts with the same look.
    m_styles[indexOf(*tool)] = updated;
    emit stylesChanged();
    emit changed();
    changeSettings([&](AppSettings& s) { s.toolStyles.insert(ToolKinds::toString(*tool), updated); });

    if (!selected())
        return;
    // Copied because apply() may first cancel a running gesture, which emits signals before the
    // mutation runs; a slot could change the selection meanwhile.
    const QUuid id = *m_selectedID;
    const double scale = m_document.scale;
    apply(actionName, [&](std::vector<Annotation>& list) {
        const auto it =
            std::find_if(list.begin(), list.end(), [&](const Annotation& a) { return a.id == id; });
        // The annotation can be gone by now: cancelling a gesture takes back whatever that gesture
        // added.
        if (it != list.end())
            *it = updated.applied(*it, scale);
    });
}

void EditorState::setColor(const RGBAColor& color) {
    updateStyle(QStringLiteral("Change Color"), [&](ToolStyle& s) { s.color = color; });

    std::vector<RGBAColor> recent = m_recentColors;
    // Removing the colour first prevents duplicates and moves a reused one to the front: from A B
    // C D E, picking C gives C A B D E, and a new F gives F A B C D. Palette colours are not
    // listed. This runs even when updateStyle() had no tool to change.
    std::erase(recent, color);
    const auto& palette = RGBAColor::palette();
    if (std::find(palette.begin(), palette.end(), color) == palette.end())
        recent.insert(recent.begin(), color);
    if (recent.size() > 5)
        recent.resize(5);
    m_recentColors = recent;
    emit recentColorsChanged();
    emit changed();
    changeSettings([&](AppSettings& s) { s.recentColors = QList<RGBAColor>(recent.begin(), recent.end()); });
}

void EditorState::setSizeIndex(int index) {
    if (index < 0 || index > 4)
        return;
    const auto tool = styleTool();
    // Kinds without a table of sizes ignore the call, so no meaningless index is stored for them.
    if (!tool || !ToolStyle::sizes(ToolKinds::annotationKind(*tool)))
        return;
    updateStyle(QStringLiteral("Change Size"), [index](ToolStyle& s) { s.sizeIndex = index; });
}

void EditorState::setFilled(bool filled) {
    updateStyle(QStringLiteral("Change Fill"), [filled](ToolStyle& s) { s.filled = filled; });
}

void EditorState::setRounded(bool rounded) {
    updateStyle(QStringLiteral("Change Corners"), [rounded](ToolStyle& s) { s.rounded = rounded; });
}

// ---- Lookups ----

std::optional<Annotation> EditorState::selected() const {
    // Looked up anew each time and returned as a copy. An id whose annotation has been removed
    // gives nothing, and changing the copy does not change the document.
    if (!m_selectedID)
        return std::nullopt;
    return annotation(*m_selectedID);
}

std::optional<Annotation> EditorState::annotation(const QUuid& id) const {
    for (const Annotation& a : m_document.annotations) {
        if (a.id == id)
            return a;
    }
    return std::nullopt;
}

std::optional<Annotation> EditorState::annotation(QPointF point, double tolerance) const {
    const auto& list = m_document.annotations;
    // Walks from the end of the list, the top of the stack, so where annotations overlap the one
    // drawn last is found.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (it->hitTest(point, tolerance))
            return *it;
    }
    return std::nullopt;
}

// ---- Undo and interactive changes ----

EditorState::Content EditorState::content() const {
    // Selection, tool and styles are not part of a snapshot, so undo leaves them alone apart from
    // a selection whose annotation disappears.
    return Content{m_document.annotations, m_document.cropRect};
}

void EditorState::restore(const Content& saved) {
    m_document.annotations = saved.annotations;
    m_document.cropRect = saved.cropRect;
    publishDocument();
}

void EditorState::restoreFromHistory(const Content& saved) {
    // The gesture's snapshot describes the state this step is leaving; keeping
    // the gesture alive would commit it on top of the restored state.
    cancelInteractiveChange();
    restore(saved);
    // Undoing an insertion removes an annotation that may still be selected. One that exists in
    // the restored list stays selected.
    if (m_selectedID) {
        const QUuid id = *m_selectedID;
        const bool present = std::any_of(saved.annotations.begin(), saved.annotations.end(),
                                         [&](const Annotation& a) { return a.id == id; });
        if (!present)
            setSelectedID(std::nullopt);
    }
}

void EditorState::registerUndo(const Content& saved, const QString& actionName) {
    // The state after the edit is read here, so the document must already hold the result when
    // this is called.
    m_undoStack->push(new SnapshotCommand(*this, saved, content(), actionName));
}

void EditorState::apply(const QString& actionName, const Mutation& mutation) {
    // Must come before the snapshot: otherwise the half-finished gesture would be recorded as the
    // state to go back to.
    cancelInteractiveChange();
    const Content before = content();
    mutation(m_document.annotations);
    refreshEraseColors(m_document.annotations, erasePatches(before.annotations));
    publishDocument();
    if (!(content() == before))
        registerUndo(before, actionName);
}

void EditorState::beginInteractiveChange() {
    // The snapshot is the undo point for everything up to the commit. Calling this again replaces
    // it.
    m_interactiveBase = content();
}

void EditorState::commitInteractiveChange(const QString& actionName) {
    if (!m_interactiveBase)
        return;
    const Content base = std::move(*m_interactiveBase);
    // Emptied before anything else happens, so the gesture is over even when it ended where it
    // began and leaves no undo step.
    m_interactiveBase.reset();
    if (!(content() == base))
        registerUndo(base, actionName);
}

void EditorState::cancelInteractiveChange() {
    if (!m_interactiveBase)
        return;
    const Content base = std::move(*m_interactiveBase);
    // Emptied before restore() emits its signals, so a slot that leads back here finds nothing
    // left to cancel.
    m_interactiveBase.reset();
    restore(base);
}

// Changes and publishes the live list without an undo step. Between beginInteractiveChange() and
// commitInteractiveChange() any number of calls become one step; outside them the change is not
// recorded.
void EditorState::mutateAnnotations(const Mutation& mutation) {
    // Only the patches' places are kept: copying the whole list on every
    // drag event would make long pencil strokes quadratic.
    const std::vector<PatchPlace> previous = erasePatches(m_document.annotations);
    mutation(m_document.annotations);
    refreshEraseColors(m_document.annotations, previous);
    publishDocument();
}

// Only builds the annotation; the caller adds it to the document. Red and a width of 2 points, 4
// pixels at a scale of 2, are starting values that the tool's style is then applied to.
Annotation EditorState::makeAnnotation(AnnotationKind kind, std::vector<QPointF> points) const {
    const double scale = m_document.scale;
    Annotation a;
    a.id = QUuid::createUuid();
    a.kind = kind;
    a.color = RGBAColor::red();
    a.lineWidth = 2 * scale;
    a.points = std::move(points);
    a = style(ToolKinds::forAnnotationKind(kind)).applied(a, scale);
    if (kind == AnnotationKind::highlighter)
        a.lineWidth = style(ToolKind::highlighter).size(AnnotationKind::highlighter, scale);
    if (kind == AnnotationKind::counter)
        a.text = QString::number(nextCounterNumber());
    return a;
}

// ---- Crop ----

QRectF EditorState::displayRect() const {
    // While cropping, the whole image is shown, so the draft can be widened beyond the present
    // crop.
    return m_tool == ToolKind::crop ? wholeImage(m_document) : m_document.exportRect();
}

void EditorState::applyCrop() {
    if (!m_cropDraft)
        return;
    const QRectF whole = wholeImage(m_document);
    // A draft that lies wholly outside the image has no overlap: nothing changes and the crop tool
    // stays current.
    const auto overlap = RectMath::intersection(RectMath::integral(*m_cropDraft), whole);
    if (!overlap)
        return;
    std::optional<QRectF> crop;
    // No rectangle means no crop. On an 800 by 600 image, a draft from (-10, -10) sized 820 by 620
    // is cut to the whole image, so applying it removes an existing crop.
    if (overlap->width() >= 1 && overlap->height() >= 1 && !sameRect(*overlap, whole))
        crop = *overlap;

    // Cancelling restores the old crop as well as the annotations, so it has to happen before the
    // new crop is assigned. apply() does not fit here because its mutation receives only the
    // annotations.
    cancelInteractiveChange();
    const Content before = content();
    m_document.cropRect = crop;
    publishDocument();
    if (!(content() == before))
        registerUndo(before, QStringLiteral("Crop"));
    // Leaving the crop tool also clears the draft, through toolDidChange(). Select is the fallback
    // should crop itself be the remembered tool.
    setTool(m_toolBeforeCrop == ToolKind::crop ? ToolKind::select : m_toolBeforeCrop);
}

void EditorState::cancelCrop() {
    // The document was not touched while the draft was edited, so switching tools is all that
    // cancelling takes.
    setTool(m_toolBeforeCrop == ToolKind::crop ? ToolKind::select : m_toolBeforeCrop);
}

void EditorState::resetCropDraft() {
    // Changes the draft alone; an existing crop stays in the document until applyCrop().
    setCropDraft(wholeImage(m_document));
}

// ---- Deletion and counters ----

void EditorState::deleteSelected() {
    if (!m_selectedID)
        return;
    const QUuid id = *m_selectedID;
    apply(QStringLiteral("Delete"), [&](std::vector<Annotation>& list) {
        std::erase_if(list, [&](const Annotation& a) { return a.id == id; });
    });
    setSelectedID(std::nullopt);
}

// Accepts an optional sign followed by the digits 0 to 9 and nothing else: "+7" gives 7 and "-3"
// gives -3, while an empty text, a lone "+", " 7" and "7a" give nothing.
std::optional<std::int64_t> EditorState::counterValue(const QString& text) {
    qsizetype start = 0;
    if (text.startsWith(u'+') || text.startsWith(u'-'))
        start = 1;
    if (start == text.size())
        return std::nullopt;
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return std::nullopt;
    }
    // from_chars takes a minus sign but no plus sign.
    const std::string digits = (text.startsWith(u'+') ? text.mid(1) : text).toStdString();
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Numbers too large for 64 bits fail here: 9223372036854775808, one above the maximum, gives
    // nothing instead of a wrapped value.
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

// Continues from the largest number, not from how many counters there are: 1, 2 and 5 give 6.
// Counters whose text is not a number are skipped, so "A" and 3 give 4, and with no number at all
// it starts at 1.
std::int64_t EditorState::nextCounterNumber() const {
    std::optional<std::int64_t> largest;
    for (const Annotation& a : m_document.annotations) {
        if (a.kind != AnnotationKind::counter)
            continue;
        if (const auto value = counterValue(a.text))
            largest = largest ? std::max(*largest, *value) : *value;
    }
    if (!largest)
        return 1;
    // The largest number has no successor; repeating it beats wrapping to a negative badge.
    if (*largest == std::numeric_limits<std::int64_t>::max())
        return *largest;
    return *largest + 1;
}

// ---- Pointer colour, smart-erase colours ----

const PixelBuffer* EditorState::pixels() const {
    // An empty m_pixels means not tried yet; one holding an empty result means the conversion
    // failed. A failure is therefore remembered and not repeated on each pointer move.
    if (!m_pixels)
        m_pixels = PixelBuffer::create(m_document.image);
    return *m_pixels ? &**m_pixels : nullptr;
}

void EditorState::updateHover(std::optional<QPointF> point) {
    std::optional<RGBAColor> color;
    if (point) {
        if (const PixelBuffer* buffer = pixels()) {
            const double x = std::trunc(point->x()), y = std::trunc(point->y());
            // Checked as doubles before the casts, so a far-off point cannot overflow an int. In
            // an image 800 wide, x = 799.9 reads column 799 and x = 800 gives no colour.
            if (x >= 0 && y >= 0 && x < buffer->width() && y < buffer->height())
                color = buffer->color(int(x), int(y));
        }
    }
    // Moving within an area of one colour emits nothing, which spares the listeners a signal for
    // each pointer event.
    if (color == m_hoverColor)
        return;
    setHoverColor(color);
}

std::optional<QString> EditorState::hoverColorString() const {
    if (!m_hoverColor)
        return std::nullopt;
    return ColorFormats::string(m_colorFormat, *m_hoverColor);
}

std::vector<EditorState::PatchPlace> EditorState::erasePatches(const std::vector<Annotation>& annotations) {
    std::vector<PatchPlace> patches;
    for (const Annotation& a : annotations) {
        if (a.kind == AnnotationKind::erase)
            patches.push_back({a.id, a.points});
    }
    return patches;
}

// Samples a new colour only for erase patches that are new or whose points changed; the others
// keep the colour they have. A moved patch also keeps its colour when no border colour is found.
void EditorState::refreshEraseColors(std::vector<Annotation>& annotations,
                                     const std::vector<PatchPlace>& previous) const {
    const PixelBuffer* buffer = nullptr;
    for (Annotation& a : annotations) {
        if (a.kind != AnnotationKind::erase)
            continue;
        const auto before =
            std::find_if(previous.begin(), previous.end(), [&](const PatchPlace& p) { return p.id == a.id; });
        if (before != previous.end() && samePoints(before->points, a.points))
            continue;
        // The pixels are fetched for the first patch that needs them, so edits without such a
        // patch never cause the conversion. Without pixels, the colours stay as they are.
        if (!buffer && !(buffer = pixels()))
            return;
        if (const auto color = ImageAnalysis::dominantBorderColor(*buffer, a.frame()))
            a.color = *color;
    }
}

// ---- Inserted images ----

struct EditorState::PendingImage {
    QUuid id;
    QSize size;
    double scale = 1;
    // Means the encoding has finished, not that it succeeded: a failure leaves this true with png
    // empty.
    bool encoded = false;
    std::optional<QByteArray> png;
};

void EditorState::insertImage(const CapturedImage& image) {
    if (image.image.isNull())
        return;
    auto pending = std::make_shared<PendingImage>();
    // Chosen before the encoding starts, because the decoded picture is cached under the same id
    // that the annotation will carry.
    pending->id = QUuid::createUuid();
    pending->size = image.image.size();
    pending->scale = image.scale;
    m_pendingImages.push_back(pending);
    // A photo of the pixel budget takes seconds to encode. The canvas gets
    // the picture as it is rather than decoding the PNG again.
    auto encode = [picture = image.image, id = pending->id]() -> std::optional<QByteArray> {
        try {
            std::optional<QByteArray> png = PNGCodec::data(picture);
            if (png)
                EffectCache::keepDecoded(*png, id,
                                         picture.convertToFormat(QImage::Format_ARGB32_Premultiplied));
            return png;
        } catch (const std::bad_alloc&) {
            // Running out of memory counts as a failed encoding, so the entry can still be marked
            // finished and does not hold up the images queued behind it.
            return std::nullopt;
        }
    };
    continueLater(QtConcurrent::run(std::move(encode)), this, [this, pending](std::optional<QByteArray> png) {
        pending->png = std::move(png);
        pending->encoded = true;
        // Keeps the order of insertion although encodings finish in any order: if the second image
        // is ready first, it waits, and the first one's completion then inserts both.
        while (!m_pendingImages.empty() && m_pendingImages.front()->encoded) {
            const std::shared_ptr<PendingImage> next = m_pendingImages.front();
            // Taken off the queue before inserting, since the insertion emits signals and a slot
            // might queue another image.
            m_pendingImages.pop_front();
            insertEncoded(*next);
        }
    });
}

void EditorState::insertEncoded(const PendingImage& image) {
    if (!image.png)
        return;
    const QRectF bounds = m_document.exportRect();
    // Converts image pixels to document pixels so that the size in points is kept: an image of 900
    // by 300 at scale 1 covers 1800 by 600 in a document at scale 2.
    const double factor = m_document.scale / image.scale;
    const double width = image.size.width(), height = image.size.height();
    // Shrinks to at most 70 percent of the exported area each way and never enlarges. In an area
    // of 1000 by 800, those 1800 by 600 pixels are limited by 700 / 1800 and become 700 by 233.
    const double fit =
        std::min({1.0, 0.7 * bounds.width() / (factor * width), 0.7 * bounds.height() / (factor * height)});
    const double w = std::round(fit * factor * width), h = std::round(fit * factor * height);
    const QPointF origin(std::round(bounds.center().x() - w / 2), std::round(bounds.center().y() - h / 2));

    Annotation inserted;
    inserted.id = image.id;
    inserted.kind = AnnotationKind::image;
    inserted.color = RGBAColor::black();
    inserted.lineWidth = 0;
    inserted.fontSize = 0;
    inserted.points = {origin, origin + QPointF(w, h)};
    inserted.imageData = *image.png;
    apply(QStringLiteral("Insert Image"), [&](std::vector<Annotation>& list) { list.push_back(inserted); });
    // The selection is set last, when the annotation is in the document for selected() to find and
    // the tool is one that keeps a selection.
    setTool(ToolKind::select);
    setSelectedID(inserted.id);
}

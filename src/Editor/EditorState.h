#pragma once

#include "Capture/CapturedImage.h"
#include "Editor/Model/Annotation.h"
#include "Editor/Model/Document.h"
#include "Editor/Model/PixelBuffer.h"
#include "Editor/Model/RGBAColor.h"
#include "Editor/Tools/ToolKind.h"
#include "Editor/Tools/ToolStyle.h"
#include "Editor/ZoomCommand.h"
#include "Support/ColorFormat.h"

#include <QObject>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QUndoStack;
struct AppSettings;
class SettingsStore;

// The model of the one capture open in the editor: the document, selection,
// current tool, drafts, pointer colour, per-tool styles, recent colours and
// the undo stack. Every edit of the document goes through here: one-shot
// edits through apply(), mouse gestures between beginInteractiveChange() and
// commitInteractiveChange(). GUI thread only.
//
// Each published property has its own signal, emitted after every
// assignment (also of an equal value), followed by changed().
class EditorState final : public QObject {
    Q_OBJECT

public:
    using Mutation = std::function<void(std::vector<Annotation>&)>;

    EditorState(const CapturedImage& captured, std::vector<Annotation> annotations,
                std::optional<QRectF> cropRect, SettingsStore& settings, QObject* parent = nullptr);
    ~EditorState() override;

    // Published state.
    const Document& document() const { return m_document; }
    std::optional<QUuid> selectedID() const { return m_selectedID; }
    void setSelectedID(std::optional<QUuid> id);
    std::optional<QUuid> editingID() const { return m_editingID; }
    void setEditingID(std::optional<QUuid> id);
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    ToolKind tool() const { return m_tool; }
    void setTool(ToolKind tool);
    std::optional<QRectF> cropDraft() const { return m_cropDraft; }
    void setCropDraft(std::optional<QRectF> draft);
    std::optional<QRectF> selectionDraft() const { return m_selectionDraft; }
    void setSelectionDraft(std::optional<QRectF> draft);
    std::optional<RGBAColor> hoverColor() const { return m_hoverColor; }
    void setHoverColor(std::optional<RGBAColor> color);
    ColorFormat colorFormat() const { return m_colorFormat; }
    // Also stores the format in the settings.
    void setColorFormat(ColorFormat format);
    const std::vector<RGBAColor>& recentColors() const { return m_recentColors; }

    QUndoStack& undoStack() const { return *m_undoStack; }
    SettingsStore& settings() const { return m_settings; }
    // Installed by the editor view; zoom requests do nothing while it is empty.
    std::function<void(ZoomCommand)> performZoom;

    // Styles.
    ToolStyle style(ToolKind tool) const;
    // The tool whose style the style controls edit: the tool drawing the
    // selected annotation, else the current tool when it draws, else none.
    std::optional<ToolKind> styleTool() const;
    ToolStyle currentStyle() const;
    void setColor(const RGBAColor& color);
    // Nothing for an index outside 0…4 or a style tool without sizes.
    void setSizeIndex(int index);
    void setFilled(bool filled);
    void setRounded(bool rounded);

    // Lookups.
    std::optional<Annotation> selected() const;
    std::optional<Annotation> annotation(const QUuid& id) const;
    // The topmost annotation hit within the tolerance (image pixels).
    std::optional<Annotation> annotation(QPointF point, double tolerance) const;

    // Edits. A one-shot edit or an undo arriving during a gesture first
    // cancels the gesture, so its stale snapshot never enters the history.
    void apply(const QString& actionName, const Mutation& mutation);
    void beginInteractiveChange();
    void commitInteractiveChange(const QString& actionName);
    void cancelInteractiveChange();
    bool isInteracting() const { return m_interactiveBase.has_value(); }
    void mutateAnnotations(const Mutation& mutation);
    // A new annotation styled for the tool that draws its kind; not added.
    Annotation makeAnnotation(AnnotationKind kind, std::vector<QPointF> points) const;

    // Crop, deletion, counters, pointer colour, inserted images.
    QRectF displayRect() const;
    void applyCrop();
    void cancelCrop();
    void resetCropDraft();
    void deleteSelected();
    std::int64_t nextCounterNumber() const;
    void updateHover(std::optional<QPointF> point);
    std::optional<QString> hoverColorString() const;
    // The pixel copy of the image, built on first use; none when it cannot be made.
    const PixelBuffer* pixels() const;
    // Encodes the picture on a worker thread and inserts it from the event
    // loop once encoded, in the order asked; nothing once this state is gone.
    void insertImage(const CapturedImage& image);

    // The value of a counter's text, when it is a decimal 64-bit integer.
    static std::optional<std::int64_t> counterValue(const QString& text);

signals:
    void documentChanged();
    void selectedIDChanged();
    void editingIDChanged();
    void zoomChanged();
    void toolChanged(ToolKind old);
    void cropDraftChanged();
    void selectionDraftChanged();
    void hoverColorChanged();
    void colorFormatChanged();
    void stylesChanged();
    void recentColorsChanged();
    // After any published property changed.
    void changed();

private:
    struct Content {
        std::vector<Annotation> annotations;
        std::optional<QRectF> cropRect;
        // Exact comparison: every annotation field, the crop rectangle's edges.
        friend bool operator==(const Content& a, const Content& b) {
            return a.annotations == b.annotations && sameCrop(a.cropRect, b.cropRect);
        }
        static bool sameCrop(const std::optional<QRectF>& a, const std::optional<QRectF>& b) {
            if (!a || !b)
                return !a && !b;
            return a->x() == b->x() && a->y() == b->y() && a->width() == b->width() &&
                   a->height() == b->height();
        }
    };
    class SnapshotCommand;

    Content content() const;
    void restore(const Content& saved);
    void restoreFromHistory(const Content& saved);
    void registerUndo(const Content& saved, const QString& actionName);
    void publishDocument();
    void toolDidChange(ToolKind old);
    void updateStyle(const QString& actionName, const std::function<void(ToolStyle&)>& change);
    // Where each smart-erase patch was before a change.
    struct PatchPlace {
        QUuid id;
        std::vector<QPointF> points;
    };
    static std::vector<PatchPlace> erasePatches(const std::vector<Annotation>& annotations);
    void refreshEraseColors(std::vector<Annotation>& annotations,
                            const std::vector<PatchPlace>& previous) const;
    void changeSettings(const std::function<void(AppSettings&)>& change);
    struct PendingImage;
    void insertEncoded(const PendingImage& image);

    Document m_document;
    std::optional<QUuid> m_selectedID;
    std::optional<QUuid> m_editingID;
    double m_zoom = 1.0;
    ToolKind m_tool = ToolKind::arrow;
    std::optional<QRectF> m_cropDraft;
    std::optional<QRectF> m_selectionDraft;
    std::optional<RGBAColor> m_hoverColor;
    ColorFormat m_colorFormat = ColorFormat::hex;
    std::array<ToolStyle, ToolKinds::all.size()> m_styles;
    std::vector<RGBAColor> m_recentColors;
    QUndoStack* m_undoStack;
    SettingsStore& m_settings;
    std::optional<Content> m_interactiveBase;
    ToolKind m_toolBeforeCrop = ToolKind::select;
    mutable std::optional<std::optional<PixelBuffer>> m_pixels;
    std::deque<std::shared_ptr<PendingImage>> m_pendingImages;
};

#pragma once

#include "Editor/Tools/CanvasTool.h"

// Opens inline text editing: on the text annotation under the pointer, or a
// new text there. The canvas's editing registers the undo steps.
class TextTool final : public CanvasTool {
public:
    QCursor cursor() const override { return QCursor(Qt::IBeamCursor); }
    void mouseDown(const ToolEvent& event, CanvasContext& canvas) override;
    void mouseDragged(const ToolEvent&, CanvasContext&) override {}
    void mouseUp(const ToolEvent&, CanvasContext&) override {}
    void cancel(CanvasContext&) override {}
};

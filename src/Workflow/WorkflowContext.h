#pragma once

#include "Capture/CapturedImage.h"

#include <QUuid>

#include <functional>
#include <optional>

// What one workflow run works on, filled by its caller: the capture
// coordinator after a capture, the editor window for its shortcuts.
struct WorkflowContext {
    // Produces the image that copy, save and pin use; the run calls it at
    // most once, and only when one of those actions is reached. Nothing (or
    // an empty function) when there is no image, e.g. the editor has gone.
    std::function<std::optional<CapturedImage>()> image;
    // The raw capture; present only after a capture (open editor, thumbnail).
    std::optional<CapturedImage> capture;
    // Closes the editor window; set only for the editor's triggers.
    std::function<void()> closeEditor;
    // The history entry of the image, when there is one.
    std::optional<QUuid> historyID;
};

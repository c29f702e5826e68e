#pragma once

#include "Capture/CapturedImage.h"
#include "Output/SaveService.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

// The closures that carry out the workflow's actions, wired by the
// application controller. An empty closure does nothing: a copy through it
// reports false and a save through it fails.
struct WorkflowServices {
    // True when the image reached the clipboard.
    std::function<bool(const CapturedImage&)> copy;
    // Writes into the default folder; the result holds the file or the failure.
    std::function<SaveResult(const CapturedImage&)> save;
    // Shows the saved file (absolute path) in the file manager.
    std::function<void(const QString& filePath)> reveal;
    std::function<void(const CapturedImage& capture, const std::optional<QUuid>& historyID)> openEditor;
    // Posts a confirmation message without a detail line.
    std::function<void(const QString& message)> confirm;
    std::function<void(const QUuid& historyID)> removeFromHistory;
    std::function<void(const CapturedImage& image, const std::optional<QUuid>& historyID)> pin;
    std::function<void(const CapturedImage& capture, const std::optional<QUuid>& historyID)> showThumbnail;
};

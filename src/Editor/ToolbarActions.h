#pragma once

#include <QUrl>

#include <functional>
#include <optional>

// The editor toolbar's output commands, filled by the editor window for each
// opened document. The toolbar itself owns no document logic: everything that
// produces or sends the image goes through here. All called on the GUI thread.
struct ToolbarActions {
    std::function<void()> copy;
    std::function<void()> save;
    std::function<void()> pin;
    std::function<std::optional<QUrl>()> makeDragFile;
    std::function<void(bool dropped)> dragFinished;
    std::function<void()> recognizeImage;
    std::function<void()> recognizeArea;
    std::function<void()> showHistory;
};

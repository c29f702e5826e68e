#pragma once

#include <QWidget>

class EditorState;
class ToolbarPushButton;

// Reset, Cancel and Apply for the crop being edited; shown instead of the
// style controls while the crop tool is current.
class CropControls final : public QWidget {
    Q_OBJECT

public:
    explicit CropControls(EditorState& state, QWidget* parent = nullptr);

    ToolbarPushButton* resetButton() const { return m_reset; }
    ToolbarPushButton* cancelButton() const { return m_cancel; }
    ToolbarPushButton* applyButton() const { return m_apply; }

    QSize sizeHint() const override;

private:
    EditorState& m_state;
    ToolbarPushButton* m_reset;
    ToolbarPushButton* m_cancel;
    ToolbarPushButton* m_apply;
};

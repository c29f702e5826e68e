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

    // Only for a toolbar too narrow for anything else: each button shows an
    // icon in place of its label (the tooltip still names it).
    void setLabelsShown(bool shown);
    bool labelsShown() const { return m_labelsShown; }
    int widthFor(bool labelsShown) const;

    QSize sizeHint() const override;

private:
    EditorState& m_state;
    ToolbarPushButton* m_reset;
    ToolbarPushButton* m_cancel;
    ToolbarPushButton* m_apply;
    bool m_labelsShown = true;
};

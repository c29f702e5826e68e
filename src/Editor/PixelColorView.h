#pragma once

#include <QAbstractButton>

class EditorState;

// The colour of the image pixel under the pointer as a chip and a text in
// the chosen format; a click switches to the next format.
class PixelColorView final : public QAbstractButton {
    Q_OBJECT

public:
    explicit PixelColorView(EditorState& state, QWidget* parent = nullptr);

    // What the text shows: the colour in the current format, or the
    // format's placeholder when the pointer is over no pixel.
    QString displayText() const;
    // The width of the text box for the current format.
    int textBoxWidth() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    EditorState& m_state;
};

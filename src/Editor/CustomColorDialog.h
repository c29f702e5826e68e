#pragma once

#include <QPointer>

class EditorState;
class QColorDialog;
class QWidget;

// The "Custom Color" well's dialog: non-modal on the editor window, showing
// the current style's colour. The colour is applied once, when the user
// confirms: dragging through the dialog's colours makes no undo steps and no
// recent colours of its own. It closes with the document it was opened for.
namespace CustomColorDialog {

QColorDialog* open(EditorState& state, QWidget* parent);

} // namespace CustomColorDialog

// The place of the editor's toolbar strip.
#include "Editor/EditorViewController.h"

#include "Editor/ToolbarView.h"

QWidget* EditorViewController::makeToolbar(EditorState& state, const ToolbarActions& actions, QWidget* parent) {
    return new ToolbarView(state, actions, parent);
}

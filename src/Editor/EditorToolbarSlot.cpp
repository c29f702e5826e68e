// The place of the editor's toolbar strip.
#include "Editor/EditorViewController.h"

QWidget* EditorViewController::makeToolbar(EditorState&, const ToolbarActions&, QWidget* parent) {
    auto* strip = new QWidget(parent);
    strip->setFixedHeight(toolbarHeight);
    return strip;
}

#include "Editor/CustomColorDialog.h"

#include "Editor/EditorState.h"

#include <QColorDialog>

namespace CustomColorDialog {

QColorDialog* open(EditorState& state, QWidget* parent) {
    auto* dialog = new QColorDialog(state.currentStyle().color.qColor(), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QColorDialog::ShowAlphaChannel, false);
    dialog->setWindowModality(Qt::NonModal);
    QPointer<EditorState> target(&state);
    QObject::connect(dialog, &QColorDialog::colorSelected, dialog, [target](const QColor& color) {
        if (target && color.isValid())
            target->setColor(RGBAColor(color.toRgb()));
    });
    // The document goes when another replaces it and when its window closes:
    // a colour picked after that would go nowhere.
    QObject::connect(&state, &QObject::destroyed, dialog, &QWidget::close);
    dialog->show();
    return dialog;
}

} // namespace CustomColorDialog

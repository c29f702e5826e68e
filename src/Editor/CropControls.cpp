/*
 * Lays out three small buttons in a row and passes their clicks to the editor state, which does
 * the crop work; the widget keeps no crop data of its own.
 */
#include "Editor/CropControls.h"

#include "Editor/EditorState.h"
#include "Editor/ToolbarViewStyle.h"

#include <QHBoxLayout>

CropControls::CropControls(EditorState& state, QWidget* parent) : QWidget(parent), m_state(state) {
    using Look = ToolbarPushButton::Look;
    auto make = [this](const QString& text, Look look, const QString& tip, const QString& name) {
        auto* button = new ToolbarPushButton(text, look, this);
        button->setSmall(true);
        button->setToolTip(tip);
        button->setObjectName(name);
        return button;
    };
    m_reset = make(QStringLiteral("Reset"), Look::regular, QStringLiteral("Use the whole image"),
                   QStringLiteral("crop.reset"));
    m_cancel = make(QStringLiteral("Cancel"), Look::regular, QStringLiteral("Cancel (Esc)"),
                    QStringLiteral("crop.cancel"));
    m_apply = make(QStringLiteral("Apply"), Look::prominent, QStringLiteral("Apply (Return)"),
                   QStringLiteral("crop.apply"));
    // The lambdas capture the state's address, so the state must outlive these buttons. With this
    // widget as context, the connections end when it is destroyed.
    EditorState* model = &m_state;
    connect(m_reset, &QAbstractButton::clicked, this, [model] { model->resetCropDraft(); });
    connect(m_cancel, &QAbstractButton::clicked, this, [model] { model->cancelCrop(); });
    connect(m_apply, &QAbstractButton::clicked, this, [model] { model->applyCrop(); });

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(m_reset);
    row->addWidget(m_cancel);
    row->addWidget(m_apply);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Adds the three button widths and two gaps of 6, the spacing set on the row: widths of 50, 54 and
// 48 give 164. The fixed size policy makes layouts use exactly this, so change both gaps together.
QSize CropControls::sizeHint() const {
    return QSize(m_reset->sizeHint().width() + m_cancel->sizeHint().width() + m_apply->sizeHint().width() + 2 * 6,
                 24);
}

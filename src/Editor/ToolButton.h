#pragma once

#include "Editor/Tools/ToolKind.h"

#include <QAbstractButton>

#include <functional>

// One editor tool in the toolbar: its icon on the accent colour while it is
// the current tool, a faint background under the pointer otherwise.
class ToolButton final : public QAbstractButton {
    Q_OBJECT

public:
    ToolButton(ToolKind tool, bool isSelected, std::function<void()> action, QWidget* parent = nullptr);

    ToolKind tool() const { return m_tool; }
    bool isSelected() const { return m_isSelected; }
    void setSelected(bool selected);
    bool isHovered() const { return m_isHovered; }

    QSize sizeHint() const override { return QSize(27, 26); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void paintHighlighterGlyph(QPainter& painter);

    ToolKind m_tool;
    bool m_isSelected;
    std::function<void()> m_action;
    bool m_isHovered = false;
};

/*
 * Declares a two-part recognition control whose width can be measured with or without labels
 * before anything changes, so that an owner can test an arrangement first and apply it afterwards.
 */
#pragma once

#include "Editor/ToolbarActions.h"

#include <QAbstractButton>
#include <QWidget>

class ToolbarDivider;

// One of the two recognition buttons: an icon with an optional label.
class RecognizeButton final : public QAbstractButton {
    Q_OBJECT

public:
    RecognizeButton(const QString& symbol, const QString& label, bool prominent, QWidget* parent = nullptr);

    void setLabelShown(bool shown);
    bool isLabelShown() const { return m_labelShown; }
    // Takes the label state as an argument, so a width can be asked for without changing the
    // button; sizeHint passes the present state.
    int widthFor(bool labelShown) const;

    QSize sizeHint() const override { return QSize(widthFor(m_labelShown), 26); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont() const;

    QString m_symbol;
    bool m_prominent;
    bool m_labelShown = true;
};

// "Text from Area" and the whole-image button, joined on one tinted shape.
class RecognizeButtons final : public QWidget {
    Q_OBJECT

public:
    RecognizeButtons(ToolbarActions actions, bool labelsBoth, QWidget* parent = nullptr);

    // Read from the image button instead of a field of its own, so the answer cannot drift from
    // what that button shows.
    bool labelsBoth() const { return m_image->isLabelShown(); }
    void setLabelsBoth(bool labelsBoth);

    int widthFor(bool labelsBoth) const;

    RecognizeButton* areaButton() const { return m_area; }
    RecognizeButton* imageButton() const { return m_image; }

    QSize sizeHint() const override { return QSize(widthFor(labelsBoth()), 26); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    ToolbarActions m_actions;
    RecognizeButton* m_area;
    ToolbarDivider* m_divider;
    RecognizeButton* m_image;
};

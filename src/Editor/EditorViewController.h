#pragma once

#include "Editor/ToolbarActions.h"
#include "Editor/ZoomCommand.h"

#include <QWidget>

#include <memory>

class CanvasView;
class EditorScrollView;
class EditorState;

// The content of the editor window for one open document: the toolbar strip
// over a separator over the zoomable scroll view holding the canvas. Owns
// the document's model. Chooses the initial zoom once, at the first layout.
class EditorViewController final : public QWidget {
    Q_OBJECT

public:
    // The zoom steps of Zoom In and Zoom Out.
    static constexpr double zoomSteps[] = {0.1, 0.25, 0.33, 0.5, 0.67, 1, 1.5, 2, 3, 4, 6, 8, 12, 16, 32};

    EditorViewController(std::unique_ptr<EditorState> state, bool prefersActualSize, ToolbarActions actions,
                         QWidget* parent = nullptr);
    ~EditorViewController() override;

    EditorState& state() const { return *m_state; }
    CanvasView* canvas() const { return m_canvas; }
    EditorScrollView* scrollView() const { return m_scrollView; }
    QWidget* toolbar() const { return m_toolbar; }
    const ToolbarActions& actions() const { return m_actions; }

    void zoom(ZoomCommand command);
    // The magnification that fits the canvas into the visible area with a
    // 20-point margin on every side; 1 for an empty canvas.
    double fitMagnification() const;
    // Centred on the visible area; published to the model.
    void setMagnification(double magnification);
    bool didSetInitialZoom() const { return m_didSetInitialZoom; }

    // Closes the menus and popovers the toolbar has open, before the view
    // goes away under them.
    void closePopups();

    // The toolbar strip for a document (EditorToolbarSlot.cpp).
    static QWidget* makeToolbar(EditorState& state, const ToolbarActions& actions, QWidget* parent);

    // The magnification a zoom command leads to from `current`.
    static double steppedMagnification(ZoomCommand command, double current);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
public:
    // Once, at the first layout with a visible area.
    void applyInitialZoom();

private:
    // While the window is active and no popup or modal dialog is up, the
    // keyboard focus is the canvas's or the text being typed on it.
    void keepCanvasFocus();

    std::unique_ptr<EditorState> m_state;
    ToolbarActions m_actions;
    bool m_prefersActualSize;
    bool m_didSetInitialZoom = false;
    QWidget* m_toolbar = nullptr;
    EditorScrollView* m_scrollView = nullptr;
    CanvasView* m_canvas = nullptr;
};

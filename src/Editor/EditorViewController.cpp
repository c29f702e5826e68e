/*
 * Stacks the toolbar, a separator and the scrolling canvas over one model, and keeps the
 * magnification the same in the model and the scroll view. A zoom request from the model runs
 * through zoom() to setMagnification(), while a change made in the scroll view comes back through
 * its callback. The first zoom waits until the view is visible and its viewport has a width. Focus
 * checks are queued, so they judge the state after Qt has finished its own focus change.
 */
#include "Editor/EditorViewController.h"

#include "Editor/CanvasView.h"
#include "Editor/EditorScrollView.h"
#include "Editor/EditorState.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

EditorViewController::EditorViewController(std::unique_ptr<EditorState> state, bool prefersActualSize,
                                           ToolbarActions actions, QWidget* parent)
    : QWidget(parent), m_state(std::move(state)), m_actions(std::move(actions)),
      m_prefersActualSize(prefersActualSize) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The toolbar sets its own height: more rows where the window is narrow.
    m_toolbar = makeToolbar(*m_state, m_actions, this);
    layout->addWidget(m_toolbar);

    auto* separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Plain);
    separator->setFixedHeight(1);
    separator->setForegroundRole(QPalette::Mid);
    layout->addWidget(separator);

    m_scrollView = new EditorScrollView(this);
    m_canvas = new CanvasView(*m_state);
    m_scrollView->setCanvas(m_canvas);
    layout->addWidget(m_scrollView, 1);

    QPointer<EditorViewController> self(this);
    m_scrollView->onMagnificationChange = [self](double magnification) {
        if (!self)
            return;
        self->m_state->setZoom(magnification);
        self->m_canvas->update();
    };
    m_state->performZoom = [self](ZoomCommand command) {
        if (self)
            self->zoom(command);
    };
    m_scrollView->viewport()->installEventFilter(this);
    // Menus, popovers and dialogs hand the focus back to whatever Qt picks
    // (the menu bar after Escape, for one); the editor's keys are the canvas's.
    connect(qApp, &QApplication::focusChanged, this, [self](QWidget*, QWidget* now) {
        if (self && self->isVisible() && (!now || now->window() == self->window()))
            QTimer::singleShot(0, self, &EditorViewController::keepCanvasFocus);
    });
}

EditorViewController::~EditorViewController() {
    // The canvas and the toolbar read the model: they go first. The filter
    // must not see the half-destroyed scroll view.
    m_state->performZoom = nullptr;
    m_scrollView->viewport()->removeEventFilter(this);
    // Members are destroyed before the QWidget base deletes its children, so left to Qt these two
    // would outlive m_state.
    delete m_scrollView;
    delete m_toolbar;
}

bool EditorViewController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_scrollView->viewport() && event->type() == QEvent::Resize)
        applyInitialZoom();
    return QWidget::eventFilter(watched, event);
}

void EditorViewController::closePopups() {
    for (QWidget* widget : findChildren<QWidget*>()) {
        if (widget->windowType() == Qt::Popup && widget->isVisible())
            widget->close();
    }
}

void EditorViewController::keepCanvasFocus() {
    QWidget* focus = QApplication::focusWidget();
    if (!isVisible() || !isActiveWindow() || QApplication::activePopupWidget() || QApplication::activeModalWidget())
        return;
    // A text editor inside the canvas keeps the focus, and so does a widget in another window; the
    // toolbar does not.
    if (focus && (focus == m_canvas || m_canvas->isAncestorOf(focus) || focus->window() != window()))
        return;
    m_canvas->setFocus(Qt::OtherFocusReason);
}

void EditorViewController::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Back from a dialog or another application.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        QTimer::singleShot(0, this, &EditorViewController::keepCanvasFocus);
}

void EditorViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The viewport may have had its final size before we became visible.
    QPointer<EditorViewController> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->applyInitialZoom();
    });
}

void EditorViewController::applyInitialZoom() {
    if (m_didSetInitialZoom || m_scrollView->clipSize().width() <= 0 || !isVisible())
        return;
    // Set before the zoom changes, so a viewport resize caused by the new magnification cannot
    // start this again.
    m_didSetInitialZoom = true;
    m_canvas->syncSize();
    // Fits the window but is never enlarged.
    setMagnification(m_prefersActualSize ? 1.0 : std::min(1.0, fitMagnification()));
}

double EditorViewController::fitMagnification() const {
    const QSize clip = m_scrollView->clipSize();
    const QSizeF canvas = m_canvas->pointSize();
    if (!(canvas.width() > 0) || !(canvas.height() > 0))
        return 1;
    // A clip of 1040 x 640 and a canvas of 2000 x 1000 give min(1000/2000, 600/1000) = 0.5. A clip
    // under 40 points gives a negative value, which the next line raises to the minimum. There is
    // no upper limit here, so callers set their own.
    const double fit = std::min((clip.width() - 40) / canvas.width(), (clip.height() - 40) / canvas.height());
    return std::max(fit, EditorScrollView::minMagnification);
}

void EditorViewController::setMagnification(double magnification) {
    m_scrollView->setMagnification(magnification);
    // Read back from the scroll view instead of using the argument, so the model holds the
    // magnification really in effect.
    m_state->setZoom(m_scrollView->magnification());
    m_canvas->update();
}

double EditorViewController::steppedMagnification(ZoomCommand command, double m) {
    switch (command) {
    case ZoomCommand::zoomIn:
        for (double step : zoomSteps) {
            // The 1% margin keeps a value almost on a step from moving to that step: at 0.995 the
            // limit is 1.00495, so 1 is passed over and the result is 1.5.
            if (step > m * 1.01)
                return step;
        }
        return EditorScrollView::maxMagnification;
    case ZoomCommand::zoomOut:
        for (auto it = std::rbegin(zoomSteps); it != std::rend(zoomSteps); ++it) {
            // The same margin downwards: at 1.005 the limit is 0.99495, so 1 is passed over and
            // the result is 0.67.
            if (*it < m * 0.99)
                return *it;
        }
        return EditorScrollView::minMagnification;
    case ZoomCommand::actualSize:
        return 1;
    case ZoomCommand::fit:
        break;
    }
    return m;
}

void EditorViewController::zoom(ZoomCommand command) {
    const double m = m_scrollView->magnification();
    // Fit depends on the current view sizes, which the static step function cannot see. Unlike the
    // initial zoom, it may enlarge a small image.
    if (command == ZoomCommand::fit)
        setMagnification(std::min(fitMagnification(), EditorScrollView::maxMagnification));
    else
        setMagnification(steppedMagnification(command, m));
}

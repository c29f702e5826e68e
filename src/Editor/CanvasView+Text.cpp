// Inline text editing on the canvas.
#include "Editor/CanvasView.h"

#include "Editor/EditorScrollView.h"

#include "Editor/EditorState.h"
#include "Editor/Model/TextLayout.h"
#include "Editor/TextEditingSession.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleHints>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace {

// Gaps between a text's origin and its glyphs are a share of the font size, rounded to whole image
// pixels: 0.4 of 22 is 8.8, so 9. The code that picks the origin and the code that places the
// overlay must use the same factors, or the text drifts from the click.
double padding(double factor, double fontSize) {
    return std::round(factor * fontSize);
}

} // namespace

TextEditorOverlay::TextEditorOverlay(QWidget* parent) : QTextEdit(parent) {
    setFrameShape(QFrame::NoFrame);
    setAcceptRichText(false);
    setUndoRedoEnabled(false);
    setLineWrapMode(QTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(false);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTextEdit { background: transparent; border: none; }"));
    // Without a margin the document's size is the text's own size, so sizeToFit and
    // placeTextEditor need no correction for it.
    document()->setDocumentMargin(0);
    // Read before the next line sets Qt's cursor width to 0; in the other order it would come out
    // as 1. Qt's caret is switched off because paintEvent draws one here.
    m_caretWidth = std::max(1, cursorWidth());
    setCursorWidth(0);
    // Wrapping and scroll bars are off, so the widget has to grow with its text or the end of a
    // line would be cut off.
    connect(document(), &QTextDocument::contentsChanged, this, &TextEditorOverlay::sizeToFit);
    connect(this, &QTextEdit::cursorPositionChanged, this, &TextEditorOverlay::showCaret);
}

QRect TextEditorOverlay::caretRect() const {
    const QRect at = cursorRect();
    return QRect(at.left(), at.top(), m_caretWidth, at.height());
}

// Runs on each cursor move. Restarting the timer puts the next toggle off by a full half period,
// which keeps the caret solid during typing.
void TextEditorOverlay::showCaret() {
    if (!hasFocus())
        return;
    // Solid while the user types, then blinking at the platform's pace.
    m_caretOn = true;
    // The flash time covers one on and off cycle, so the toggle comes at half of it: 1000 ms
    // toggles every 500. Below 2 the half would be 0, and the caret stays on without a timer.
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (flash >= 2)
        m_blink.start(flash / 2, this);
    else
        m_blink.stop();
    viewport()->update();
}

void TextEditorOverlay::focusInEvent(QFocusEvent* event) {
    QTextEdit::focusInEvent(event);
    showCaret();
}

void TextEditorOverlay::focusOutEvent(QFocusEvent* event) {
    QTextEdit::focusOutEvent(event);
    m_blink.stop();
    m_caretOn = false;
    viewport()->update();
}

void TextEditorOverlay::timerEvent(QTimerEvent* event) {
    // QTextEdit runs timers of its own, so every other id has to reach the base class.
    if (event->timerId() != m_blink.timerId()) {
        QTextEdit::timerEvent(event);
        return;
    }
    m_caretOn = !m_caretOn;
    viewport()->update(caretRect());
}

void TextEditorOverlay::paintEvent(QPaintEvent* event) {
    QTextEdit::paintEvent(event);
    if (!m_caretOn || !hasFocus())
        return;
    // The paint events of a scroll area belong to its viewport, so the painter must open on that
    // and not on the widget. It comes after the base class so that the caret lies over the text.
    QPainter painter(viewport());
    painter.fillRect(caretRect(), palette().color(QPalette::Text));
}

void TextEditorOverlay::setMinimumFrame(QSize size) {
    m_minimum = size;
    sizeToFit();
}

// Takes the larger of the minimum frame and the text's size. A text 40.2 wide with a caret of 1
// needs 41 + 1 + 1 = 43.
void TextEditorOverlay::sizeToFit() {
    const QSizeF ideal = document()->size();
    // Room for the insertion point after the last character.
    const QSize fit(std::max(m_minimum.width(), int(std::ceil(ideal.width())) + m_caretWidth + 1),
                    std::max(m_minimum.height(), int(std::ceil(ideal.height()))));
    if (size() != fit)
        resize(fit);
}

bool TextEditorOverlay::event(QEvent* event) {
    // Qt asks with this event whether the focused widget wants the key before shortcuts see it.
    // Ignoring the event while returning true leaves the key to the shortcuts; QTextEdit would
    // claim it.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Undo and redo are the document's (the text keeps no undo of its
        // own); copy and cut are the text's while it has a selection, else
        // the editor's copy, which commits the text first.
        const bool selection = textCursor().hasSelection();
        if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo) ||
            (!selection && (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut)))) {
            event->ignore();
            return true;
        }
    }
    return QTextEdit::event(event);
}

// Escape commits just as Return does, so neither key throws the typed text away. Shift+Return
// inserts a line break.
void TextEditorOverlay::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (event->modifiers().testFlag(Qt::ShiftModifier)) {
            textCursor().insertText(QStringLiteral("\n"));
        } else if (onCommit) {
            onCommit();
        }
        return;
    case Qt::Key_Escape:
        if (onCommit)
            onCommit();
        return;
    default:
        QTextEdit::keyPressEvent(event);
    }
}

QTextEdit* CanvasView::textEditor() const {
    return m_textSession ? m_textSession->textView : nullptr;
}

void CanvasView::beginTextEditing(QPointF at) {
    ToolStyle style = m_state.style(ToolKind::text);
    // Keeps the index inside the five text sizes before it is used to look one up.
    const int index = std::clamp(style.sizeIndex, 0, 4);
    const auto sizes = ToolStyle::sizes(AnnotationKind::text);
    const double f = m_state.document().scale * (sizes ? (*sizes)[size_t(index)] : 22);
    // Half a line above the click, so the first line is centred on it.
    const double h = std::ceil(TextLayout::attributed(QStringLiteral(" "), f, Qt::black).size().height());
    // With f = 20, a line height of 24 and a click at y = 100 the origin is 100 - 4 - 12 = 84. The
    // text starts 4 lower, at 88, and its middle is at 100.
    const QPointF origin(at.x() - padding(0.4, f), at.y() - padding(0.18, f) - h / 2);
    startTextSession(std::nullopt, origin, QString(), f, style.color);
}

void CanvasView::beginTextEditing(const Annotation& annotation) {
    if (annotation.kind != AnnotationKind::text || annotation.points.empty())
        return;
    // Must come before setEditingID: the commit clears the editing ID and would wipe the new one.
    commitTextEditing();
    m_state.setSelectedID(std::nullopt);
    m_state.setEditingID(annotation.id);
    startTextSession(annotation.id, annotation.points.front(), annotation.text, annotation.fontSize,
                     annotation.color);
}

void CanvasView::startTextSession(std::optional<QUuid> id, QPointF origin, const QString& text,
                                  double fontSize, const RGBAColor& color) {
    // Returns at once if the caller has already committed; otherwise it ends the running edit
    // before its session is replaced.
    commitTextEditing();
    auto session = std::make_unique<TextEditingSession>();
    session->annotationID = id;
    session->origin = origin;
    session->fontSize = fontSize;
    auto* view = new TextEditorOverlay(this);
    session->textView = view;
    QPalette pal = view->palette();
    const QColor c = color.qColor();
    pal.setColor(QPalette::Text, c);
    pal.setColor(QPalette::Base, Qt::transparent);
    view->setPalette(pal);
    view->setPlainText(text);
    // The callback holds a guarded pointer, so it does nothing once the canvas is gone.
    QPointer<CanvasView> self(this);
    view->onCommit = [self] {
        if (self)
            self->commitTextEditing();
    };
    // Stored before placeTextEditor runs, because that reads the session from the member.
    m_textSession = std::move(session);
    placeTextEditor();
    view->show();
    view->setFocus(Qt::OtherFocusReason);
    view->selectAll();
}

void CanvasView::placeTextEditor() {
    if (!m_textSession)
        return;
    TextEditorOverlay* view = m_textSession->textView;
    const double f = m_textSession->fontSize;
    // Widget units per image pixel. At magnification 1 with 2 image pixels per point this is 0.5,
    // so a font of 44 image pixels shows at 22.
    const double s = magnification() / m_pixelsPerPoint;
    // The drawn text's font at the on-screen size.
    QFont font = TextLayout::font(f);
    font.setPixelSize(std::max(1, int(std::lround(std::max(1.0, f) * s))));
    view->setFont(font);
    const QFontMetricsF metrics(font);
    const int line = int(std::ceil(metrics.ascent() + metrics.descent() + metrics.leading()));
    const QPointF padded(m_textSession->origin.x() + padding(0.4, f),
                         m_textSession->origin.y() + padding(0.18, f));
    // The origin is in image coordinates, so the shown rect's corner is taken off first; under a
    // crop that corner need not be zero.
    view->move(((padded - m_shownRect.topLeft()) * s).toPoint());
    view->setMinimumFrame(QSize(int(std::ceil(8 * magnification())), line));
}

void CanvasView::commitTextEditing() {
    if (!m_textSession)
        return;
    // Cleared first: a second call during the commit finds nothing to do.
    const std::unique_ptr<TextEditingSession> session = std::move(m_textSession);
    const QString text = session->textView->toPlainText().trimmed();
    // Asked before hide(), which takes the focus away from the overlay.
    const bool hadFocus = session->textView->hasFocus();
    session->textView->hide();
    // The commit can be running inside the overlay's own keyPressEvent, so the overlay must
    // outlive this call; deleteLater waits for the event loop.
    session->textView->deleteLater();
    m_state.setEditingID(std::nullopt);
    // No ID means the text is new, and if it is blank after trimming nothing is added and no undo
    // step named for it is applied.
    if (!session->annotationID) {
        if (!text.isEmpty()) {
            Annotation added = m_state.makeAnnotation(AnnotationKind::text, {session->origin});
            added.text = text;
            m_state.apply(QStringLiteral("Add Text"),
                          [&](std::vector<Annotation>& list) { list.push_back(added); });
        }
    } else {
        // The annotation is looked up by ID at the time of the change, so a shifted position in
        // the list does no harm. An existing text that was emptied is removed.
        const QUuid id = *session->annotationID;
        if (!text.isEmpty()) {
            m_state.apply(QStringLiteral("Edit Text"), [&](std::vector<Annotation>& list) {
                const auto it =
                    std::find_if(list.begin(), list.end(), [&](const Annotation& a) { return a.id == id; });
                if (it != list.end())
                    it->text = text;
            });
        } else {
            m_state.apply(QStringLiteral("Delete Text"), [&](std::vector<Annotation>& list) {
                std::erase_if(list, [&](const Annotation& a) { return a.id == id; });
            });
        }
    }
    if (hadFocus || !focusWidget())
        setFocus(Qt::OtherFocusReason);
}

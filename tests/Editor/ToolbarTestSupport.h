#pragma once

// A toolbar over a small document in a top-level window, with an actions
// record that counts its calls, for the toolbar's widget tests.

#include "Editor/CropControls.h"
#include "Editor/DragHandle.h"
#include "Editor/EditorWindowController.h"
#include "Editor/RecognizeButtons.h"
#include "Editor/ToolbarView.h"
#include "Editor/ToolbarViewStyle.h"
#include "Editor/Tools/FakeCanvas.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace toolbartest {

// Text widths decide which arrangement fits: measure with a known font.
inline void useKnownFont() {
    static const bool loaded = [] {
        QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"));
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(12);
        QApplication::setFont(font);
        return true;
    }();
    Q_UNUSED(loaded);
}

struct CallLog {
    std::map<std::string, int> calls;
    std::vector<bool> dragEnds;
    int count(const std::string& name) const {
        const auto it = calls.find(name);
        return it == calls.end() ? 0 : it->second;
    }
};

inline ToolbarActions recordingActions(std::shared_ptr<CallLog> log) {
    ToolbarActions a;
    auto note = [log](const char* name) { return [log, name] { ++log->calls[name]; }; };
    a.copy = note("copy");
    a.save = note("save");
    a.pin = note("pin");
    a.makeDragFile = [log]() -> std::optional<QUrl> {
        ++log->calls["makeDragFile"];
        return std::nullopt;
    };
    a.dragFinished = [log](bool dropped) { log->dragEnds.push_back(dropped); };
    a.recognizeImage = note("recognizeImage");
    a.recognizeArea = note("recognizeArea");
    a.showHistory = note("showHistory");
    return a;
}

// The toolbar at the top of a window of the given width, as in the editor.
struct ToolbarFixture {
    explicit ToolbarFixture(int width = 1100, QSize imageSize = QSize(400, 300),
                            std::vector<Annotation> annotations = {})
        : editor(imageSize, 1, std::move(annotations)), log(std::make_shared<CallLog>()) {
        useKnownFont();
        window = std::make_unique<QWidget>();
        // As the editor window's, its minimum is its own (capped to the
        // screen), not what its content asks for.
        window->setMinimumSize(1, 1);
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        toolbar = new ToolbarView(*editor.state, recordingActions(log));
        column->addWidget(toolbar);
        column->addStretch(1);
        window->resize(width, 420);
        window->show();
        resize(width);
    }

    void resize(int width) {
        window->resize(width, 420);
        QApplication::processEvents();
    }

    EditorState& state() { return *editor.state; }

    EditorFixture editor;
    std::shared_ptr<CallLog> log;
    std::unique_ptr<QWidget> window;
    ToolbarView* toolbar = nullptr;
};

// Clicks a button near its corner, away from its glyph.
inline void clickMargin(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(2, 2));
}

// Every control of the toolbar the user can click: buttons, the drag handle.
inline std::vector<QWidget*> controls(ToolbarView* toolbar) {
    std::vector<QWidget*> found;
    for (QAbstractButton* b : toolbar->findChildren<QAbstractButton*>()) {
        if (b->isVisibleTo(toolbar))
            found.push_back(b);
    }
    if (toolbar->dragHandle()->isVisibleTo(toolbar))
        found.push_back(toolbar->dragHandle());
    return found;
}

// What the widget itself paints, on a transparent background (grab() would
// lay the window colour under it).
inline QImage snapshot(QWidget* w) {
    QImage img(w->size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    w->render(&img, QPoint(), QRegion(), QWidget::RenderFlags());
    return img.convertToFormat(QImage::Format_ARGB32);
}

inline QRect rectInToolbar(ToolbarView* toolbar, QWidget* w) {
    return QRect(w->mapTo(toolbar, QPoint(0, 0)), w->size());
}

// The state the toolbar can be in that changes what its row holds.
struct Content {
    const char* name;
    std::function<void(ToolbarFixture&)> set;
};

inline Annotation rectangleAt(QPointF a, QPointF b) {
    Annotation r = makeShape(AnnotationKind::rectangle, {a, b}, true, 4);
    r.id = QUuid::createUuid();
    return r;
}

inline std::vector<Content> contents() {
    std::vector<Content> all;
    for (ToolKind tool : ToolKinds::all) {
        if (tool == ToolKind::pan)
            continue;
        all.push_back({"tool", [tool](ToolbarFixture& f) { f.state().setTool(tool); }});
    }
    all.push_back({"selected rectangle", [](ToolbarFixture& f) {
                       f.state().setTool(ToolKind::select);
                       f.state().setSelectedID(f.state().document().annotations.front().id);
                   }});
    return all;
}

// No two members of the row overlap, all lie inside the strip, and each
// control's middle reaches that control (nothing covers it).
inline void expectTidy(ToolbarView* toolbar, const std::string& what) {
    std::vector<std::pair<QWidget*, QRect>> members;
    for (QObject* child : toolbar->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w && w->isVisibleTo(toolbar) && !w->isWindow())
            members.emplace_back(w, w->geometry());
    }
    const QRect strip = toolbar->rect();
    for (size_t i = 0; i < members.size(); ++i) {
        EXPECT_TRUE(strip.contains(members[i].second))
            << what << ": " << members[i].first->metaObject()->className() << " leaves the strip";
        for (size_t j = i + 1; j < members.size(); ++j) {
            EXPECT_FALSE(members[i].second.intersects(members[j].second))
                << what << ": " << members[i].first->metaObject()->className() << " overlaps "
                << members[j].first->metaObject()->className();
        }
    }
    for (QWidget* control : controls(toolbar)) {
        const QRect r = rectInToolbar(toolbar, control);
        EXPECT_TRUE(strip.contains(r)) << what << ": " << control->objectName().toStdString();
        EXPECT_GE(r.width(), 12) << what << ": " << control->objectName().toStdString();
        QWidget* hit = toolbar->childAt(r.center());
        EXPECT_TRUE(hit == control || control->isAncestorOf(hit))
            << what << ": " << control->objectName().toStdString() << " is covered";
    }
}

// The narrowest the editor window, and so its toolbar, can be.
inline int editorMinimumWidth() {
    return EditorWindowController::minimumSize.width();
}

// The labels kept in every arrangement show in full: "Text from Area",
// "Copy" and, while cropping, "Reset", "Cancel" and "Apply".
inline void expectLabelsShown(ToolbarView* toolbar, const std::string& what) {
    RecognizeButton* area = toolbar->recognizeButtons()->areaButton();
    EXPECT_TRUE(area->isLabelShown()) << what << ": Text from Area";
    EXPECT_GE(area->width(), area->widthFor(true)) << what << ": Text from Area";
    std::vector<ToolbarPushButton*> labelled{toolbar->copyButton()};
    if (CropControls* crop = toolbar->cropControls())
        labelled.insert(labelled.end(), {crop->resetButton(), crop->cancelButton(), crop->applyButton()});
    for (ToolbarPushButton* b : labelled) {
        EXPECT_FALSE(b->text().isEmpty()) << what;
        EXPECT_TRUE(b->isVisibleTo(toolbar)) << what << ": " << b->text().toStdString();
        EXPECT_GE(b->width(), b->sizeHint().width()) << what << ": " << b->text().toStdString();
        EXPECT_GT(b->width(), QFontMetrics(b->font()).horizontalAdvance(b->text())) << what;
    }
}

} // namespace toolbartest

/*
 * Builds what an editor test needs and keeps it alive for the length of the test. The constructor
 * wires the controller's callbacks to vectors, so a test acts on the controller, its state or its
 * canvas and then reads what was recorded. open() has to come before the accessors are used, and
 * useExecutor() before a trigger whose workflow should run. The free functions make images,
 * annotations and rules with plain defaults.
 */
#pragma once

// An editor window controller over in-memory settings, with recorders for
// what it reports and an executor whose services record what they get.

#include "Editor/CanvasView.h"
#include "Editor/EditorScrollView.h"
#include "Editor/EditorState.h"
#include "Editor/EditorViewController.h"
#include "Editor/EditorWindowController.h"
#include "Output/SaveService.h"
#include "Platform/KeyValueStore.h"
#include "Settings/SettingsStore.h"
#include "Workflow/ActionExecutor.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

struct Report {
    QUuid id;
    std::vector<Annotation> annotations;
    std::optional<QRectF> cropRect;
};

inline QImage filledImage(QSize size, QColor color = Qt::white,
                          QImage::Format format = QImage::Format_RGB32) {
    QImage image(size, format);
    // A QImage made from a size and a format starts with uninitialised pixels, so the fill is what
    // makes image comparisons repeatable.
    image.fill(color);
    return image;
}

inline Annotation rectangleAt(QRectF r, bool filled = false, double lineWidth = 4) {
    Annotation a;
    a.kind = AnnotationKind::rectangle;
    a.color = RGBAColor::red();
    a.lineWidth = lineWidth;
    // Two opposite corners describe the shape. QRectF's bottom right is x + width and y + height,
    // so {10, 10, 50, 40} gives (10, 10) and (60, 50).
    a.points = {r.topLeft(), r.bottomRight()};
    a.hasBackground = filled;
    return a;
}

inline Annotation textAt(QPointF at, const QString& text, double fontSize = 22) {
    Annotation a;
    a.kind = AnnotationKind::text;
    a.color = RGBAColor::red();
    a.points = {at};
    a.text = text;
    a.fontSize = fontSize;
    return a;
}

struct EditorWindowFixture {
    explicit EditorWindowFixture(AppSettings initial = {}) : settings(defaults) {
        settings.setSettings(initial);
        saveService = std::make_unique<SaveService>([] { return SaveSettings(); });
        controller = std::make_unique<EditorWindowController>(settings, *saveService);
        controller->onDocumentChange = [this](const QUuid& id, const std::vector<Annotation>& annotations,
                                              const std::optional<QRectF>& crop) {
            // The report is stored before the hook runs, so onReport can already read it, and it
            // runs while the controller is still inside its callback.
            reports.push_back({id, annotations, crop});
            if (onReport)
                onReport();
        };
        controller->onConfirm = [this](const QString& title, const std::optional<QString>&) {
            confirmations.push_back(title);
        };
        controller->onPin = [this](const CapturedImage& image, const std::optional<QUuid>&) {
            pinned.push_back(image);
        };
    }
    ~EditorWindowFixture() {
        // The controller goes first: it holds a raw pointer to the executor, and its callbacks
        // write into vectors that default member destruction would remove before it.
        controller.reset();
        executor.reset();
    }

    // Workflow rules of one action per trigger as given; services record.
    void useExecutor(PostActionRules rules) {
        WorkflowServices services;
        services.copy = [this](const CapturedImage& image) {
            copied.push_back(image);
            return true;
        };
        executor = std::make_unique<ActionExecutor>([rules] { return rules; }, services);
        controller->executor = executor.get();
    }

    QUuid open(QSize size = QSize(400, 300), std::vector<Annotation> annotations = {},
               std::optional<QRectF> crop = std::nullopt, double scale = 1) {
        const QUuid id = QUuid::createUuid();
        controller->open(CapturedImage{filledImage(size), scale}, id, std::move(annotations), crop);
        waitForLayout();
        return id;
    }

    // ASSERT_TRUE needs a function returning void, so this wait cannot be folded into open(). A
    // timeout marks the test as failed but leaves only this function; open() still returns its id.
    void waitForLayout() {
        QApplication::processEvents();
        if (controller->editor()) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return controller->editor()->didSetInitialZoom(); }, 5000));
        }
    }

    // These accessors dereference without a check, so a document must be open when they are
    // called.
    EditorState& state() { return *controller->state(); }
    CanvasView& canvas() { return *controller->canvas(); }
    EditorViewController& editor() { return *controller->editor(); }

    // A point of the image in canvas widget coordinates.
    QPoint at(QPointF image) { return canvas().widgetRect(QRectF(image, QSizeF(0, 0))).topLeft().toPoint(); }

    MemoryKeyValueStore defaults;
    SettingsStore settings;
    std::unique_ptr<SaveService> saveService;
    std::unique_ptr<ActionExecutor> executor;
    std::unique_ptr<EditorWindowController> controller;
    std::vector<Report> reports;
    std::function<void()> onReport;
    std::vector<QString> confirmations;
    std::vector<CapturedImage> pinned;
    std::vector<CapturedImage> copied;
};

inline PostActionRules copyOn(WorkflowTrigger trigger) {
    PostActionRules rules;
    rules.storage.insert(WorkflowTriggers::toString(trigger), {QStringLiteral("copyImage")});
    return rules;
}

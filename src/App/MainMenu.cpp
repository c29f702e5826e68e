/*
 * Builds the application's actions once and lends the same objects to menu bars and windows.
 * make() creates two kinds: app-wide ones start enabled and call the functions in the target,
 * while window ones start disabled and without a handler until the window that shows them takes
 * over. Since populate() and addAppWideShortcuts() add the shared objects themselves, enabling or
 * retitling one shows everywhere it was added. Close is the exception: addCloseShortcut() gives a
 * window an action of its own.
 */
#include "App/MainMenu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

namespace {

// An empty key leaves the action without a shortcut. The object name identifies the action
// independently of its visible title; addCloseShortcut() recognises Close by it.
QAction* make(QObject* owner, const QString& title, const QKeySequence& key, const char* name) {
    auto* action = new QAction(title, owner);
    action->setObjectName(QString::fromLatin1(name));
    if (!key.isEmpty())
        action->setShortcut(key);
    return action;
}

QAction* windowItem(QObject* owner, const QString& title, const QKeySequence& key, const char* name) {
    QAction* action = make(owner, title, key, name);
    action->setEnabled(false);
    return action;
}

} // namespace

MainMenu* MainMenu::make(Target target, QObject* parent) {
    auto* m = new MainMenu(parent);
    const auto ctrl = [](QKeyCombination k) { return QKeySequence(k); };

    // The leading :: picks the helper above; a plain make here would find the static member being
    // defined.
    m->settings = ::make(m, QStringLiteral("Settings\u2026"), ctrl(Qt::CTRL | Qt::Key_Comma), "showSettingsFromMenu");
    m->hide = ::make(m, QStringLiteral("Hide Corvilant"), ctrl(Qt::CTRL | Qt::Key_H), "hide");
    m->quit = ::make(m, QStringLiteral("Quit Corvilant"), ctrl(Qt::CTRL | Qt::Key_Q), "terminate");

    m->save = windowItem(m, QStringLiteral("Save"), ctrl(Qt::CTRL | Qt::Key_S), "saveDocument");
    m->saveAs = windowItem(m, QStringLiteral("Save As\u2026"), ctrl(Qt::CTRL | Qt::SHIFT | Qt::Key_S), "saveDocumentAs");
    m->pin = windowItem(m, QStringLiteral("Pin to Screen"), ctrl(Qt::CTRL | Qt::Key_P), "pinImage");
    m->close = windowItem(m, QStringLiteral("Close"), ctrl(Qt::CTRL | Qt::Key_W), "performClose");

    m->undo = windowItem(m, QStringLiteral("Undo"), ctrl(Qt::CTRL | Qt::Key_Z), "undo");
    m->redo = windowItem(m, QStringLiteral("Redo"), ctrl(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), "redo");
    m->cut = windowItem(m, QStringLiteral("Cut"), ctrl(Qt::CTRL | Qt::Key_X), "cut");
    m->copy = windowItem(m, QStringLiteral("Copy"), ctrl(Qt::CTRL | Qt::Key_C), "copy");
    m->paste = windowItem(m, QStringLiteral("Paste"), ctrl(Qt::CTRL | Qt::Key_V), "paste");
    m->selectAll = windowItem(m, QStringLiteral("Select All"), ctrl(Qt::CTRL | Qt::Key_A), "selectAll");
    m->insertImage =
        windowItem(m, QStringLiteral("Insert Image\u2026"), ctrl(Qt::CTRL | Qt::SHIFT | Qt::Key_I), "insertImage");
    m->recognizeText = windowItem(m, QStringLiteral("Recognize Text in Image"),
                                  ctrl(Qt::CTRL | Qt::SHIFT | Qt::Key_O), "recognizeText");
    m->recognizeTextInArea =
        windowItem(m, QStringLiteral("Recognize Text in Area\u2026"), QKeySequence(), "recognizeTextInArea");

    m->zoomIn = windowItem(m, QStringLiteral("Zoom In"), QKeySequence(), "zoomIn");
    // One action with both keys: a hidden second item would lose its shortcut.
    m->zoomIn->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    m->zoomOut = windowItem(m, QStringLiteral("Zoom Out"), ctrl(Qt::CTRL | Qt::Key_Minus), "zoomOut");
    m->zoomToFit = windowItem(m, QStringLiteral("Zoom to Fit"), ctrl(Qt::CTRL | Qt::Key_0), "zoomToFit");
    m->actualSize = windowItem(m, QStringLiteral("Actual Size"), ctrl(Qt::CTRL | Qt::Key_1), "zoomToActualSize");
    // These two share a menu with the zoom items but are made enabled, because their handlers are
    // connected below rather than by a window.
    m->previousImage =
        ::make(m, QStringLiteral("Previous Image"), ctrl(Qt::CTRL | Qt::Key_BracketLeft), "previousImageFromMenu");
    m->nextImage = ::make(m, QStringLiteral("Next Image"), ctrl(Qt::CTRL | Qt::Key_BracketRight), "nextImageFromMenu");

    const auto bind = [m](QAction* action, std::function<void()> call) {
        // An empty function is skipped, since calling one would throw std::bad_function_call.
        if (call)
            QObject::connect(action, &QAction::triggered, m, [call = std::move(call)] { call(); });
    };
    bind(m->settings, std::move(target.showSettings));
    bind(m->previousImage, std::move(target.previousImage));
    bind(m->nextImage, std::move(target.nextImage));
    bind(m->hide, std::move(target.hide));
    bind(m->quit, std::move(target.quit));
    return m;
}

// The order repeats the one in populate(), so a change to the menus has to be made in both places.
QList<QAction*> MainMenu::actions() const {
    return {settings, hide,      quit,          save,          saveAs,        pin,
            close,    undo,      redo,          cut,           copy,          paste,
            selectAll, insertImage, recognizeText, recognizeTextInArea, zoomIn, zoomOut,
            zoomToFit, actualSize, previousImage, nextImage};
}

void MainMenu::populate(QMenuBar* bar) const {
    // The bar owns the menus created here, while the actions stay owned by this object, so a bar
    // can go away without taking them along.
    QMenu* app = bar->addMenu(QStringLiteral("Corvilant"));
    app->addAction(settings);
    app->addSeparator();
    app->addAction(hide);
    app->addAction(quit);

    QMenu* file = bar->addMenu(QStringLiteral("File"));
    file->addActions({save, saveAs, pin});
    file->addSeparator();
    file->addAction(close);

    QMenu* edit = bar->addMenu(QStringLiteral("Edit"));
    edit->addActions({undo, redo});
    edit->addSeparator();
    edit->addActions({cut, copy, paste, selectAll});
    edit->addSeparator();
    edit->addAction(insertImage);
    edit->addSeparator();
    edit->addActions({recognizeText, recognizeTextInArea});

    QMenu* view = bar->addMenu(QStringLiteral("View"));
    view->addActions({zoomIn, zoomOut, zoomToFit, actualSize});
    view->addSeparator();
    view->addActions({previousImage, nextImage});
}

void MainMenu::addAppWideShortcuts(QWidget* window) const {
    // A shortcut works through the widgets its action was added to, so a window needs these even
    // if it shows no menu.
    window->addActions({settings, previousImage, nextImage, hide, quit});
}

void MainMenu::addCloseShortcut(QWidget* window) const {
    // Looks for the action left by an earlier call; a second one with the same key would make
    // Ctrl+W ambiguous, and Qt would then trigger neither.
    for (const QAction* existing : window->actions()) {
        if (existing->objectName() == close->objectName())
            return;
    }
    // The menu's own item stays the editor's: its enabled state follows the editor.
    auto* action = new QAction(close->text(), window);
    // The name is what the check above looks for on the next call.
    action->setObjectName(close->objectName());
    action->setShortcuts(close->shortcuts());
    QObject::connect(action, &QAction::triggered, window, &QWidget::close);
    window->addAction(action);
}

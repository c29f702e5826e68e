#pragma once

#include <QObject>

#include <functional>

class QAction;
class QMenuBar;
class QWidget;

// The application's menu commands, built once at start-up. There is no global
// menu bar here: the editor window shows them in its own QMenuBar
// (populate()), and every top-level window of ours takes the app-wide items
// (Settings…, Previous Image, Next Image, Hide, Quit) as shortcuts
// (addAppWideShortcuts()).
//
// Items marked "window" belong to whichever window shows the menu (the
// editor): they start disabled and unconnected; that window connects their
// triggered() signals and keeps their enabled states current.
class MainMenu : public QObject {
    Q_OBJECT
public:
    // Where the four app-wide items go.
    struct Target {
        std::function<void()> showSettings;
        std::function<void()> previousImage;
        std::function<void()> nextImage;
        std::function<void()> hide;
        std::function<void()> quit;
    };

    static MainMenu* make(Target target, QObject* parent = nullptr);

    // Application menu.
    QAction* settings;
    QAction* hide;
    QAction* quit;
    // File (window).
    QAction* save;
    QAction* saveAs;
    QAction* pin;
    QAction* close;
    // Edit (window).
    QAction* undo;
    QAction* redo;
    QAction* cut;
    QAction* copy;
    QAction* paste;
    QAction* selectAll;
    QAction* insertImage;
    QAction* recognizeText;
    QAction* recognizeTextInArea;
    // View: zoom (window; Zoom In answers Ctrl++ and Ctrl+=), then the two
    // app-wide history items.
    QAction* zoomIn;
    QAction* zoomOut;
    QAction* zoomToFit;
    QAction* actualSize;
    QAction* previousImage;
    QAction* nextImage;

    // Appends "Corvilant", "File", "Edit" and "View" with their items.
    void populate(QMenuBar* bar) const;
    // Makes Settings…, Previous Image, Next Image, Hide and Quit work while
    // `window` is active.
    void addAppWideShortcuts(QWidget* window) const;
    // Makes Close (Ctrl+W) close `window` while it is active; once per window.
    void addCloseShortcut(QWidget* window) const;
    // Every item, in menu order (separators left out).
    QList<QAction*> actions() const;

private:
    explicit MainMenu(QObject* parent) : QObject(parent) {}
};

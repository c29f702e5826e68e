#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QTimer>
#include <QUuid>

#include <functional>

class FileManager;
class HistoryStore;
class HistoryView;
class KeyValueStore;
class QWidget;

// The History window: every capture as a tile, newest first. Created once
// and kept; closing only hides it. Its frame is kept in the user defaults.
class HistoryWindowController : public QObject {
    Q_OBJECT
public:
    // What the tiles ask the application to do, with the entry's id.
    struct Actions {
        std::function<void(const QUuid&)> open;
        std::function<void(const QUuid&)> copy;
        std::function<void(const QUuid&)> pin;
    };

    static inline const QString frameKey = QStringLiteral("CorvilantHistory");
    static constexpr QSize designedSize{820, 560};
    static constexpr QSize minimumSize{520, 360};

    // `defaults` keeps the window's frame (none: not kept); `fileManager`
    // reveals files (none: the folder is opened). `limit` is the history
    // limit shown in the header (none: the shared settings').
    HistoryWindowController(HistoryStore& history, Actions actions, KeyValueStore* defaults = nullptr,
                            FileManager* fileManager = nullptr, std::function<int()> limit = {},
                            QObject* parent = nullptr);
    ~HistoryWindowController() override;

    QWidget* window() const;
    HistoryView* view() const { return m_view; }

    // Writes the frame now (also done shortly after every move or resize).
    void saveFrame();

private:
    bool eventFilter(QObject* watched, QEvent* event) override;

    QPointer<QWidget> m_window;
    HistoryView* m_view = nullptr;
    KeyValueStore* m_defaults;
    QTimer m_saveFrame;
};

#pragma once

#include "History/HistoryCell.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>

class HistoryStore;
class QLabel;
class QScrollArea;
class QStackedWidget;

// The grid of tiles, built lazily: only the rows in view (and one beyond)
// have tiles; the rest exist as room in the scroll area.
class HistoryGrid : public QWidget {
    Q_OBJECT
public:
    HistoryGrid(HistoryStore& history, HistoryCell::Callbacks callbacks,
                QScrollArea& scrollArea);

    static constexpr int columnWidth = 180;
    static constexpr int maxColumnWidth = 260;
    static constexpr int columnGap = 16;
    static constexpr int rowGap = 18;
    static constexpr int sidePadding = 20;
    static constexpr int topPadding = 8;
    static constexpr int bottomPadding = 20;

    struct Columns {
        int count = 1;
        double width = columnWidth;
        double left = sidePadding; // the first column's x, centring the grid
    };
    static Columns columnsFor(int width);
    // The width the columns are laid out in.
    int layoutWidth() const;

    // Tiles that exist now, in list order.
    QList<HistoryCell*> cells() const;
    void reload();
    void relayout();

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    HistoryStore& m_history;
    HistoryCell::Callbacks m_callbacks;
    QScrollArea& m_scrollArea;
    QHash<QUuid, HistoryCell*> m_cells;
    int m_laidOutWidth = -1;
};

// The history window's content: the header with the count and the folder
// button, and the grid or, with no captures, the empty state.
class HistoryView : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const QUuid&)> open;
        std::function<void(const QUuid&)> copy;
        std::function<void(const QUuid&)> pin;
    };
    // `limit` gives the history limit shown in the header; `reveal` shows a
    // file in the file manager, `openFolder` opens a folder.
    HistoryView(HistoryStore& history, Actions actions, std::function<int()> limit,
                std::function<void(const QString& filePath)> reveal,
                std::function<void(const QString& folder)> openFolder, QWidget* parent = nullptr);

    HistoryGrid* grid() const { return m_grid; }
    QString countText() const;
    bool showsEmptyState() const;

protected:
    // The limit may have changed while the window was closed.
    void showEvent(QShowEvent*) override;

private:
    void refresh();

    HistoryStore& m_history;
    std::function<int()> m_limit;
    QLabel* m_count = nullptr;
    QStackedWidget* m_stack = nullptr;
    QScrollArea* m_scroll = nullptr;
    HistoryGrid* m_grid = nullptr;
    QWidget* m_empty = nullptr;
};

#pragma once

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QMenu;

// One recent capture in the tray menu's History submenu: a framed thumbnail,
// a title and a detail line. A row in a menu gets no highlight of its own, so
// it draws one while the pointer is over it (or the menu's keyboard cursor is
// on it), and a click closes the menu and then opens the capture.
class HistoryMenuItemView : public QWidget {
    Q_OBJECT
public:
    HistoryMenuItemView(const std::optional<QImage>& image, const QString& title, const QString& detail,
                        std::function<void()> onSelect, QWidget* parent = nullptr);

    static constexpr int rowWidth = 300;
    static constexpr int rowHeight = 52;
    static constexpr int thumbnailWidth = 64;
    static constexpr int thumbnailHeight = 40;

    // The capture's preview, when it arrives after the row was made.
    void setImage(const QImage& image);

    bool isHighlighted() const;
    QLabel* imageView() const { return m_imageView; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* detailLabel() const { return m_detail; }
    // The menu and item this row sits in (a QWidgetAction); set by the menu.
    void setMenuItem(QMenu* menu, QAction* item);

    QSize sizeHint() const override { return {rowWidth, rowHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateColors();
    void layoutLabels();

    std::function<void()> m_onSelect;
    QLabel* m_imageView;
    QLabel* m_title;
    QLabel* m_detail;
    QMenu* m_menu = nullptr;
    QAction* m_item = nullptr;
    bool m_hovered = false;
};

#pragma once

#include "Editor/ToolbarActions.h"
#include "Editor/Tools/ToolKind.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

class CropControls;
class DragHandle;
class EditorState;
class IconButton;
class PixelColorView;
class QLabel;
class QMenu;
class RecognizeButtons;
class StyleControls;
class ToolButton;
class ToolbarDivider;
class ToolbarPushButton;

// The zoom as a percentage; opens the zoom commands.
class ZoomMenuButton final : public QAbstractButton {
    Q_OBJECT

public:
    explicit ZoomMenuButton(EditorState& state, QWidget* parent = nullptr);

    QMenu* menu() const { return m_menu; }
    // 0.333 → "33%", 0.125 → "13%", 32 → "3200%".
    static QString label(double zoom);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void popUp();

    EditorState& m_state;
    QMenu* m_menu;
};

// The strip across the top of the editor window: the tool groups, the
// controls of the current tool, the colour under the pointer, the image
// size, the zoom menu, the recognition buttons and the output buttons. It
// owns no document logic: it reads and changes the editor model and hands
// every output command to the actions record.
class ToolbarView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int barHeight = 52;
    // Each row where the strip takes more than one.
    static constexpr int rowHeight = 44;
    // The window manager draws the window's own buttons in its frame, so
    // the strip needs no room kept free for them.
    static constexpr int leadingInset = 12;
    static constexpr int trailingInset = 12;
    static constexpr int spacing = 8;

    // From widest to narrowest; the first that fits the width is used. "Text
    // from Area", "Copy" and the crop buttons keep their labels in all of
    // them. Where not even the last fits (a small or scaled screen) the row
    // goes compact: Copy shows its icon alone, and the image size, the zoom
    // menu, the recognition buttons and History move into the menu of a
    // "More" button. Narrower than that (compactWidth()) the strip takes
    // more rows: what does not fit after the tools starts the next row, where
    // the readout and the output buttons again take the first arrangement
    // that fits.
    struct Layout {
        bool showSize;   // the image size next to the colour readout
        bool labelsBoth; // "All Text" shows its label
    };
    static const std::vector<Layout>& layouts();

    ToolbarView(EditorState& state, ToolbarActions actions, QWidget* parent = nullptr);
    ~ToolbarView() override;

    EditorState& state() const { return m_state; }
    const ToolbarActions& actions() const { return m_actions; }

    // The parts, for the editor's own use and for tests.
    ToolButton* toolButton(ToolKind tool) const;
    const std::vector<ToolButton*>& toolButtons() const { return m_toolButtons; }
    StyleControls* styleControls() const;
    CropControls* cropControls() const;
    PixelColorView* pixelColorView() const { return m_pixelColor; }
    QLabel* sizeLabel() const { return m_sizeLabel; }
    ZoomMenuButton* zoomMenu() const { return m_zoom; }
    RecognizeButtons* recognizeButtons() const { return m_recognize; }
    IconButton* historyButton() const { return m_history; }
    DragHandle* dragHandle() const { return m_drag; }
    IconButton* pinButton() const { return m_pin; }
    IconButton* saveButton() const { return m_save; }
    ToolbarPushButton* copyButton() const { return m_copy; }
    // Index into layouts() of the arrangement in use (the last when compact).
    int layoutIndex() const { return m_layoutIndex; }
    bool isCompact() const { return m_compact; }
    // The width below which one row no longer holds even the compact
    // arrangement.
    int compactWidth() const;
    int rows() const { return m_rows; }
    IconButton* moreButton() const { return m_more; }
    QMenu* moreMenu() const { return m_moreMenu; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Where each member goes at a width: its left edge and its row.
    struct Spot {
        QWidget* widget;
        int x;
        int row;
        QSize size;
    };
    struct Plan {
        std::vector<Spot> spots;
        int rows = 1;
        std::optional<Layout> layout; // none: compact
        int layoutIndex = 0;
        bool dividerShown = true;
    };
    Plan plan(int width) const;
    static int rowSpan(int rows);

    void refresh();
    void updateSizeLabelColour();
    void updateContextControls();
    void relayout();
    int widthFor(const Layout& layout) const;
    void arrange(const std::optional<Layout>& layout);
    void showMoreMenu();
    int leftWidth() const;
    int infoWidth(bool showSize) const;
    int outputWidth() const;
    // The readout, recognition, output and Copy at the right end, in a
    // layout or (none) compact.
    int tailWidth(const std::optional<Layout>& layout) const;
    int narrowestWidth() const;
    QWidget* contextWidget() const;

    EditorState& m_state;
    ToolbarActions m_actions;

    std::vector<QWidget*> m_groups;
    std::vector<ToolButton*> m_toolButtons;
    ToolbarDivider* m_divider = nullptr;
    QPointer<StyleControls> m_style;
    CropControls* m_crop = nullptr;
    PixelColorView* m_pixelColor = nullptr;
    QLabel* m_sizeLabel = nullptr;
    ZoomMenuButton* m_zoom = nullptr;
    RecognizeButtons* m_recognize = nullptr;
    IconButton* m_history = nullptr;
    DragHandle* m_drag = nullptr;
    IconButton* m_pin = nullptr;
    IconButton* m_save = nullptr;
    ToolbarPushButton* m_copy = nullptr;
    IconButton* m_more = nullptr;
    QMenu* m_moreMenu = nullptr;
    QAction* m_zoomItem = nullptr;
    int m_layoutIndex = 0;
    bool m_compact = false;
    int m_rows = 1;
    int m_minimumWidth = 0;
};

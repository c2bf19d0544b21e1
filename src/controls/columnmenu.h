#pragma once
// TColumnMenu: a popup menu in columns.
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QRect>

class QStyleOptionMenuItem;

namespace vindaro::controls {

// A popup menu that lays its items out in columns: a new column starts at
// each item marked with setColumnBreak(), as in the classic menus with a bar
// between the columns. Items are drawn by the style just as QMenu draws them.
// Mouse: hover highlights, release triggers, submenus open beside their item.
// Keyboard: Up/Down walk the items (across columns), Left/Right move to the
// nearest item of the neighbouring column (Right opens a submenu first),
// Home/End, Enter/Space trigger, Esc closes, and an accelerator letter
// triggers its item (or, when several items share it, selects the next one).
// QMenu's own geometry functions (actionGeometry, actionAt) do not know the
// columns; use itemRect() and itemAt().
class TColumnMenu : public QMenu {
    Q_OBJECT
public:
    explicit TColumnMenu(QWidget* parent = nullptr);
    ~TColumnMenu() override;

    // Starts a new column at `action` (an action of this menu).
    void setColumnBreak(QAction* action);
    bool isColumnBreak(QAction* action) const;

    // The item now highlighted, or null.
    QAction* currentItem() const { return current_; }
    void setCurrentItem(QAction* action);

    // Layout, in the menu's coordinates: the item's rectangle (empty for an
    // item that is not shown), its column (0 for the first, -1 when not shown)
    // and the item at a point.
    QRect itemRect(QAction* action) const;
    int columnOf(QAction* action) const;
    QAction* itemAt(const QPoint& pos) const;
    int columnCount() const;

    // The submenu now open beside its item, or null.
    QMenu* openSubmenu() const { return submenu_.data(); }

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void actionEvent(QActionEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Item {
        QAction* action = nullptr;
        QRect rect;
        int column = 0;
    };

    void layoutItems() const;
    void invalidateLayout();
    void fillItemOption(QStyleOptionMenuItem* option, const Item& item) const;
    bool isSelectable(QAction* action) const;
    const Item* findItem(QAction* action) const;
    int indexOf(QAction* action) const;

    void hoverAt(const QPoint& pos);
    void activate(QAction* action, bool fromKeyboard);
    void openSubmenuOf(QAction* action, bool selectFirst);
    void closeSubmenu();
    void stepVertically(int direction);
    bool stepToColumn(int direction);
    bool handleAccelerator(const QString& text);
    bool forwardFromSubmenu(QEvent* event);

    QList<QAction*> breaks_;
    QAction* current_ = nullptr;
    QPointer<QMenu> submenu_;
    QAction* submenuAction_ = nullptr;
    QPoint openedAt_;
    bool pressedInside_ = false;
    bool movedSinceOpen_ = false;

    mutable bool dirty_ = true;
    mutable QList<Item> items_;
    mutable QSize contentSize_;
    mutable int columns_ = 0;
    mutable int maxIconWidth_ = 0;
    mutable int tabWidth_ = 0;
    mutable bool hasCheckable_ = false;
    mutable QList<int> columnX_;
};

}  // namespace vindaro::controls

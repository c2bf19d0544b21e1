/*
 * Implements a popup menu that lays its items out in columns, breaking at marked actions, and does
 * its own painting, hovering, key and mouse handling on top of QMenu. layoutItems builds the
 * cached item list with each item's rectangle and column; every query (itemAt, findItem, sizeHint,
 * painting, key steps) calls it first, so the work is redone only after dirty_ is set by an
 * action, font, style or language change. The highlighted action is current_, changed only through
 * setCurrentItem. An open submenu is held in submenu_ and submenuAction_, and this menu filters
 * its events so that moves, presses and Left over it come back here.
 */
#include "controls/columnmenu.h"

#include <QActionGroup>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionMenuItem>
#include <QTimer>
#include <qdrawutil.h>

namespace vindaro::controls {

namespace {

// With a gap of 8 the separating bar is drawn 2 pixels wide centred in it, see paintEvent.
constexpr int kColumnGap = 8;   // room between two columns, with the bar in its middle

// The accelerator letter of a caption: the character after a single "&",
// upper-cased; a null character when there is none.
QChar mnemonicOf(const QString& text)
{
    // The bound stops one short of the end, so a trailing "&" has no letter and yields none.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('&'))
            continue;
        // A doubled "&&" is a literal ampersand: both are skipped, so "&&Save &As" gives 'A', not
        // 'S'.
        if (text.at(i + 1) == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text.at(i + 1).toUpper();
    }
    return {};
}

QString shortcutText(const QAction* action)
{
    return action->shortcut().toString(QKeySequence::NativeText);
}

}  // namespace

TColumnMenu::TColumnMenu(QWidget* parent) : QMenu(parent)
{
    setMouseTracking(true);
}

TColumnMenu::~TColumnMenu() = default;

void TColumnMenu::setColumnBreak(QAction* action)
{
    // A null action or one already marked only forces a new layout; the list never holds
    // duplicates.
    if (action && !breaks_.contains(action))
        breaks_.append(action);
    invalidateLayout();
}

bool TColumnMenu::isColumnBreak(QAction* action) const
{
    return breaks_.contains(action);
}

void TColumnMenu::invalidateLayout()
{
    dirty_ = true;
    // A hidden menu is only marked stale and lays out on its next query; a shown one takes its new
    // size and repaints at once.
    if (isVisible()) {
        resize(sizeHint());
        update();
    }
}

bool TColumnMenu::isSelectable(QAction* action) const
{
    // findItem also rules out actions that are hidden or dropped as collapsed separators, since
    // only shown items are in items_.
    if (!action || action->isSeparator() || !action->isVisible() || !findItem(action))
        return false;
    // A disabled item can still be highlighted when the style allows it.
    return action->isEnabled()
           || style()->styleHint(QStyle::SH_Menu_AllowActiveAndDisabled, nullptr, this);
}

const TColumnMenu::Item* TColumnMenu::findItem(QAction* action) const
{
    // The returned pointer points into items_, which the next layout clears, so callers use it at
    // once and do not keep it.
    layoutItems();
    for (const Item& item : items_)
        if (item.action == action)
            return &item;
    return nullptr;
}

int TColumnMenu::indexOf(QAction* action) const
{
    layoutItems();
    for (qsizetype i = 0; i < items_.size(); ++i)
        if (items_.at(i).action == action)
            return int(i);
    return -1;
}

QRect TColumnMenu::itemRect(QAction* action) const
{
    const Item* item = findItem(action);
    return item ? item->rect : QRect();
}

int TColumnMenu::columnOf(QAction* action) const
{
    const Item* item = findItem(action);
    return item ? item->column : -1;
}

int TColumnMenu::columnCount() const
{
    layoutItems();
    return columns_;
}

QAction* TColumnMenu::itemAt(const QPoint& pos) const
{
    layoutItems();
    for (const Item& item : items_)
        if (item.rect.contains(pos))
            return item.action;
    return nullptr;
}

void TColumnMenu::fillItemOption(QStyleOptionMenuItem* option, const Item& item) const
{
    QAction* action = item.action;
    option->initFrom(this);
    option->palette = palette();
    option->state = QStyle::State_None;
    if (window()->isActiveWindow())
        option->state |= QStyle::State_Active;
    if (isEnabled() && action->isEnabled() && (!action->menu() || action->menu()->isEnabled()))
        option->state |= QStyle::State_Enabled;
    else
        option->palette.setCurrentColorGroup(QPalette::Disabled);
    // The action's own font, filled in from the menu's; its metrics size the item's text in
    // layoutItems.
    option->font = action->font().resolve(font());
    option->fontMetrics = QFontMetrics(option->font);
    if (action == current_ && !action->isSeparator())
        option->state |= QStyle::State_Selected | (pressedInside_ ? QStyle::State_Sunken : QStyle::State_None);
    option->menuHasCheckableItems = hasCheckable_;
    if (!action->isCheckable())
        option->checkType = QStyleOptionMenuItem::NotCheckable;
    else
        option->checkType = (action->actionGroup() && action->actionGroup()->isExclusive())
                                ? QStyleOptionMenuItem::Exclusive
                                : QStyleOptionMenuItem::NonExclusive;
    option->checked = action->isChecked();
    if (action->menu())
        option->menuItemType = QStyleOptionMenuItem::SubMenu;
    else if (action->isSeparator())
        option->menuItemType = QStyleOptionMenuItem::Separator;
    else if (defaultAction() == action)
        option->menuItemType = QStyleOptionMenuItem::DefaultItem;
    else
        option->menuItemType = QStyleOptionMenuItem::Normal;
    if (action->isIconVisibleInMenu())
        option->icon = action->icon();
    QString text = action->text();
    // The shortcut goes after a tab, as QMenu draws it, unless the caption already carries a tab
    // part of its own.
    if (!action->shortcut().isEmpty() && !text.contains(QLatin1Char('\t')))
        text += QLatin1Char('\t') + shortcutText(action);
    option->text = text;
    option->reservedShortcutWidth = tabWidth_;
    option->maxIconWidth = maxIconWidth_;
    option->menuRect = rect();
    option->rect = item.rect;
}

// Lays the items out like QMenu does (same style metrics and item sizes), but
// in columns that break at the marked items rather than at the screen's end.
void TColumnMenu::layoutItems() const
{
    if (!dirty_)
        return;
    dirty_ = false;
    // Polished first so that the style and font used for the metrics below are the final ones.
    const_cast<TColumnMenu*>(this)->ensurePolished();

    QStyle* st = style();
    QStyleOption base;
    base.initFrom(this);
    const int hmargin = st->pixelMetric(QStyle::PM_MenuHMargin, &base, this);
    const int vmargin = st->pixelMetric(QStyle::PM_MenuVMargin, &base, this);
    const int icone = st->pixelMetric(QStyle::PM_SmallIconSize, &base, this);
    const int fw = st->pixelMetric(QStyle::PM_MenuPanelWidth, &base, this);

    // The items shown, with the separators the collapsing rule leaves.
    items_.clear();
    const QList<QAction*> all = actions();
    // Starting as true drops leading separators when separators collapse, as well as any separator
    // right after another.
    bool previousWasSeparator = true;
    for (QAction* action : all) {
        if (!action->isVisible())
            continue;
        if (action->isSeparator() && separatorsCollapsible() && previousWasSeparator)
            continue;
        previousWasSeparator = action->isSeparator();
        Item item;
        item.action = action;
        items_.append(item);
    }
    if (separatorsCollapsible())
        while (!items_.isEmpty() && items_.last().action->isSeparator())
            items_.removeLast();

    hasCheckable_ = false;
    maxIconWidth_ = 0;
    tabWidth_ = 0;
    const QFontMetrics menuMetrics = fontMetrics();
    for (const Item& item : std::as_const(items_)) {
        QAction* action = item.action;
        if (action->isSeparator())
            continue;
        hasCheckable_ |= action->isCheckable();
        // Any item with an icon reserves the small icon size plus 4 in every item, so the captions
        // line up.
        if (!action->icon().isNull())
            maxIconWidth_ = qMax(maxIconWidth_, icone + 4);
        const int tab = action->text().indexOf(QLatin1Char('\t'));
        // Two sources are measured for the shortcut column: the text after a tab in the caption,
        // or the action's shortcut; the widest one over all items wins.
        if (tab >= 0)
            tabWidth_ = qMax(tabWidth_, menuMetrics.horizontalAdvance(action->text().mid(tab + 1)));
        else if (!action->shortcut().isEmpty())
            tabWidth_ = qMax(tabWidth_, menuMetrics.horizontalAdvance(shortcutText(action)));
    }

    // Item sizes and columns.
    QList<QSize> sizes;
    QList<int> columnWidth{0};
    QList<int> columnHeight{0};
    int column = 0;
    for (Item& item : items_) {
        // A break only starts a new column when the current one already holds something, so a mark
        // on the first shown item, or on items in a row, makes no empty column; a mark on a hidden
        // action has no effect.
        if (breaks_.contains(item.action) && columnHeight.at(column) > 0) {
            ++column;
            columnWidth.append(0);
            columnHeight.append(0);
        }
        QStyleOptionMenuItem option;
        fillItemOption(&option, item);
        QSize size;
        if (item.action->isSeparator()) {
            // A separator starts at 2 by 2 before the style adds its own padding.
            size = QSize(2, 2);
        } else {
            QString text = item.action->text();
            const int tab = text.indexOf(QLatin1Char('\t'));
            if (tab >= 0)
                text.truncate(tab);
            const QFontMetrics& fm = option.fontMetrics;
            size.setWidth(fm.boundingRect(QRect(), Qt::TextSingleLine | Qt::TextShowMnemonic, text).width());
            size.setHeight(qMax(fm.height(), menuMetrics.height()));
            if (!item.action->icon().isNull())
                size.setHeight(qMax(size.height(), icone));
        }
        // The style turns the bare content size into the full item size, like QMenu's items.
        size = st->sizeFromContents(QStyle::CT_MenuItem, &option, size, this);
        item.column = column;
        // For now y counts from the top of the item's column; the pass below moves it into menu
        // coordinates.
        item.rect = QRect(QPoint(0, columnHeight.at(column)), size);
        columnWidth[column] = qMax(columnWidth.at(column), size.width() + tabWidth_);
        columnHeight[column] += size.height();
    }
    // columnWidth always has one entry, so an empty menu would count one column without this
    // check.
    columns_ = items_.isEmpty() ? 0 : int(columnWidth.size());

    // Positions: the columns side by side, each item as wide as its column.
    columnX_.clear();
    // Example: with panel width 1, margin 2 and column widths 100 and 80, the columns start at x 3
    // and 111, x ends at 191 and the content is 194 wide.
    int x = fw + hmargin;
    for (int c = 0; c < columnWidth.size(); ++c) {
        columnX_.append(x);
        x += columnWidth.at(c) + (c + 1 < columnWidth.size() ? kColumnGap : 0);
    }
    const int top = fw + vmargin;
    for (Item& item : items_) {
        item.rect.moveTo(columnX_.at(item.column), top + item.rect.y());
        // Every item takes its column's full width, so highlights line up and the shortcut column
        // sits at the same place.
        item.rect.setWidth(columnWidth.at(item.column));
    }
    int height = 0;
    for (int h : std::as_const(columnHeight))
        height = qMax(height, h);
    contentSize_ = QSize(x + hmargin + fw, top + height + vmargin + fw);
}

QSize TColumnMenu::sizeHint() const
{
    layoutItems();
    QStyleOption option;
    option.initFrom(this);
    option.rect = QRect(QPoint(), contentSize_);
    // The style may add its own frame or padding around the laid-out content.
    return style()->sizeFromContents(QStyle::CT_Menu, &option, contentSize_, this);
}

bool TColumnMenu::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // Letters and the navigation keys belong to the open menu, not to
        // the shortcuts of the window behind it.
        auto* key = static_cast<QKeyEvent*>(event);
        // Only plain or shifted keys are claimed, so shortcuts with Ctrl or Alt still reach the
        // window.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (mods == Qt::NoModifier || mods == Qt::ShiftModifier) {
            const int k = key->key();
            const bool navigation = k == Qt::Key_Up || k == Qt::Key_Down || k == Qt::Key_Left
                                    || k == Qt::Key_Right || k == Qt::Key_Return
                                    || k == Qt::Key_Enter || k == Qt::Key_Escape
                                    || k == Qt::Key_Home || k == Qt::Key_End
                                    || k == Qt::Key_Space || k == Qt::Key_Tab
                                    || k == Qt::Key_Backtab;
            if (navigation || (key->text().size() == 1 && key->text().at(0).isPrint())) {
                // Accepting the override makes the key arrive here as a key press instead of
                // firing a shortcut.
                event->accept();
                return true;
            }
        }
        break;
    }
    case QEvent::KeyPress: {
        // QMenu passes Tab on itself; keep every key in keyPressEvent.
        keyPressEvent(static_cast<QKeyEvent*>(event));
        return true;
    }
    case QEvent::FontChange:
    case QEvent::StyleChange:
        // The new font or style changes every item's size; the layout is redone on the next query.
        dirty_ = true;
        break;
    default:
        break;
    }
    return QMenu::event(event);
}

void TColumnMenu::actionEvent(QActionEvent* event)
{
    QAction* action = event->action();
    if (event->type() == QEvent::ActionAdded && action->menu()) {
        // An item chosen in a submenu closes the whole menu.
        connect(action->menu(), &QMenu::triggered, this, &QWidget::hide, Qt::UniqueConnection);
    }
    if (event->type() == QEvent::ActionRemoved) {
        // Forgetting the removed action keeps breaks_, current_ and the submenu fields from
        // pointing at an item the menu no longer has.
        breaks_.removeAll(action);
        if (current_ == action)
            current_ = nullptr;
        if (submenuAction_ == action)
            closeSubmenu();
    }
    dirty_ = true;
    QMenu::actionEvent(event);
    // QMenu has updated actions() by now, so the new size hint takes the change into account.
    if (isVisible()) {
        resize(sizeHint());
        update();
    }
}

void TColumnMenu::paintEvent(QPaintEvent* event)
{
    layoutItems();
    QPainter p(this);
    QStyle* st = style();
    // Starts as the whole menu; each drawn item, bar and border is cut out, and whatever is left
    // is painted as empty area at the end.
    QRegion emptyArea(rect());

    QStyleOptionMenuItem menuOption;
    menuOption.initFrom(this);
    menuOption.state = QStyle::State_None;
    menuOption.checkType = QStyleOptionMenuItem::NotCheckable;
    menuOption.maxIconWidth = 0;
    menuOption.reservedShortcutWidth = 0;
    st->drawPrimitive(QStyle::PE_PanelMenu, &menuOption, &p, this);

    for (const Item& item : std::as_const(items_)) {
        // Items outside the exposed part are not drawn again.
        if (!event->rect().intersects(item.rect))
            continue;
        emptyArea -= QRegion(item.rect);
        // Clipped to the item so the style cannot draw over its neighbours.
        p.setClipRect(item.rect);
        QStyleOptionMenuItem option;
        fillItemOption(&option, item);
        st->drawControl(QStyle::CE_MenuItem, &option, &p, this);
    }

    // The bar between two columns.
    const int fw = st->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, this);
    const int vmargin = st->pixelMetric(QStyle::PM_MenuVMargin, nullptr, this);
    for (int c = 1; c < columnX_.size(); ++c) {
        // The gap lies between the end of one column and the start of the next; in the example
        // above it runs from 103 to 110 and the bar covers x 106 and 107.
        const int x = columnX_.at(c) - kColumnGap / 2 - 1;
        const QRect bar(x, fw + vmargin, 2, height() - 2 * (fw + vmargin));
        emptyArea -= QRegion(bar);
        p.setClipRect(bar);
        qDrawShadeLine(&p, bar.center().x(), bar.top(), bar.center().x(), bar.bottom(), palette(),
                       true, 1, 0);
    }

    if (fw) {
        // Four strips along the edges, each fw wide, where the style draws the menu frame.
        QRegion border;
        border += QRect(0, 0, fw, height());
        border += QRect(width() - fw, 0, fw, height());
        border += QRect(0, 0, width(), fw);
        border += QRect(0, height() - fw, width(), fw);
        p.setClipRegion(border);
        emptyArea -= border;
        QStyleOptionFrame frame;
        frame.rect = rect();
        frame.palette = palette();
        frame.state = QStyle::State_None;
        frame.lineWidth = fw;
        frame.midLineWidth = 0;
        st->drawPrimitive(QStyle::PE_FrameMenu, &frame, &p, this);
    }

    p.setClipRegion(emptyArea);
    menuOption.menuItemType = QStyleOptionMenuItem::EmptyArea;
    menuOption.rect = rect();
    menuOption.menuRect = rect();
    st->drawControl(QStyle::CE_MenuEmptyArea, &menuOption, &p, this);
}

void TColumnMenu::setCurrentItem(QAction* action)
{
    if (action && !isSelectable(action))
        action = nullptr;
    // Setting the same item again does nothing, so hovered is not emitted again while the pointer
    // moves within one item.
    if (action == current_)
        return;
    // Both the old and the new item are repainted so that the highlight moves between them.
    if (const Item* old = findItem(current_))
        update(old->rect);
    current_ = action;
    if (const Item* now = findItem(current_))
        update(now->rect);
    if (current_) {
        // The action's own hovered signal fires as well as the menu's, as QMenu does.
        current_->hover();
        Q_EMIT hovered(current_);
    }
}

void TColumnMenu::hoverAt(const QPoint& pos)
{
    QAction* action = itemAt(pos);
    if (action && !isSelectable(action))
        action = nullptr;
    if (!action) {
        // Keep the item of an open submenu highlighted while the pointer
        // travels; otherwise nothing is highlighted off the items.
        if (!submenu_)
            setCurrentItem(nullptr);
        return;
    }
    setCurrentItem(action);
    // Staying on the item whose submenu is open keeps it open and starts no timer.
    if (submenu_ && action == submenuAction_)
        return;
    // Open the item's submenu, or close the open one, after the style's delay
    // so that a pointer passing over an item on its way changes nothing.
    if (action->menu() || submenu_) {
        const int delay = style()->styleHint(QStyle::SH_Menu_SubMenuPopupDelay, nullptr, this);
        // A negative style delay counts as 0. The timer's context is the menu, so it cannot fire
        // after the menu is gone.
        QTimer::singleShot(qMax(delay, 0), this, [this, action] {
            // Nothing happens when the menu closed or the pointer moved on to another item during
            // the wait.
            if (!isVisible() || current_ != action)
                return;
            if (submenu_ && submenuAction_ != action)
                closeSubmenu();
            if (action->menu() && action->isEnabled())
                openSubmenuOf(action, false);
        });
    }
}

void TColumnMenu::openSubmenuOf(QAction* action, bool selectFirst)
{
    QMenu* menu = action ? action->menu() : nullptr;
    if (!menu || !action->isEnabled())
        return;
    // When this submenu is already open only the selection of its first item below can still take
    // place.
    if (menu != submenu_) {
        closeSubmenu();
        const QRect item = itemRect(action);
        const int overlap = style()->pixelMetric(QStyle::PM_SubMenuOverlap, nullptr, this);
        QPoint pos = mapToGlobal(QPoint(item.right() + 1 + overlap, item.top()));
        const QSize size = menu->sizeHint();
        const QScreen* scr = screen();
        // A submenu that would pass the right edge of the screen's available area opens on the
        // left of the item instead, overlapping it by the same amount.
        if (scr && pos.x() + size.width() > scr->availableGeometry().right() + 1)
            pos.setX(mapToGlobal(item.topLeft()).x() - size.width() - overlap);
        // Line the submenu's first item up with this item.
        const int menuTop = style()->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, menu)
                            + style()->pixelMetric(QStyle::PM_MenuVMargin, nullptr, menu);
        // Example: an item whose top is at global y 300 and a submenu whose panel width plus
        // margin is 3 puts the submenu at y 297, so its first item starts at 300.
        pos.ry() -= menuTop;
        submenu_ = menu;
        submenuAction_ = action;
        // The filter sends the submenu's moves, presses and Left key through forwardFromSubmenu.
        menu->installEventFilter(this);
        setCurrentItem(action);
        menu->popup(pos);
    }
    // Opened from the keyboard, the first visible, enabled item that is not a separator is made
    // active, so arrows work in the submenu at once.
    if (selectFirst) {
        for (QAction* a : menu->actions()) {
            if (a->isVisible() && !a->isSeparator() && a->isEnabled()) {
                menu->setActiveAction(a);
                break;
            }
        }
    }
}

void TColumnMenu::closeSubmenu()
{
    // A guarded pointer, so a submenu deleted elsewhere is not touched.
    QPointer<QMenu> menu = submenu_;
    submenu_ = nullptr;
    submenuAction_ = nullptr;
    if (menu) {
        // The filter goes before the hide, so forwardFromSubmenu does not handle the hide a second
        // time.
        menu->removeEventFilter(this);
        if (menu->isVisible())
            menu->hide();
    }
}

void TColumnMenu::activate(QAction* action, bool fromKeyboard)
{
    if (!action || action->isSeparator() || !action->isEnabled())
        return;
    if (action->menu()) {
        // An item with a submenu only opens it; opened from the keyboard, the submenu's first item
        // is made active.
        openSubmenuOf(action, fromKeyboard);
        return;
    }
    // Close first, then run the command, as menus do.
    hide();
    action->activate(QAction::Trigger);
}

void TColumnMenu::stepVertically(int direction)
{
    layoutItems();
    const int count = int(items_.size());
    if (count == 0)
        return;
    int index = indexOf(current_);
    // With nothing highlighted, the first step lands on the first item going down and on the last
    // going up.
    if (index < 0)
        index = direction > 0 ? -1 : count;
    // At most one full round: when no item is selectable the highlight stays as it is.
    for (int n = 0; n < count; ++n) {
        // Wraps both ways: with 5 items, a step down from index 4 gives (4 + 1 + 5) % 5 = 0.
        index = (index + direction + count) % count;
        QAction* action = items_.at(index).action;
        if (isSelectable(action)) {
            setCurrentItem(action);
            return;
        }
    }
}

// Moves to the item of the neighbouring column that lies nearest to the
// present item's height (wrapping from the last column to the first).
bool TColumnMenu::stepToColumn(int direction)
{
    layoutItems();
    if (columns_ < 2)
        return false;
    const Item* from = findItem(current_);
    // Columns wrap: with 3 columns, Right from column 2 gives (2 + 1 + 3) % 3 = 0. With nothing
    // highlighted, Right goes to the first column and Left to the last.
    const int column = from ? (from->column + direction + columns_) % columns_
                            : (direction > 0 ? 0 : columns_ - 1);
    // With no current item the height is 0, so the topmost selectable item of the column is taken.
    const int y = from ? from->rect.center().y() : 0;
    QAction* best = nullptr;
    int bestDistance = 0;
    for (const Item& item : std::as_const(items_)) {
        if (item.column != column || !isSelectable(item.action))
            continue;
        const int distance = qAbs(item.rect.center().y() - y);
        // Strictly nearer only, so of two items at the same distance the upper one wins.
        if (!best || distance < bestDistance) {
            best = item.action;
            bestDistance = distance;
        }
    }
    if (!best)
        return false;
    setCurrentItem(best);
    return true;
}

// An accelerator letter triggers the one enabled item that carries it; when
// several carry it, each press selects the next of them.
bool TColumnMenu::handleAccelerator(const QString& text)
{
    if (text.size() != 1)
        return false;
    const QChar letter = text.at(0).toUpper();
    QList<QAction*> matches;
    for (const Item& item : std::as_const(items_))
        if (!item.action->isSeparator() && item.action->isEnabled()
            && mnemonicOf(item.action->text()) == letter)
            matches.append(item.action);
    if (matches.isEmpty())
        return false;
    // A letter carried by a single item chooses it at once, opening its submenu when it has one.
    if (matches.size() == 1) {
        setCurrentItem(matches.first());
        activate(matches.first(), true);
        return true;
    }
    const qsizetype at = matches.indexOf(current_);
    // Example: when Open and Options both carry "O" and Open is highlighted, "O" moves to Options,
    // and pressing it again wraps back to Open.
    setCurrentItem(matches.at(at < 0 ? 0 : (at + 1) % matches.size()));
    return true;
}

void TColumnMenu::keyPressEvent(QKeyEvent* event)
{
    layoutItems();
    event->accept();
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Backtab:
        stepVertically(-1);
        return;
    case Qt::Key_Down:
    case Qt::Key_Tab:
        stepVertically(1);
        return;
    case Qt::Key_Home:
        // Clearing first makes the step below start from outside the list, landing on the first
        // selectable item (Home) or the last (End).
        setCurrentItem(nullptr);
        stepVertically(1);
        return;
    case Qt::Key_End:
        setCurrentItem(nullptr);
        stepVertically(-1);
        return;
    case Qt::Key_Right:
        // Right opens an enabled submenu of the current item; otherwise it moves to the next
        // column.
        if (current_ && current_->menu() && current_->isEnabled())
            openSubmenuOf(current_, true);
        else
            stepToColumn(1);
        return;
    case Qt::Key_Left:
        stepToColumn(-1);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (current_)
            activate(current_, true);
        return;
    case Qt::Key_Space:
        if (current_ && style()->styleHint(QStyle::SH_Menu_SpaceActivatesItem, nullptr, this)) {
            activate(current_, true);
            return;
        }
        // When the style does not let Space choose, it falls through to the letter search below.
        break;
    case Qt::Key_Escape:
        hide();
        return;
    default:
        break;
    }
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    // Alt is allowed here too, so Alt with a letter also works as the accelerator.
    if (mods == Qt::NoModifier || mods == Qt::ShiftModifier || mods == Qt::AltModifier)
        handleAccelerator(event->text());
}

void TColumnMenu::mousePressEvent(QMouseEvent* event)
{
    // A press outside the menu still arrives here while the popup is open.
    if (!rect().contains(event->position().toPoint())) {
        hide();   // a press anywhere else closes the menu
        return;
    }
    // Marks the press so that the release chooses the item and the highlight is drawn sunken
    // meanwhile.
    pressedInside_ = true;
    hoverAt(event->position().toPoint());
    if (current_ && current_->menu())
        openSubmenuOf(current_, false);
    else if (current_)
        update(itemRect(current_));
}

void TColumnMenu::mouseMoveEvent(QMouseEvent* event)
{
    // Set once the pointer has gone at least the drag distance from where it stood when the menu
    // opened; only then does a release count as a choice on its own.
    if (!movedSinceOpen_
        && (event->globalPosition().toPoint() - openedAt_).manhattanLength()
               >= QApplication::startDragDistance())
        movedSinceOpen_ = true;
    if (rect().contains(event->position().toPoint()))
        hoverAt(event->position().toPoint());
    else if (!submenu_)
        setCurrentItem(nullptr);
}

// A release chooses the item under the pointer, unless it only ends the click
// that opened the menu (no press inside and no move since).
void TColumnMenu::mouseReleaseEvent(QMouseEvent* event)
{
    const bool chooses = pressedInside_ || movedSinceOpen_;
    pressedInside_ = false;
    if (!chooses)
        return;
    // Middle and other buttons choose nothing.
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton)
        return;
    QAction* action = itemAt(event->position().toPoint());
    if (!action || !isSelectable(action)) {
        // A release over no item still repaints, since the sunken look of the pressed item must
        // go.
        update();
        return;
    }
    setCurrentItem(action);
    activate(action, false);
}

void TColumnMenu::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // With a submenu open its item stays highlighted when the pointer leaves for the submenu.
    if (!submenu_)
        setCurrentItem(nullptr);
}

void TColumnMenu::showEvent(QShowEvent* event)
{
    QMenu::showEvent(event);
    // The place the menu opened at is kept, for the moved-since-open test in mouseMoveEvent.
    openedAt_ = QCursor::pos();
    movedSinceOpen_ = false;
    pressedInside_ = false;
    current_ = nullptr;
}

void TColumnMenu::hideEvent(QHideEvent* event)
{
    // The submenu closes with this menu, and the next opening starts with no item highlighted.
    closeSubmenu();
    current_ = nullptr;
    pressedInside_ = false;
    QMenu::hideEvent(event);
}

void TColumnMenu::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange
        || event->type() == QEvent::LanguageChange)
        dirty_ = true;
    QMenu::changeEvent(event);
}

// The open submenu is the active popup and gets every mouse and key event;
// the ones meant for this menu come back here.
bool TColumnMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == submenu_ && forwardFromSubmenu(event))
        return true;
    return QMenu::eventFilter(watched, event);
}

bool TColumnMenu::forwardFromSubmenu(QEvent* event)
{
    QMenu* menu = submenu_;
    switch (event->type()) {
    // The submenu closed on its own (an item chosen, Escape): its fields are cleared, and the
    // event is left for the submenu to handle.
    case QEvent::Hide:
        menu->removeEventFilter(this);
        submenu_ = nullptr;
        submenuAction_ = nullptr;
        return false;
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint global = mouse->globalPosition().toPoint();
        if (menu->rect().contains(menu->mapFromGlobal(global))) {
            // While the pointer is over the submenu the item that opened it stays highlighted.
            if (current_ != submenuAction_)
                setCurrentItem(submenuAction_);
            return false;
        }
        const QPoint local = mapFromGlobal(global);
        if (rect().contains(local)) {
            // A move over this menu counts as a move since opening, so a later release here
            // chooses an item.
            movedSinceOpen_ = true;
            hoverAt(local);
        }
        return false;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint global = mouse->globalPosition().toPoint();
        // Presses over the submenu stay with it.
        if (menu->rect().contains(menu->mapFromGlobal(global)))
            return false;
        const QPoint local = mapFromGlobal(global);
        if (!rect().contains(local)) {
            // A press outside both menus closes this one, whose hide closes the submenu as well,
            // and the press is taken.
            hide();
            return true;
        }
        QAction* action = itemAt(local);
        // A press on the item that opened the submenu keeps it open; a press on any other item
        // closes it before being handled like a press here.
        if (action != submenuAction_)
            closeSubmenu();
        pressedInside_ = true;
        hoverAt(local);
        if (current_ && current_->menu())
            openSubmenuOf(current_, false);
        return true;
    }
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Left closes the submenu and goes back to its item; every other key stays with the
        // submenu.
        if (key->key() == Qt::Key_Left) {
            QAction* action = submenuAction_;
            closeSubmenu();
            setCurrentItem(action);
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

}  // namespace vindaro::controls

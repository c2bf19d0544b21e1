// The popup menu in columns, on a real X server: its layout, walking it with
// the keys, accelerator letters, the mouse, and its submenus; and the menu
// look that always underlines the accelerator letters.
#include "controls/columnmenu.h"
#include "controls/menustyle.h"
#include "popupkeys.h"

#include <QApplication>
#include <QCursor>
#include <QProxyStyle>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using vindaro::controls::TColumnMenu;

namespace {

// A menu of the same shape as the player's: a submenu, separators and a
// disabled item in the first column; a second column that starts at "View",
// two items that share the letter N, and a disabled item without caption.
class ColumnMenu : public ::testing::Test {
protected:
    void SetUp() override
    {
        vindaro::controls::installMenuUnderlineStyle(*qApp);
        host = std::make_unique<QWidget>();
        host->resize(400, 300);
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));

        m = new TColumnMenu(host.get());
        m->setSeparatorsCollapsible(false);
        play = m->addAction(QStringLiteral("&Play"));
        play->setShortcut(QKeySequence(QStringLiteral("Ctrl+P")));
        stop = m->addAction(QStringLiteral("&Stop"));
        disc = new QMenu(QStringLiteral("&Disc"), m);
        discOpen = disc->addAction(QStringLiteral("&Open"));
        discNext = disc->addAction(QStringLiteral("&Next"));
        m->addMenu(disc);
        separator1 = m->addSeparator();
        open = m->addAction(QStringLiteral("&Open..."));
        info = m->addAction(QStringLiteral("&Info..."));
        info->setEnabled(false);
        exit = m->addAction(QStringLiteral("E&xit"));
        view = m->addAction(QStringLiteral("&View"));
        view->setCheckable(true);
        m->setColumnBreak(view);
        top = m->addAction(QStringLiteral("On &top"));
        top->setCheckable(true);
        font = m->addAction(QStringLiteral("Fo&nt..."));
        m->addSeparator();
        snap = m->addAction(QStringLiteral("S&napshot"));
        web = m->addAction(QStringLiteral("&Web..."));
        blank = m->addAction(QString());
        blank->setEnabled(false);
        m->addSeparator();
    }

    void TearDown() override
    {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        host.reset();
    }

    // Opens the menu away from the pointer, as a key would.
    void openMenu()
    {
        m->popup(host->mapToGlobal(QPoint(20, 20)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m));
    }

    static void press(Qt::Key key, const QString& text = {})
    {
        vindaro::test::pressOnPopup(key, text);
    }

    QPoint globalOf(QAction* a) const { return m->mapToGlobal(m->itemRect(a).center()); }

    std::unique_ptr<QWidget> host;
    TColumnMenu* m = nullptr;
    QMenu* disc = nullptr;
    QAction *play, *stop, *discOpen, *discNext, *separator1, *open, *info, *exit;
    QAction *view, *top, *font, *snap, *web, *blank;
};

TEST_F(ColumnMenu, BreaksIntoASecondColumnAtTheMarkedItem)
{
    openMenu();
    EXPECT_EQ(m->columnCount(), 2);
    EXPECT_TRUE(m->isColumnBreak(view));
    bool second = false;
    for (QAction* a : m->actions()) {
        second = second || a == view;
        EXPECT_EQ(m->columnOf(a), second ? 1 : 0) << a->text().toStdString();
    }
    const QRect first = m->itemRect(play);
    const QRect top2 = m->itemRect(view);
    EXPECT_EQ(top2.top(), first.top());
    EXPECT_GT(top2.left(), first.right());
    // Every item lies inside the menu, and the menu is as tall as its
    // taller column.
    int bottom = 0;
    for (QAction* a : m->actions()) {
        EXPECT_TRUE(m->rect().contains(m->itemRect(a))) << a->text().toStdString();
        bottom = qMax(bottom, m->itemRect(a).bottom());
    }
    EXPECT_LE(m->height() - bottom, 12);
    EXPECT_EQ(m->size(), m->sizeHint());
    EXPECT_EQ(m->itemAt(top2.center()), view);

    // A hidden item has no place, and the menu shrinks around the rest.
    const int before = m->height();
    exit->setVisible(false);
    EXPECT_EQ(m->columnOf(exit), -1);
    EXPECT_TRUE(m->itemRect(exit).isEmpty());
    EXPECT_EQ(m->size(), m->sizeHint());
    EXPECT_LE(m->height(), before);
}

TEST_F(ColumnMenu, ArrowKeysWalkTheItemsAndCrossTheColumns)
{
    openMenu();
    press(Qt::Key_Down);
    EXPECT_EQ(m->currentItem(), play);
    press(Qt::Key_Up);   // wraps to the last enabled item
    EXPECT_EQ(m->currentItem(), web);
    press(Qt::Key_Down);
    EXPECT_EQ(m->currentItem(), play);
    press(Qt::Key_Right);   // across to the first item of the second column
    EXPECT_EQ(m->currentItem(), view);
    press(Qt::Key_Down);
    EXPECT_EQ(m->currentItem(), top);
    press(Qt::Key_Left);   // back to the item beside it
    EXPECT_EQ(m->currentItem(), stop);
    // Separators and the disabled item are stepped over.
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    EXPECT_EQ(m->currentItem(), open);
    press(Qt::Key_Down);
    EXPECT_EQ(m->currentItem(), exit);
    press(Qt::Key_End);
    EXPECT_EQ(m->currentItem(), web);
    press(Qt::Key_Home);
    EXPECT_EQ(m->currentItem(), play);
    press(Qt::Key_Escape);
    EXPECT_FALSE(m->isVisible());
}

TEST_F(ColumnMenu, RightAndLeftOpenAndCloseASubmenu)
{
    openMenu();
    for (int i = 0; i < 3; ++i)
        press(Qt::Key_Down);
    ASSERT_EQ(m->currentItem(), disc->menuAction());
    press(Qt::Key_Right);
    ASSERT_TRUE(QTest::qWaitFor([&] { return disc->isVisible(); }));
    EXPECT_EQ(m->openSubmenu(), disc);
    EXPECT_EQ(disc->activeAction(), discOpen);
    // The submenu stands beside its item.
    const QRect item(m->mapToGlobal(m->itemRect(disc->menuAction()).topLeft()),
                     m->itemRect(disc->menuAction()).size());
    EXPECT_NEAR(disc->geometry().left(), item.right(), 4);
    press(Qt::Key_Left);
    EXPECT_FALSE(disc->isVisible());
    EXPECT_TRUE(m->isVisible());
    EXPECT_EQ(m->currentItem(), disc->menuAction());
    // Esc in the submenu closes only the submenu.
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return disc->isVisible(); }));
    press(Qt::Key_Escape);
    EXPECT_FALSE(disc->isVisible());
    EXPECT_TRUE(m->isVisible());
}

TEST_F(ColumnMenu, AnItemChosenInASubmenuClosesTheWholeMenu)
{
    openMenu();
    QSignalSpy next(discNext, &QAction::triggered);
    press(Qt::Key_D, QStringLiteral("d"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return disc->isVisible(); }));
    press(Qt::Key_N, QStringLiteral("n"));
    EXPECT_EQ(next.size(), 1);
    EXPECT_FALSE(disc->isVisible());
    EXPECT_FALSE(m->isVisible());
}

TEST_F(ColumnMenu, AcceleratorLettersTriggerOrCycle)
{
    openMenu();
    // Two items carry N: each press selects the next, none is triggered.
    QSignalSpy snapped(snap, &QAction::triggered);
    press(Qt::Key_N, QStringLiteral("n"));
    EXPECT_EQ(m->currentItem(), font);
    press(Qt::Key_N, QStringLiteral("N"));
    EXPECT_EQ(m->currentItem(), snap);
    press(Qt::Key_N, QStringLiteral("n"));
    EXPECT_EQ(m->currentItem(), font);
    EXPECT_EQ(snapped.size(), 0);
    EXPECT_TRUE(m->isVisible());
    // The disabled item's letter does nothing.
    press(Qt::Key_I, QStringLiteral("i"));
    EXPECT_TRUE(m->isVisible());
    // A letter of one item triggers it and closes the menu.
    QSignalSpy onTop(top, &QAction::triggered);
    press(Qt::Key_T, QStringLiteral("t"));
    EXPECT_EQ(onTop.size(), 1);
    EXPECT_TRUE(top->isChecked());
    EXPECT_FALSE(m->isVisible());
}

TEST_F(ColumnMenu, EnterTriggersTheHighlightedItem)
{
    openMenu();
    QSignalSpy viewed(view, &QAction::triggered);
    press(Qt::Key_Down);
    press(Qt::Key_Right);
    ASSERT_EQ(m->currentItem(), view);
    press(Qt::Key_Return);
    EXPECT_EQ(viewed.size(), 1);
    EXPECT_FALSE(m->isVisible());
}

TEST_F(ColumnMenu, MouseHighlightsAndChoosesItemsInBothColumns)
{
    openMenu();
    QSignalSpy chosen(font, &QAction::triggered);
    const QPoint at = m->itemRect(font).center();
    QTest::mouseMove(m, at);
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(m->mapToGlobal(at)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(m, &move);
    EXPECT_EQ(m->currentItem(), font);
    QTest::mouseClick(m, Qt::LeftButton, {}, at);
    EXPECT_EQ(chosen.size(), 1);
    EXPECT_FALSE(m->isVisible());

    // A click on a separator or on a disabled item chooses nothing.
    openMenu();
    QSignalSpy triggered(m, &QMenu::triggered);
    QTest::mouseClick(m, Qt::LeftButton, {}, m->itemRect(blank).center());
    QTest::mouseClick(m, Qt::LeftButton, {}, m->itemRect(separator1).center());
    QTest::mouseClick(m, Qt::LeftButton, {}, m->itemRect(info).center());
    EXPECT_TRUE(m->isVisible());
    EXPECT_EQ(triggered.size(), 0);
}

// Moves the X server's pointer too: a real pointer left elsewhere sends its
// own motion when a popup maps under it or on the next X event, which would
// undo a synthetic move at a time that depends on the machine's load.
void pointTo(QWidget* popup, QPoint global)
{
    QCursor::setPos(global);
    QTest::mouseMove(popup->windowHandle(), popup->mapFromGlobal(global));
}

// Rests the pointer on a submenu's item until the submenu opens, moving it
// by a pixel now and then as a hand does. A menu takes no notice of the
// pointer until it has moved from where it stood at the popup, and the X
// server's own report of an earlier move may arrive after the test's.
bool hoverUntilOpen(QWidget* popup, QPoint global, const QMenu* submenu)
{
    int step = 0;
    return QTest::qWaitFor([&] {
        pointTo(popup, global + QPoint(step++ % 2, 0));
        return submenu->isVisible();
    });
}

// The open submenu gets every pointer event; moves and presses over the
// menu itself must still reach the menu.
TEST_F(ColumnMenu, PointerMovesBetweenTheMenuAndItsSubmenu)
{
    openMenu();
    ASSERT_TRUE(hoverUntilOpen(m, globalOf(disc->menuAction()), disc));
    EXPECT_EQ(m->currentItem(), disc->menuAction());

    // Onto another item of the menu: it is highlighted, the submenu closes.
    pointTo(disc, globalOf(open));
    EXPECT_EQ(m->currentItem(), open);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !disc->isVisible(); }));
    EXPECT_TRUE(m->isVisible());

    // Open it again; a press on an item of the menu chooses that item.
    ASSERT_TRUE(hoverUntilOpen(m, globalOf(disc->menuAction()), disc));
    QSignalSpy chosen(stop, &QAction::triggered);
    const QPoint target = globalOf(stop);
    QTest::mousePress(disc->windowHandle(), Qt::LeftButton, {}, disc->mapFromGlobal(target));
    EXPECT_FALSE(disc->isVisible());
    QTest::mouseRelease(m->windowHandle(), Qt::LeftButton, {}, m->mapFromGlobal(target));
    EXPECT_EQ(chosen.size(), 1);
    EXPECT_FALSE(m->isVisible());

    // A press outside both closes both.
    openMenu();
    ASSERT_TRUE(hoverUntilOpen(m, globalOf(disc->menuAction()), disc));
    QTest::mousePress(disc->windowHandle(), Qt::LeftButton, {},
                      disc->mapFromGlobal(host->mapToGlobal(QPoint(host->width() - 5, 5))));
    EXPECT_FALSE(disc->isVisible());
    EXPECT_FALSE(m->isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// A desktop that shows keyboard cues only while Alt is held.
class CuesOnAlt : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        return hint == SH_UnderlineShortcut
                   ? 0
                   : QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

TEST(MenuStyle, AcceleratorUnderlinesAreAlwaysDrawnByOneStyle)
{
    qApp->setStyle(new CuesOnAlt(QApplication::style()->name()));
    vindaro::controls::installMenuUnderlineStyle(*qApp);
    QStyle* installed = QApplication::style();
    QMenu menu;
    QWidget widget;
    for (const QWidget* w : {static_cast<QWidget*>(&menu), &widget})
        EXPECT_EQ(w->style()->styleHint(QStyle::SH_UnderlineShortcut, nullptr, w), 1);
    // Installing again keeps the one style.
    vindaro::controls::installMenuUnderlineStyle(*qApp);
    EXPECT_EQ(QApplication::style(), installed);
}

}  // namespace

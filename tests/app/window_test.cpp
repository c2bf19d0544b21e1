// The main window as the user sees it, on a real display: the sizes of the
// control bar and its parts, the buttons and knobs, the actions with their
// captions and shortcuts, the two-column context menu (order, columns, mouse
// and keyboard), the open dialog's filter, the always-drawn accelerator
// underlines, and which right clicks open the menu.
#include "controls/dstrackbar.h"
#include "engine/filtergraph.h"
#include "controls/imagelist.h"
#include "controls/columnmenu.h"
#include "controls/menustyle.h"
#include "popupkeys.h"
#include "testmedia.h"
#include "controls/tsumami.h"
#include "engine/videowindow.h"
#include "app/vindaro1form.h"
#include "formaccess.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace vindaro;
using controls::TColumnMenu;
using app::TVindaro1Form;

namespace {

class Window : public ::testing::Test {
protected:
    // Runs once before any test of the suite, so the underline style is on the application before
    // any window or menu is built; the test that reads SH_UnderlineShortcut from the menus and the
    // window depends on it.
    static void SetUpTestSuite()
    {
        controls::installMenuUnderlineStyle(*qApp);
    }

    // The environment and the removed .ini come before the form is built, so each window starts
    // with its config and data directories in the scratch folder and no .ini beside the test
    // binary.
    void SetUp() override
    {
        qputenv("VINDARO_NO_ERROR_DIALOG", "1");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(test::scratchDir()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(test::scratchDir()));
        QFile::remove(QCoreApplication::applicationFilePath() + QStringLiteral(".ini"));
        // The empty name list starts the window idle, with nothing queued; the close test and the
        // idle screenshot rely on that.
        form = std::make_unique<TVindaro1Form>(app::NameList{}, nullptr);
        form->show();
        // Geometry and global mapping only mean something once the window is on screen; if it
        // never shows, the ASSERT fails SetUp and gtest skips the test body.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    void TearDown() override
    {
        // A menu or submenu a test left open is closed first, so the next test does not start with
        // a stray popup holding the mouse and keyboard.
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        // The form is destroyed after every test, so each SetUp builds a new one and no state
        // carries over.
        form.reset();
    }

    // dynamic_cast gives nullptr when PopupMenu1 is not a TColumnMenu, which the column test
    // catches with its ASSERT_NE.
    TColumnMenu* menu() const { return dynamic_cast<TColumnMenu*>(ui(form).PopupMenu1); }

    // Opens the context menu away from the pointer, as the Esc key would.
    TColumnMenu* openMenu()
    {
        TColumnMenu* m = menu();
        // (20, 20) in window coordinates is mapped to the screen, and the menu's top-left goes
        // there, well away from the pointer.
        m->popup(form->mapToGlobal(QPoint(20, 20)));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m));
        return m;
    }

    // Text is passed only for letter keys, so the menu can match an accelerator: Key_H with "h"
    // opens the &H history submenu, while arrows and Return go without text.
    static void press(Qt::Key key, const QString& text = {})
    {
        vindaro::test::pressOnPopup(key, text);
    }

    // Separators become "-" and other items keep their raw text, & marker included, so lists
    // compare with captions like 再生(&P); a non-separator with no text gives an empty string, which
    // is how the untitled item appears in the expected list.
    static QStringList captions(const QList<QAction*>& actions)
    {
        QStringList out;
        for (QAction* a : actions)
            out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    }

    std::unique_ptr<TVindaro1Form> form;
};

// ---------------------------------------------------------------------------
// Layout

TEST_F(Window, HasTheDesignedSizeAndCaption)
{
    EXPECT_EQ(form->size(), QSize(588, 491));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Vindaro 日本語版"));
}

TEST_F(Window, VideoAreaFillsTheWindowAboveTheControlBar)
{
    // The designed size, a larger one and a smaller one: at 800x600 the bar spans x 0..799 with
    // its bottom at row 599, and the video takes rows 0 to bar.top()-1.
    for (QSize size : {QSize(588, 491), QSize(800, 600), QSize(400, 300)}) {
        form->resize(size);
        // On a real display a resize arrives through events, so the loop waits until both the
        // window and the bar have taken the new width.
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->size() == size && ui(form).PanelAll1->width() == size.width(); }))
            << "the window and its control bar take the new size";
        const QRect bar = ui(form).PanelAll1->geometry();
        EXPECT_EQ(bar.bottom(), form->height() - 1) << size.width();
        EXPECT_EQ(bar.width(), form->width());
        // The picture covers everything from the window's top to the bar's top, with no gap or
        // overlap.
        EXPECT_EQ(ui(form).VideoWindow->geometry(), QRect(0, 0, form->width(), bar.top()));
        // The bar is exactly Panel1 (which holds the track bar) stacked above Panel2, with nothing
        // between them.
        EXPECT_EQ(bar.height(), ui(form).Panel1->height() + ui(form).Panel2->height());
    }
}

// Buttons take 96 px (four 24-px columns) and knobs 228 px starting at 96, so the status panel
// starts at 96 + 228 = 324 and runs to Panel2's right edge, taking whatever width remains.
TEST_F(Window, ControlBarPanelsHaveTheirSizesAndOrder)
{
    EXPECT_EQ(ui(form).ButtonsPanel1->size(), QSize(96, 48));
    EXPECT_EQ(ui(form).TsumamiPanel1->size(), QSize(228, 48));
    EXPECT_EQ(ui(form).Panel2->height(), 48);
    EXPECT_EQ(ui(form).ButtonsPanel1->x(), 0);
    EXPECT_EQ(ui(form).TsumamiPanel1->x(), 96);
    EXPECT_EQ(ui(form).DigiPanel1->x(), 96 + 228);
    EXPECT_EQ(ui(form).DigiPanel1->geometry().right(), ui(form).Panel2->width() - 1);
    EXPECT_EQ(ui(form).DSTrackBar1->parentWidget(), ui(form).Panel1);
    EXPECT_LT(ui(form).Panel1->y(), ui(form).Panel2->y());
}

// It takes the control bar's place (counted in the window), which lies just
// below the picture while the bar shows.
TEST_F(Window, CoverPanelLiesHiddenInTheVideoArea)
{
    // Its parent is the picture, which sits at (0, 0) in the window, so the same rectangle numbers
    // as the bar place it at the same spot; its y equal to the picture's height puts it just under
    // the visible picture.
    EXPECT_EQ(ui(form).HidePanel1->parentWidget(), ui(form).VideoWindow);
    EXPECT_EQ(ui(form).HidePanel1->geometry(), ui(form).PanelAll1->geometry());
    EXPECT_EQ(ui(form).HidePanel1->y(), ui(form).VideoWindow->height());
    EXPECT_TRUE(ui(form).HidePanel1->isHidden());
    // findChildren searches all descendants; exactly three tool buttons must exist, and each must
    // start hidden.
    const auto buttons = ui(form).HidePanel1->findChildren<QToolButton*>();
    ASSERT_EQ(buttons.size(), 3);
    for (QToolButton* b : buttons)
        EXPECT_TRUE(b->isHidden());
    EXPECT_EQ(ui(form).HidePanel1->palette().color(QPalette::Window), QColor(Qt::black));
}

TEST_F(Window, ButtonsSitInTwoRowsWithTheirPicturesAndHints)
{
    struct Row {
        QToolButton* button;
        QPoint at;
        int image;
        const char* hint;
        bool toggle;
    };
    // Four 24-px columns by two rows: x is column times 24 and y is row times 24, so TopMost in
    // column 3 of row 1 sits at (72, 24) and the eight buttons fill the 96x48 panel exactly.
    const Row rows[] = {
        {ui(form).SpeedButtonPlay1, {0, 0}, controls::ImagePlay, "再生", false},
        {ui(form).SpeedButtonStop1, {24, 0}, controls::ImageStop, "停止", false},
        {ui(form).SpeedButtonLoop1, {48, 0}, controls::ImageLoop, "リピート", true},
        {ui(form).SpeedButtonSnap2, {72, 0}, controls::ImageCamera, "スナップショット", false},
        {ui(form).SpeedButtonOpen1, {0, 24}, controls::ImageOpen, "開く", false},
        {ui(form).SpeedButtonParent1, {24, 24}, controls::ImageParent, "親フォルダを開く", false},
        {ui(form).SpeedButtonFullScreen1, {48, 24}, controls::ImageFullScreen, "フルスクリーン", true},
        {ui(form).SpeedButtonTopMost1, {72, 24}, controls::ImageTopMost, "常に最前面", true},
    };
    for (const Row& r : rows) {
        ASSERT_NE(r.button, nullptr);
        SCOPED_TRACE(r.button->objectName().toStdString());
        EXPECT_EQ(r.button->parentWidget(), ui(form).ButtonsPanel1);
        EXPECT_EQ(r.button->geometry(), QRect(r.at, QSize(24, 24)));
        EXPECT_TRUE(r.button->autoRaise());
        EXPECT_EQ(r.button->iconSize(), QSize(16, 16));
        // Equal cache keys check that the button shows that very image-list entry, not merely a
        // picture that looks the same.
        EXPECT_EQ(r.button->icon().cacheKey(), ui(form).ImageList1.at(r.image).cacheKey());
        EXPECT_EQ(r.button->toolTip(), QString::fromUtf8(r.hint));
        // Only Loop, FullScreen and TopMost toggle; the other five are plain push buttons.
        EXPECT_EQ(r.button->isCheckable(), r.toggle);
    }
    // SpeedButton4 is the reset button beside the knobs; its icon is the hand picture, and its
    // place is checked in the knob test.
    EXPECT_EQ(ui(form).SpeedButton4->icon().cacheKey(), ui(form).ImageList1.at(controls::ImageHand).cacheKey());
}

TEST_F(Window, KnobsStandInOrderWithLettersBelowAndTheResetButton)
{
    struct Row {
        controls::TTsumami* knob;
        const char* letter;
        const char* hint;
        int position;
    };
    // Volume starts at 100 and every other knob at 50.
    const Row rows[] = {
        {ui(form).TsumamiVol1, "V", "Volume", 100},     {ui(form).TsumamiRate1, "R", "Rate", 50},
        {ui(form).TsumamiContrast1, "C", "Contrast", 50}, {ui(form).TsumamiBright1, "B", "Brightness", 50},
        {ui(form).TsumamiHue1, "H", "Hue", 50},          {ui(form).TsumamiSaturation1, "S", "Saturation", 50},
    };
    // Starting at -1 lets the first knob sit at x 0; each following knob must start right of the
    // previous knob's right edge, so they run left to right without overlapping.
    int lastX = -1;
    const auto labels = ui(form).TsumamiPanel1->findChildren<QLabel*>();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.letter);
        EXPECT_EQ(r.knob->parentWidget(), ui(form).TsumamiPanel1);
        EXPECT_EQ(r.knob->size(), QSize(28, 28));
        EXPECT_GT(r.knob->x(), lastX);
        lastX = r.knob->geometry().right();
        EXPECT_EQ(r.knob->toolTip(), QString::fromLatin1(r.hint));
        EXPECT_EQ(r.knob->Position(), r.position);
        // Its letter stands right below it.
        const QLabel* letter = nullptr;
        // When several labels share the letter, the last one found is the one checked.
        for (QLabel* l : labels)
            if (l->text() == QLatin1String(r.letter))
                letter = l;
        ASSERT_NE(letter, nullptr);
        // The letter's top is at or below the knob's bottom, its bottom stays within row 47 (the
        // last row of the 48-high panel), and its centre lines up with the knob's centre.
        EXPECT_GE(letter->y(), r.knob->geometry().bottom());
        EXPECT_LE(letter->geometry().bottom(), 47);
        EXPECT_EQ(letter->geometry().center().x(), r.knob->geometry().center().x());
    }
    // The reset button follows the knobs, under its "Reset" label.
    EXPECT_GT(ui(form).SpeedButton4->x(), lastX);
    EXPECT_EQ(ui(form).SpeedButton4->parentWidget(), ui(form).TsumamiPanel1);
    // 227 is the last pixel column of the 228-wide knob panel, so the button stays inside it.
    EXPECT_LE(ui(form).SpeedButton4->geometry().right(), 227);
    const QLabel* reset = nullptr;
    for (QLabel* l : labels)
        if (l->text() == QLatin1String("Reset"))
            reset = l;
    ASSERT_NE(reset, nullptr);
    // The "Reset" label ends at or above the button's top, so it stands over the button.
    EXPECT_LE(reset->geometry().bottom(), ui(form).SpeedButton4->y());
}

TEST_F(Window, StatusLabelStaysFivePixelsInsideItsPanel)
{
    EXPECT_EQ(ui(form).DigiLabel1->parentWidget(), ui(form).DigiPanel1);
    EXPECT_EQ(ui(form).DigiLabel1->pos(), QPoint(5, 5));
    // At every size the label keeps a 5-px inset: a panel w by h gives the label (5, 5, w-10,
    // h-10).
    for (QSize size : {QSize(700, 520), QSize(588, 491), QSize(460, 300)}) {
        form->resize(size);
        const auto inside = [&] { return ui(form).DigiPanel1->rect().adjusted(5, 5, -5, -5); };
        // The wait's result is ignored; if it times out, the two checks after it report what went
        // wrong.
        QTest::qWaitFor([&] { return form->size() == size && ui(form).DigiLabel1->geometry() == inside(); });
        EXPECT_EQ(form->size(), size);
        EXPECT_EQ(ui(form).DigiLabel1->geometry(), inside()) << size.width();
    }
    EXPECT_EQ(ui(form).DigiPanel1->palette().color(QPalette::Window), QColor(Qt::black));
    // Pure green text on a black panel.
    EXPECT_EQ(ui(form).DigiLabel1->palette().color(QPalette::WindowText), QColor(0, 255, 0));
    // Without word wrap, a long file name stays on one line.
    EXPECT_FALSE(ui(form).DigiLabel1->wordWrap());
}

// The window asks for its classic Gothic font; an installed Japanese Gothic
// face stands in for it.
TEST_F(Window, WindowFontIsAJapaneseGothic)
{
    // The family and size read here are the ones the window asks for, whatever is installed;
    // QFontInfo afterwards reports the face actually chosen, so that check runs only where
    // IPAPGothic exists.
    EXPECT_EQ(form->font().family(), QStringLiteral("ＭＳ Ｐゴシック"));
    EXPECT_EQ(form->font().pointSize(), 9);
    if (!QFontDatabase::families().contains(QStringLiteral("IPAPGothic")))
        GTEST_SKIP() << "IPAPGothic is not installed";
    EXPECT_EQ(QFontInfo(ui(form).DigiLabel1->font()).family(), QStringLiteral("IPAPGothic"));
}

TEST_F(Window, StatusLabelShowsAnAmpersandAsItIs)
{
    ui(form).DigiLabel1->setText(QStringLiteral("Tom & Jerry.avi"));
    // Plain text keeps & and any markup from being read, so the name is drawn exactly as given.
    EXPECT_EQ(ui(form).DigiLabel1->textFormat(), Qt::PlainText);
    // Drawn text: an "&" prefix would make the label narrower than the text.
    EXPECT_EQ(ui(form).DigiLabel1->sizeHint().width(),
              ui(form).DigiLabel1->fontMetrics().horizontalAdvance(QStringLiteral("Tom & Jerry.avi"))
                  + 2 * ui(form).DigiLabel1->margin() + 2 * ui(form).DigiLabel1->frameWidth());
}

// ---------------------------------------------------------------------------
// Actions

TEST_F(Window, ActionsHaveTheirCaptionsShortcutsPicturesAndStates)
{
    struct Row {
        QAction* action;
        const char* caption;
        const char* shortcut;
        int image;   // -1: none
        bool checkable;
        bool checked;
        bool enabled;
    };
    // A null caption leaves the text unchecked; the control-bar action starts checked because the
    // bar starts shown, and the codec-info action starts disabled.
    const Row rows[] = {
        {ui(form).ActionPlay1, "再生(&P)", "Ctrl+P", controls::ImagePlay, false, false, true},
        {ui(form).ActionStop1, "停止(&S)", "Ctrl+S", controls::ImageStop, false, false, true},
        {ui(form).ActionLoop1, "ループ(&L)", "", controls::ImageLoop, true, false, true},
        {ui(form).MenuLoop1, "リピート(&L)", "Ctrl+L", controls::ImageLoop, true, false, true},
        {ui(form).FileOpen1, "開く(&O)...", "Ctrl+O", controls::ImageOpen, false, false, true},
        {ui(form).ActionParent1, "親フォルダを開く(&U)", "", controls::ImageParent, false, false, true},
        {ui(form).ActionInfo1, "コーデックの情報(&I)...", "", -1, false, false, false},
        {ui(form).ActionRelate1, "関連づけ(&R)...", "", -1, false, false, true},
        {ui(form).FileExit1, "閉じる(&X)", "", controls::ImageCross, false, false, true},
        {ui(form).ActionControl1, "コントロール表示(&V)", "F10", controls::ImageControl, true, true, true},
        {ui(form).MenuTopMost1, "常に最前面(&Z)", "", controls::ImageTopMost, true, false, true},
        {ui(form).ActionTopMost1, "常に最前面(&Z)", "", controls::ImageTopMost, true, false, true},
        {ui(form).ActionFullScreeen1, "フルスクリーン(&F)", "F11", controls::ImageFullScreen, true, false, true},
        {ui(form).ActionPriority1, "優先度高(&T)", "", -1, true, false, true},
        {ui(form).menuFont1, "フォント(&N)...", "", -1, false, false, true},
        {ui(form).ActionOption1, "RealOneファイル設定(&E)...", "", -1, false, false, true},
        {ui(form).ActionSM1, "スナップモード(&M)", "", -1, true, false, true},
        {ui(form).ActionSnap1, "スナップショット(&N)", "Ctrl+C", controls::ImageCamera, false, false, true},
        {ui(form).BrowseURL1, "作者ホームページ(&W)...", "", controls::ImageGlobe, false, false, true},
        {ui(form).ActionReset1, nullptr, "", controls::ImageCross, false, false, true},
        {ui(form).ActionESC1, nullptr, "Esc", -1, false, false, true},
        {ui(form).ActionDVDPlay1, "開く(&O)", "", controls::ImageDiscDrive, false, false, true},
        {ui(form).ActionDVDMenu1, "ルート(&R)", "", controls::ImageList, false, false, true},
        {ui(form).ActionDVDNext1, "次(&N)", "", controls::ImageSkipForward, false, false, true},
        {ui(form).ActionDVDPrev1, "前(&P)", "", controls::ImageSkipBack, false, false, true},
    };
    const QList<QAction*> onWindow = form->actions();
    for (const Row& r : rows) {
        ASSERT_NE(r.action, nullptr);
        SCOPED_TRACE(r.action->objectName().toStdString());
        if (r.caption) {
            EXPECT_EQ(r.action->text(), QString::fromUtf8(r.caption));
        }
        // An empty string gives an empty QKeySequence, so rows with "" also assert that the action
        // has no shortcut.
        EXPECT_EQ(r.action->shortcut(), QKeySequence(QString::fromLatin1(r.shortcut)));
        if (r.image < 0) {
            EXPECT_TRUE(r.action->icon().isNull());
        } else {
            EXPECT_EQ(r.action->icon().cacheKey(), ui(form).ImageList1.at(r.image).cacheKey());
        }
        EXPECT_EQ(r.action->isCheckable(), r.checkable);
        EXPECT_EQ(r.action->isChecked(), r.checked);
        EXPECT_EQ(r.action->isEnabled(), r.enabled);
        // So that its shortcut acts: the commands' on the window, the repeat
        // item's on the controls that open the menu.
        if (r.action == ui(form).MenuLoop1) {
            // The repeat item is attached to the picture and the control bar instead of the
            // window, which is why its shortcut needs the focus in one of them.
            EXPECT_FALSE(onWindow.contains(r.action));
            EXPECT_TRUE(ui(form).VideoWindow->actions().contains(r.action));
            EXPECT_TRUE(ui(form).PanelAll1->actions().contains(r.action));
        } else {
            EXPECT_TRUE(onWindow.contains(r.action));
        }
    }
    EXPECT_EQ(ui(form).FileOpen1->toolTip(), QStringLiteral("開く"));
    EXPECT_EQ(ui(form).FileOpen1->statusTip(), QStringLiteral("既存のファイルを開く"));
}

TEST_F(Window, ShortcutsReachTheirActionsFromTheWindow)
{
    // Shortcuts and key clicks reach only an active window, so activation is awaited before any
    // key is sent.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // Ctrl+L belongs to the repeat menu item, which runs the repeat command
    // while the focus is on the picture.
    ui(form).VideoWindow->setFocus();
    QTest::keyClick(form->windowHandle(), Qt::Key_L, Qt::ControlModifier);
    // One Ctrl+L must turn on the command, the button and the menu item together.
    EXPECT_TRUE(ui(form).ActionLoop1->isChecked());
    EXPECT_TRUE(ui(form).SpeedButtonLoop1->isChecked());
    EXPECT_TRUE(ui(form).MenuLoop1->isChecked());

    // F10 hides the control bar and shows it again.
    QTest::keyClick(form->windowHandle(), Qt::Key_F10);
    EXPECT_TRUE(ui(form).PanelAll1->isHidden());
    EXPECT_FALSE(ui(form).ActionControl1->isChecked());
    // Hiding the bar lets the picture grow to the window's full height, which happens through
    // layout events, so the check waits for it.
    QTest::qWaitFor([&] { return ui(form).VideoWindow->height() == form->height(); });
    EXPECT_EQ(ui(form).VideoWindow->height(), form->height());
    QTest::keyClick(form->windowHandle(), Qt::Key_F10);
    // The second F10 brings the bar back and rechecks the action, so the key works as a toggle in
    // both directions.
    EXPECT_FALSE(ui(form).PanelAll1->isHidden());
    EXPECT_TRUE(ui(form).ActionControl1->isChecked());
}

TEST_F(Window, AlwaysOnTopStateShowsOnItsButtonAndMenuItem)
{
    // The button and the menu item each move the command, and all three controls follow: the click
    // turns every one on, and triggering the menu item turns every one off again.
    ui(form).SpeedButtonTopMost1->click();
    EXPECT_TRUE(ui(form).ActionTopMost1->isChecked());
    EXPECT_TRUE(ui(form).SpeedButtonTopMost1->isChecked());
    EXPECT_TRUE(ui(form).MenuTopMost1->isChecked());
    ui(form).MenuTopMost1->trigger();
    EXPECT_FALSE(ui(form).ActionTopMost1->isChecked());
    EXPECT_FALSE(ui(form).SpeedButtonTopMost1->isChecked());
    EXPECT_FALSE(ui(form).MenuTopMost1->isChecked());
}

TEST_F(Window, CloseCommandClosesTheIdleWindow)
{
    // trigger() runs the close at once, so the window is already hidden when it returns.
    ui(form).FileExit1->trigger();
    EXPECT_FALSE(form->isVisible());
}

// ---------------------------------------------------------------------------
// The context menu

TEST_F(Window, ContextMenuHoldsItsItemsInOrder)
{
    // 28 entries: index 23 is the untitled item, two separators follow it back to back, and the
    // audio and subtitle submenus close the list.
    const QStringList expected = {
        QStringLiteral("再生(&P)"), QStringLiteral("停止(&S)"), QStringLiteral("リピート(&L)"),
        QStringLiteral("DVD操作(&D)"), QStringLiteral("-"), QStringLiteral("開く(&O)..."),
        QStringLiteral("履歴(&H)"), QStringLiteral("親フォルダを開く(&U)"),
        QStringLiteral("コーデックの情報(&I)..."), QStringLiteral("関連づけ(&R)..."),
        QStringLiteral("-"), QStringLiteral("閉じる(&X)"),
        QStringLiteral("コントロール表示(&V)"), QStringLiteral("常に最前面(&Z)"),
        QStringLiteral("フルスクリーン(&F)"), QStringLiteral("優先度高(&T)"),
        QStringLiteral("フォント(&N)..."), QStringLiteral("RealOneファイル設定(&E)..."),
        QStringLiteral("-"), QStringLiteral("スナップモード(&M)"),
        QStringLiteral("スナップショット(&N)"), QStringLiteral("-"),
        QStringLiteral("作者ホームページ(&W)..."), QString(), QStringLiteral("-"),
        QStringLiteral("-"), QStringLiteral("音声トラック(&A)"), QStringLiteral("字幕トラック(&B)")};
    const QList<QAction*> items = ui(form).PopupMenu1->actions();
    EXPECT_EQ(captions(items), expected);
    // EXPECT_EQ on the lists first prints the whole difference; the ASSERT then stops before
    // items.at() could read past a shorter list.
    ASSERT_EQ(items.size(), expected.size());
    EXPECT_EQ(items.at(3), ui(form).DVDD1->menuAction());
    EXPECT_EQ(items.at(6), ui(form).Hist1->menuAction());
    EXPECT_EQ(items.at(12), ui(form).ActionControl1);
    EXPECT_EQ(items.at(26), ui(form).AudioTrack1->menuAction());
    EXPECT_EQ(items.at(27), ui(form).SubtitleTrack1->menuAction());
    // Of the listed items, only this one has no text, yet it is not a separator; it must also be
    // disabled.
    const QAction* n7 = items.at(23);
    EXPECT_FALSE(n7->isSeparator());
    EXPECT_FALSE(n7->isEnabled());

    EXPECT_EQ(captions(ui(form).DVDD1->actions()),
              (QStringList{QStringLiteral("開く(&O)"), QStringLiteral("ルート(&R)"),
                           QStringLiteral("次(&N)"), QStringLiteral("前(&P)")}));
    // The history items stand h10 down to h1, each with the film strip.
    const QList<QAction*> history = ui(form).Hist1->actions();
    ASSERT_EQ(history.size(), 10);
    for (int i = 0; i < 10; ++i) {
        // Reversed: menu row 0 is HistItems[9] and row 9 is HistItems[0].
        EXPECT_EQ(history.at(i), ui(form).HistItems[9 - i]);
        EXPECT_EQ(history.at(i)->icon().cacheKey(), ui(form).ImageList1.at(controls::ImageFilm).cacheKey());
    }
}

TEST_F(Window, ContextMenuBreaksIntoASecondColumnAtTheControlBarItem)
{
    TColumnMenu* m = openMenu();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->columnCount(), 2);
    // The flag turns true at the control-bar item and stays true, so every item before it,
    // separators included, must be in column 0, and it and all after it in column 1.
    bool second = false;
    for (QAction* a : m->actions()) {
        second = second || a == ui(form).ActionControl1;
        EXPECT_EQ(m->columnOf(a), second ? 1 : 0) << a->text().toStdString();
    }
    // The second column's first item stands level with Play, the first item of column 0.
    EXPECT_EQ(m->itemRect(ui(form).ActionControl1).top(), m->itemRect(ui(form).ActionPlay1).top());
}

TEST_F(Window, MenuItemsRefreshTheirCheckMarksWhenTheMenuOpens)
{
    // The menu items are set out of step with their commands; opening the menu must copy the
    // commands' states onto them, so both items end up checked.
    ui(form).ActionLoop1->setChecked(true);
    ui(form).ActionTopMost1->setChecked(true);
    ui(form).MenuLoop1->setChecked(false);
    ui(form).MenuTopMost1->setChecked(false);
    openMenu();
    EXPECT_TRUE(ui(form).MenuLoop1->isChecked());
    EXPECT_TRUE(ui(form).MenuTopMost1->isChecked());
}

TEST_F(Window, EnterTriggersTheHighlightedItem)
{
    TColumnMenu* m = openMenu();
    // Down selects Play at the top of column 0, Right crosses to the item at the same height in
    // column 1 (the control-bar item), and Down moves to always-on-top; the ASSERT confirms the
    // path.
    press(Qt::Key_Down);
    press(Qt::Key_Right);
    press(Qt::Key_Down);
    ASSERT_EQ(m->currentItem(), ui(form).MenuTopMost1);
    // Return closes the menu and runs the item, whose state reaches the command and the button.
    press(Qt::Key_Return);
    EXPECT_FALSE(m->isVisible());
    EXPECT_TRUE(ui(form).ActionTopMost1->isChecked());
    EXPECT_TRUE(ui(form).SpeedButtonTopMost1->isChecked());
}

TEST_F(Window, HistorySubmenuIsRefreshedEachTimeItOpens)
{
    openMenu();
    // The spy starts after the main menu is open, so only the history submenu's own showing is
    // counted, and it must fire exactly once.
    QSignalSpy shown(ui(form).Hist1, &QMenu::aboutToShow);
    press(Qt::Key_H, QStringLiteral("h"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui(form).Hist1->isVisible(); }));
    EXPECT_EQ(shown.size(), 1);
}

// ---------------------------------------------------------------------------
// Right clicks

TEST_F(Window, RightClickOpensTheMenuOnlyOutsideButtonsAndKnobs)
{
    struct Row {
        QWidget* widget;
        bool opens;
    };
    // The picture, the status text and panel, and the track bar open the menu; the buttons and
    // knobs keep their right clicks.
    const Row rows[] = {
        {ui(form).VideoWindow, true},        {ui(form).DigiLabel1, true},
        {ui(form).DigiPanel1, true},         {ui(form).DSTrackBar1, true},
        {ui(form).SpeedButtonPlay1, false},  {ui(form).SpeedButtonTopMost1, false},
        {ui(form).SpeedButton4, false},      {ui(form).TsumamiVol1, false},
        {ui(form).TsumamiRate1, false},      {ui(form).TsumamiSaturation1, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.widget->objectName().toStdString());
        // The click goes to the window handle, so the widget's centre is mapped into window
        // coordinates, and the window delivers the click to whatever lies under that point.
        const QPoint inWindow = r.widget->mapTo(form.get(), r.widget->rect().center());
        // The click reaches the window at once and with it the context-menu
        // event: a menu that opens is shown when the click returns.
        QTest::mouseClick(form->windowHandle(), Qt::RightButton, {}, inWindow);
        EXPECT_EQ(ui(form).PopupMenu1->isVisible(), r.opens);
        if (r.opens) {
            // At the pointer, where the screen leaves room for it.
            const QRect atPointer(form->mapToGlobal(inWindow), ui(form).PopupMenu1->size());
            // The menu is moved when it would not fit on the screen, so its place is checked only
            // when it fits there whole.
            if (form->screen()->availableGeometry().contains(atPointer)) {
                EXPECT_EQ(ui(form).PopupMenu1->geometry(), atPointer);
            }
            // Closing the menu each round lets the next row start clean; the following check also
            // covers rows that must not open a popup at all.
            ui(form).PopupMenu1->close();
        }
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    }
}

// ---------------------------------------------------------------------------
// Open dialog filter and the menu look

TEST_F(Window, OpenDialogFilterListsTheMediaPatterns)
{
    const QString filter = ui(form).OpenDialogFilter;
    // The filter reads description|patterns|description|patterns, so two filters give four parts.
    const QStringList parts = filter.split(QLatin1Char('|'));
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts.at(0), QStringLiteral("再生できそうなファイル"));
    // SkipEmptyParts drops the empty piece that the trailing ';' before '|' leaves; the remaining
    // 39 patterns start with *.cda, end with VIDEO_TS.IFO, and have *.mkv second to last.
    const QStringList patterns = parts.at(1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    EXPECT_EQ(patterns.size(), 39);
    EXPECT_EQ(patterns.first(), QStringLiteral("*.cda"));
    EXPECT_EQ(patterns.at(37), QStringLiteral("*.mkv"));
    EXPECT_EQ(patterns.last(), QStringLiteral("VIDEO_TS.IFO"));
    // Five playlist patterns each appear twice; the list keeps both copies.
    for (const char* twice : {"*.asx", "*.wax", "*.wvx", "*.wmx", "*.m3u"})
        EXPECT_EQ(patterns.count(QString::fromLatin1(twice)), 2) << twice;
    EXPECT_TRUE(filter.endsWith(QStringLiteral("VIDEO_TS.IFO;|すべてのファイル|*.*")));
}

TEST(OpenDialogFilter, BecomesTheFileDialogsForm)
{
    // Each description|patterns pair becomes "description (p1 p2 …)", pairs are joined by ";;",
    // the trailing empty pattern is dropped, duplicates are kept, and "*.*" becomes "*" so names
    // without a dot also match.
    EXPECT_EQ(app::toQtFileDialogFilter(QStringLiteral("動画|*.avi;*.mp4;*.avi;VIDEO_TS.IFO;|すべてのファイル|*.*")),
              QStringLiteral("動画 (*.avi *.mp4 *.avi VIDEO_TS.IFO);;すべてのファイル (*)"));
    // A single pair gives a single filter, and an empty input gives an empty result.
    EXPECT_EQ(app::toQtFileDialogFilter(QStringLiteral("a|*.x")), QStringLiteral("a (*.x)"));
    EXPECT_EQ(app::toQtFileDialogFilter(QString()), QString());
}

// The converted filter really selects the files in Qt's own dialog: media
// names in any letter case and VIDEO_TS.IFO pass, others do not; the second
// filter passes every name, also one without a dot.
TEST_F(Window, FileDialogShowsTheFilesTheFilterNames)
{
    const QString dir = test::scratchDir();
    const QStringList media = {QStringLiteral("a.mp4"), QStringLiteral("B.MKV"),
                               QStringLiteral("VIDEO_TS.IFO"), QStringLiteral("c.wmx")};
    const QStringList other = {QStringLiteral("notes.txt"), QStringLiteral("README")};
    for (const QString& name : media + other) {
        // Opening for writing creates each file, empty, in the scratch folder.
        QFile f(dir + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QStringList filters =
        app::toQtFileDialogFilter(ui(form).OpenDialogFilter).split(QStringLiteral(";;"));
    ASSERT_EQ(filters.size(), 2);

    QFileDialog dialog;
    // The widget dialog keeps a QFileSystemModel child, which is where the listed names are read
    // from.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilters(filters);
    auto* model = dialog.findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    dialog.setDirectory(dir);
    // The model fills the folder in the background, so the listing is polled through qWaitFor
    // instead of being read once.
    const auto listed = [&] {
        QStringList names;
        const QModelIndex folder = model->index(dir);
        for (int row = 0; row < model->rowCount(folder); ++row)
            names << model->fileName(model->index(row, 0, folder));
        names.sort();
        return names;
    };
    QStringList sortedMedia = media;
    sortedMedia.sort();
    QStringList everything = media + other;
    everything.sort();
    dialog.selectNameFilter(filters.at(0));
    EXPECT_TRUE(QTest::qWaitFor([&] { return listed() == sortedMedia; })) << listed().join(u' ').toStdString();
    dialog.selectNameFilter(filters.at(1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return listed() == everything; })) << listed().join(u' ').toStdString();
}

// The open command shows the dialog with both filters and queues the file
// the user picks, under its name as the file system spells it.
TEST_F(Window, OpenCommandQueuesTheChosenFile)
{
    // The attribute applies to the whole application, so the dialog the form opens is a
    // QFileDialog widget the timer can find; it stays set for any later test in the process.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    ui(form).OpenTimer1->stop();
    // A name with Japanese letters, a space and an & checks that the path comes through whole;
    // encodeName turns it into the local 8-bit bytes the queue holds.
    const QString path = test::scratchDir() + QStringLiteral("/動画 & clip.mp4");
    ASSERT_TRUE(QFile::copy(test::avClip(160, 120, 2.0), path));
    QStringList filtersSeen;
    // The click blocks inside the dialog's modal loop, so this zero-delay timer runs during that
    // loop: it waits for the dialog, records its filters, selects the file and accepts; if no file
    // dialog shows, it returns without touching anything.
    QTimer::singleShot(0, [&] {
        if (!QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }))
            return;
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        filtersSeen = dialog->nameFilters();
        dialog->selectFile(path);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    // The click returns only after the dialog has been accepted, so filtersSeen and the queue are
    // filled by the time they are read.
    ui(form).SpeedButtonOpen1->click();
    EXPECT_EQ(filtersSeen.size(), 2);
    EXPECT_EQ(form->state().PendingFiles, app::NameList{QFile::encodeName(path)});
}

// Receives the addresses the player hands to the desktop.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    // QDesktopServices calls this slot by name for the registered schemes, instead of handing the
    // address to the desktop.
    void open(const QUrl& url) { urls.append(url); }
};

TEST_F(Window, HomePageCommandOpensOnlyWebAddresses)
{
    UrlCatcher catcher;
    // All four schemes are caught, so any address that gets through, web or not, is recorded
    // rather than opened.
    for (const char* scheme : {"https", "http", "file", "ftp"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "open");
    EXPECT_EQ(ui(form).HomePageUrl, QStringLiteral("https://vindaro.example/"));
    ui(form).BrowseURL1->trigger();
    ui(form).HomePageUrl = QStringLiteral("file:///etc/passwd");
    ui(form).BrowseURL1->trigger();
    ui(form).HomePageUrl = QStringLiteral("ftp://example.org/");
    ui(form).BrowseURL1->trigger();
    // The handlers are removed before the check, so they do not carry over to later tests even
    // when the check fails.
    for (const char* scheme : {"https", "http", "file", "ftp"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    // Only the https address arrives; the file and ftp addresses never reach the desktop.
    EXPECT_EQ(catcher.urls, QList<QUrl>{QUrl(QStringLiteral("https://vindaro.example/"))});
}

TEST_F(Window, AcceleratorUnderlinesAreAlwaysDrawn)
{
    // The casts give the initializer list a single element type; a hint of 1 means the underlines
    // are drawn all the time, not only while Alt is held.
    for (const QWidget* w : {static_cast<QWidget*>(ui(form).PopupMenu1), static_cast<QWidget*>(ui(form).DVDD1),
                             static_cast<QWidget*>(form.get())})
        EXPECT_EQ(w->style()->styleHint(QStyle::SH_UnderlineShortcut, nullptr, w), 1);
}

// ---------------------------------------------------------------------------
// Screenshots to look at (written into the build tree): the window playing a
// clip, with the context menu open, and with a submenu open.

TEST_F(Window, ScreenshotsOfThePlayingWindowAndItsMenu)
{
    const QString out = QCoreApplication::applicationDirPath() + QStringLiteral("/window-screenshots");
    ASSERT_TRUE(QDir().mkpath(out));
    EXPECT_TRUE(form->grab().save(out + QStringLiteral("/idle.png")));
    // OpenFile takes the path as encoded bytes; playback must start within 10 s, and the picture
    // and status text must show within another 10 s.
    form->OpenFile(QFile::encodeName(test::avClip(320, 240, 3.0)));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return ui(form).FilterGraph1->state() == engine::GraphState::gsPlaying; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return ui(form).VideoWindow->hasVideo() && !ui(form).DigiLabel1->text().isEmpty(); }, 10000))
        << "the picture and the status text show";
    EXPECT_TRUE(form->grab().save(out + QStringLiteral("/playing.png")));
    const QImage bar = ui(form).PanelAll1->grab().toImage();
    // The bar is also saved at three times its size for closer viewing.
    EXPECT_TRUE(bar.scaled(bar.size() * 3).save(out + QStringLiteral("/bar-x3.png")));

    // The parts are on screen and have painted what they were asked to.
    const auto shootScreen = [&](const QString& name, const QList<QWidget*>& parts) {
        for (QWidget* w : parts)
            EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        QCoreApplication::processEvents();
        QRect area = form->frameGeometry();
        for (QWidget* w : parts)
            area |= w->frameGeometry();
        const QPixmap screen = form->screen()->grabWindow(0);
        return screen.copy(area).save(out + QLatin1Char('/') + name);
    };
    TColumnMenu* m = menu();
    // Opened at (120, 40) in the window; the Down press highlights an item so the screenshot shows
    // a selection.
    m->popup(form->mapToGlobal(QPoint(120, 40)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m));
    press(Qt::Key_Down);
    EXPECT_TRUE(shootScreen(QStringLiteral("menu.png"), {m}));
    // "d" opens the DVD submenu through its &D accelerator.
    press(Qt::Key_D, QStringLiteral("d"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui(form).DVDD1->isVisible(); }));
    EXPECT_TRUE(shootScreen(QStringLiteral("menu-dvd.png"), {m, ui(form).DVDD1}));
    // The first Escape closes the DVD submenu and the second the main menu, which must then be
    // hidden.
    press(Qt::Key_Escape);
    press(Qt::Key_Escape);
    EXPECT_FALSE(m->isVisible());
}

}  // namespace

#include "window_test.moc"

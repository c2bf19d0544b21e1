// The main window's commands, one row each, and the context menu that
// carries them.
#include "app/vindaro1form.h"

#include "app/application.h"
#include "controls/columnmenu.h"
#include "controls/imagelist.h"

#include <QMenu>

namespace vindaro::app {

using namespace controls;

namespace {

// makeAction compares a row's key against this empty combination, so a row given kNoKey gets no
// shortcut at all.
constexpr QKeyCombination kNoKey{};
// These helpers let the shortcut column read as ctrl(Qt::Key_P) for Ctrl+P, or plain(Qt::Key_F10)
// for the key alone.
constexpr QKeyCombination ctrl(Qt::Key key) { return Qt::CTRL | key; }
constexpr QKeyCombination plain(Qt::Key key) { return QKeyCombination(key); }

// The enum is backed by bool, so rows read Plain or Checkable, yet makeAction can pass the value
// straight to setCheckable.
enum Check : bool { Plain = false, Checkable = true };

// One command of the window: where it is kept, its caption, keys, picture,
// check box, the handler it runs, and its hints (short: tool tip; long:
// status tip).
struct ActionRow {
    // Pointer to the window member that receives the created action; buildActions assigns through
    // it with this->*row.field.
    QAction* TVindaro1Form::*field;
    // The member's own name as text, supplied by FIELD. It becomes the action's object name, so a
    // lookup by object name finds the action under the same name as its member.
    const char* name;
    const char* caption;
    QKeyCombination shortcut;
    int image;   // index into the image list, -1 for none
    Check check;
    // Member function connected to the action's triggered signal; buildActions skips the
    // connection when it is null.
    void (TVindaro1Form::*handler)();
    // Rows that leave out the hints get empty strings, and makeAction sets a tip only when its
    // string has text.
    const char* hint = "";
    const char* longHint = "";
};

}  // namespace

// The window's table of commands; a friend of the window, which keeps its
// actions private.
struct CommandTable {
    // buildActions walks this array from first row to last. A row's position is therefore the
    // order in which its action is created and added to the window.
    static const ActionRow kActions[];
};

using F = TVindaro1Form;
// Expands one identifier into both the member pointer and its stringized name. This fills a row's
// first two columns so they cannot name different members.
#define FIELD(name) &F::name, #name
// Rows may share a picture, like ActionLoop1 and MenuLoop1, and still be separate actions with
// their own handlers and keys. ActionESC1 has an empty caption, so it shows no text and works
// through its Escape key.
const ActionRow CommandTable::kActions[] = {
    // field                         caption                       shortcut              picture           check      handler
    {FIELD(ActionPlay1),        "再生(&P)",                    ctrl(Qt::Key_P),      ImagePlay,        Plain,     &F::ActionPlay1Execute, "再生"},
    {FIELD(ActionStop1),        "停止(&S)",                    ctrl(Qt::Key_S),      ImageStop,        Plain,     &F::ActionStop1Execute, "停止"},
    {FIELD(ActionLoop1),        "ループ(&L)",                  kNoKey,               ImageLoop,        Checkable, &F::ActionLoop1Execute, "リピート"},
    {FIELD(MenuLoop1),          "リピート(&L)",                ctrl(Qt::Key_L),      ImageLoop,        Checkable, &F::SpeedButtonLoop1Click},
    {FIELD(ActionControl1),     "コントロール表示(&V)",        plain(Qt::Key_F10),   ImageControl,     Checkable, &F::ActionControl1Execute},
    {FIELD(ActionFullScreeen1), "フルスクリーン(&F)",          plain(Qt::Key_F11),   ImageFullScreen,  Checkable, &F::ActionFullScreeen1Execute, "フルスクリーン"},
    {FIELD(ActionTopMost1),     "常に最前面(&Z)",              kNoKey,               ImageTopMost,     Checkable, &F::ActionTopMost1Execute, "常に最前面"},
    {FIELD(MenuTopMost1),       "常に最前面(&Z)",              kNoKey,               ImageTopMost,     Checkable, &F::MenuTopMost1Click},
    {FIELD(ActionPriority1),    "優先度高(&T)",                kNoKey,               -1,               Checkable, &F::ActionPriority1Execute},
    {FIELD(ActionSM1),          "スナップモード(&M)",          kNoKey,               -1,               Checkable, &F::ActionSM1Execute},
    {FIELD(ActionSnap1),        "スナップショット(&N)",        ctrl(Qt::Key_C),      ImageCamera,      Plain,     &F::ActionSnap1Execute, "スナップショット"},
    {FIELD(ActionInfo1),        "コーデックの情報(&I)...",     kNoKey,               -1,               Plain,     &F::ActionInfo1Execute},
    {FIELD(ActionRelate1),      "関連づけ(&R)...",             kNoKey,               -1,               Plain,     &F::ActionRelate1Execute},
    {FIELD(ActionParent1),      "親フォルダを開く(&U)",        kNoKey,               ImageParent,      Plain,     &F::ActionParent1Execute, "親フォルダを開く"},
    {FIELD(ActionReset1),       "リセット",                    kNoKey,               ImageCross,       Plain,     &F::ActionReset1Execute, "Reset"},
    {FIELD(ActionESC1),         "",                            plain(Qt::Key_Escape), -1,              Plain,     &F::ActionESC1Execute},
    {FIELD(ActionOption1),      "RealOneファイル設定(&E)...",  kNoKey,               -1,               Plain,     &F::ActionOption1Execute},
    {FIELD(ActionDVDPlay1),     "開く(&O)",                    kNoKey,               ImageDiscDrive,   Plain,     &F::ActionDVDPlay1Execute},
    {FIELD(ActionDVDMenu1),     "ルート(&R)",                  kNoKey,               ImageList,        Plain,     &F::ActionDVDMenu1Execute},
    {FIELD(ActionDVDNext1),     "次(&N)",                      kNoKey,               ImageSkipForward, Plain,     &F::ActionDVDNext1Execute},
    {FIELD(ActionDVDPrev1),     "前(&P)",                      kNoKey,               ImageSkipBack,    Plain,     &F::ActionDVDPrev1Execute},
    {FIELD(FileOpen1),          "開く(&O)...",                 ctrl(Qt::Key_O),      ImageOpen,        Plain,     &F::FileOpen1Execute, "開く", "既存のファイルを開く"},
    {FIELD(FileExit1),          "閉じる(&X)",                  kNoKey,               ImageCross,       Plain,     &F::FileExit1Execute},
    {FIELD(BrowseURL1),         "作者ホームページ(&W)...",     kNoKey,               ImageGlobe,       Plain,     &F::BrowseURL1Execute},
    {FIELD(menuFont1),          "フォント(&N)...",             kNoKey,               -1,               Plain,     &F::menuFont1Click},
};
#undef FIELD

namespace {

// The action is parented to owner, so it is deleted together with the window.
QAction* makeAction(QWidget* owner, const QList<QIcon>& images, const ActionRow& row)
{
    auto* action = new QAction(QString::fromUtf8(row.caption), owner);
    action->setObjectName(QString::fromLatin1(row.name));
    // The range check means an index of -1, or one past the list's end, leaves the action without
    // an icon instead of reading outside the list.
    if (row.image >= 0 && row.image < images.size())
        action->setIcon(images.at(row.image));
    if (row.shortcut != kNoKey) {
        action->setShortcut(QKeySequence(row.shortcut));
        // This shows the key beside the caption in context menus, whatever the platform's default
        // for such menus is.
        action->setShortcutVisibleInContextMenu(true);
    }
    action->setCheckable(row.check);
    // The test reads the first character, so any hint with text sets the tip and an empty one
    // leaves it unset.
    if (*row.hint)
        action->setToolTip(QString::fromUtf8(row.hint));
    if (*row.longHint)
        action->setStatusTip(QString::fromUtf8(row.longHint));
    // The window carries every action, so that the shortcuts act wherever
    // the focus lies in it.
    owner->addAction(action);
    return action;
}

}  // namespace

// The image list must be filled before the loop, because makeAction takes every icon from it.
void TVindaro1Form::buildActions()
{
    ImageList1 = makeImageList();
    // A home page already set is kept; only an empty one gets the default.
    if (HomePageUrl.isEmpty())
        HomePageUrl = QStringLiteral("https://vindaro.example/");
    for (const ActionRow& row : CommandTable::kActions) {
        QAction* action = makeAction(this, ImageList1, row);
        // The created action is stored in the member that the row names. buildPopupMenu later
        // reads those members, so it must run after this.
        this->*row.field = action;
        if (row.handler)
            connectHandler(action, &QAction::triggered, row.handler);
    }
    // The repeat item's Ctrl+L acts only while the focus lies inside a
    // control that opens the context menu (opensPopupMenu), not anywhere in
    // the window as the commands' shortcuts do.
    removeAction(MenuLoop1);
    // With the action taken off the window, this context ties Ctrl+L to whatever widget the action
    // is added to and that widget's children.
    MenuLoop1->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    ActionControl1->setChecked(true);   // the control bar shows at start
    ActionInfo1->setEnabled(false);     // enabled once a graph exists

    // h1 .. h10: filled, shown and numbered each time the submenu opens.
    for (int i = 0; i < int(HistItems.size()); ++i) {
        // Slots are created once here and reused. Their number comes from HistItems' size, so that
        // size alone sets how many history entries can appear.
        QAction* item = new QAction(this);
        item->setObjectName(QStringLiteral("h%1").arg(i + 1));
        item->setIcon(ImageList1.value(ImageFilm));
        item->setVisible(false);
        HistItems[size_t(i)] = item;
        // i is captured by value, so each item reports its own slot, 0 for h1. runGuarded sends
        // any exception from H1to10Click to the error display instead of unwinding through Qt's
        // signal code.
        connect(item, &QAction::triggered, this,
                [this, i] { runGuarded([this, i] { H1to10Click(i); }); });
    }
}

// Needs buildActions to have run first, because every action added here is read from a member that
// buildActions fills.
void TVindaro1Form::buildPopupMenu()
{
    auto* menu = new TColumnMenu(this);
    menu->setObjectName(QStringLiteral("PopupMenu1"));
    // Qt normally merges neighbouring separators and hides those at the ends. Turning that off
    // keeps each named separator, including N5 and N1, which are added back to back at the end.
    menu->setSeparatorsCollapsible(false);
    PopupMenu1 = menu;

    // Each separator gets an object name, so it can be found by name like the actions are.
    const auto separator = [menu](const char* name) {
        menu->addSeparator()->setObjectName(QString::fromLatin1(name));
    };

    menu->addAction(ActionPlay1);
    menu->addAction(ActionStop1);
    menu->addAction(MenuLoop1);

    // The submenu is parented to the popup, so it is deleted with it.
    DVDD1 = new QMenu(QStringLiteral("DVD操作(&D)"), menu);
    DVDD1->setObjectName(QStringLiteral("DVDD1"));
    DVDD1->addActions({ActionDVDPlay1, ActionDVDMenu1, ActionDVDNext1, ActionDVDPrev1});
    menu->addMenu(DVDD1);

    separator("N6");
    menu->addAction(FileOpen1);

    Hist1 = new QMenu(QStringLiteral("履歴(&H)"), menu);
    Hist1->setObjectName(QStringLiteral("Hist1"));
    for (int i = int(HistItems.size()) - 1; i >= 0; --i)   // h10 at the top, h1 last
        Hist1->addAction(HistItems[size_t(i)]);
    // The history handler runs each time the submenu is about to show, which lets the entries be
    // refilled just before they are seen.
    connectHandler(Hist1, &QMenu::aboutToShow, &TVindaro1Form::Hist1Click);
    menu->addMenu(Hist1);

    menu->addActions({ActionParent1, ActionInfo1, ActionRelate1});
    separator("N4");
    menu->addAction(FileExit1);

    menu->addAction(ActionControl1);
    menu->setColumnBreak(ActionControl1);
    menu->addActions({MenuTopMost1, ActionFullScreeen1, ActionPriority1, menuFont1, ActionOption1});
    separator("N3");
    menu->addActions({ActionSM1, ActionSnap1});
    separator("N2");
    menu->addAction(BrowseURL1);
    // N7 is created with no text and disabled; here it only gets an object name, so other code can
    // reach it by that name.
    QAction* n7 = menu->addAction(QString());
    n7->setObjectName(QStringLiteral("N7"));
    n7->setEnabled(false);
    separator("N5");
    separator("N1");
    buildTrackMenus();

    // PopupMenu1Popup runs every time the menu is about to open, not once at build time.
    connectHandler(menu, &QMenu::aboutToShow, &TVindaro1Form::PopupMenu1Popup);
}

}  // namespace vindaro::app

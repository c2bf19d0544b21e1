// Loading the settings file into the window and saving the window's state
// back. The file's form, its location and the gates that keep it from being
// written live in the settings library; this file maps its values onto the
// window's actions, knob, font and rectangle.
//
// The rectangle: left and top are the outer window's position (QWidget::pos()
// of a top-level window includes its frame); width and height are the size
// that resize() takes, which is what the hide handler captures as well, so
// a saved rectangle comes back exactly. Without a window manager the two
// coincide; with one, the frame's decoration is added by it around that size.
#include "app/vindaro1form.h"

#include "app/application.h"
#include "app/paths/realmediapath.h"
#include "settings/settingslog.h"
#include "settings/settingsstore.h"
#include "settings/settingsvalues.h"
#include "controls/tsumami.h"

#include <QFile>
#include <QTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QToolButton>

#include <stdexcept>

namespace vindaro::app {

using settings::SettingsValues;

namespace {

// Where the settings live: the file named by VINDARO_SETTINGS_FILE when it is
// set (a chosen file is the user's own: no fixed-disk gate applies to it),
// otherwise beside the executable or in the user's configuration folder.
settings::SettingsLocation settingsLocation()
{
    const QByteArray chosen = qgetenv("VINDARO_SETTINGS_FILE");
    if (!chosen.isEmpty())
        return {QFileInfo(QFile::decodeName(chosen)).absoluteFilePath(), false};
    return settings::locateSettings();
}

// A font size beyond any screen's use (a damaged file) would make every
// repaint of the window crawl; such a size keeps the font's present one.
constexpr int kLargestFontPoints = 400;

// How long a run of knob changes must have settled before it is saved.
constexpr int kSaveSettleMs = 500;

int pointSizeOf(const QFont& font)
{
    if (font.pointSize() > 0)
        return font.pointSize();
    if (font.pointSizeF() > 0)
        return qMax(1, qRound(font.pointSizeF()));
    // A font sized in pixels: points at the screen's resolution.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    return qMax(1, qRound(font.pixelSize() * 72.0 / dpi));
}

const char* loadStateText(settings::IniFile::LoadState state)
{
    using LoadState = settings::IniFile::LoadState;
    switch (state) {
    case LoadState::Loaded: return "(read)";
    case LoadState::Empty: return "(no file: defaults)";
    case LoadState::TooLarge: return "(too large: defaults, never overwritten)";
    case LoadState::Unreadable: return "(unreadable: defaults, never overwritten)";
    case LoadState::NotText: return "(not text in the locale's encoding: defaults, never overwritten)";
    }
    return "";
}

void setChecked(QAction* action, bool on)
{
    if (action)
        action->setChecked(on);
}

void setDown(QToolButton* button, bool on)
{
    if (button)
        button->setChecked(on);
}

bool isChecked(const QAction* action)
{
    return action && action->isChecked();
}

}  // namespace

settings::SettingsStore& TVindaro1Form::settingsStore()
{
    if (!store_)
        store_ = std::make_shared<settings::SettingsStore>(settingsLocation());
    return *store_;
}

void TVindaro1Form::LoadSettings()
{
    settings::SettingsStore& store = settingsStore();
    const settings::IniFile file = store.load();
    qCInfo(lcSettings).noquote() << "load:" << store.path() << loadStateText(file.loadState());
    // Such a file (saved as UTF-16 by an editor, say) is never rewritten; the
    // user is told once, here, and the saves of this run pass in silence.
    if (file.loadState() == settings::IniFile::LoadState::NotText)
        showErrorLater(std::make_exception_ptr(std::runtime_error(
            QStringLiteral("設定ファイル「%1」はテキストとして読めないため、読み込まず、書き換えもしません。"
                           "設定はこの実行の間だけ保たれます。").arg(store.path()).toStdString())));

    // Keys that are missing or unusable keep what the window has now; the
    // options keep their fixed defaults.
    SettingsValues defaults;
    defaults.volume = TsumamiVol1 ? TsumamiVol1->Position() : defaults.volume;
    defaults.fontName = font().family();
    defaults.fontSize = pointSizeOf(font());
    defaults.fontBold = font().bold();
    defaults.fontItalic = font().italic();
    defaults.left = pos().x();
    defaults.top = pos().y();
    defaults.width = width();
    defaults.height = height();
    const SettingsValues v = settings::readSettings(file, defaults);

    S.HistoryList = v.history;

    setChecked(ActionLoop1, v.loop);
    setDown(SpeedButtonLoop1, v.loop);
    setChecked(MenuLoop1, v.loop);

    setChecked(ActionTopMost1, v.topMost);
    setDown(SpeedButtonTopMost1, v.topMost);
    setChecked(MenuTopMost1, v.topMost);
    // The window is not shown yet: changing the flag now costs no re-show.
    if (bool(windowFlags() & Qt::WindowStaysOnTopHint) != v.topMost)
        setWindowFlag(Qt::WindowStaysOnTopHint, v.topMost);

    setChecked(ActionControl1, v.control);
    if (PanelAll1)
        PanelAll1->setVisible(v.control);
    setChecked(ActionSM1, v.snap);

    // Writing the knob's position raises no change event: no volume reaches
    // the engine and nothing is saved until media is next opened.
    if (TsumamiVol1)
        TsumamiVol1->setPosition(v.volume);

    QFont windowFont = font();
    windowFont.setFamily(v.fontName);
    if (v.fontSize <= kLargestFontPoints)
        windowFont.setPointSize(v.fontSize);
    windowFont.setBold(v.fontBold);
    windowFont.setItalic(v.fontItalic);
    setFont(windowFont);
    if (DigiLabel1) {
        DigiLabel1->setFont(QFont());   // follows the window's font again
        makeDigiLabelLime();
    }

    S.SavedTop = v.top;
    S.SavedLeft = v.left;
    S.SavedWidth = v.width;
    S.SavedHeight = v.height;

    // Another player window already stands where the saved rectangle is:
    // this one takes the saved size but keeps the place it is given.
    // Without a saved place (first start) the window system places the window.
    const bool savedPlace = file.hasKey("RECT", "LEFT") || file.hasKey("RECT", "TOP");
    const bool takePosition = savedPlace && !OtherWindowExists();
    QRect window(takePosition ? QPoint(v.left, v.top) : pos(), QSize(v.width, v.height));
    if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
        window = settings::fitToWorkArea(window, screen->availableGeometry().size());
    if (takePosition || window.topLeft() != pos())
        move(window.topLeft());
    resize(window.size());

    real_->state().RealVolume = v.realVolume;
    real_->state().RealExtensions = v.realExtensions;
    setChecked(ActionPriority1, v.highPriority);

    // The home-page address may be set by hand in the file; the player never
    // writes it, so a file without it keeps its exact form.
    const QByteArray homePage = file.readString("SET", "HOMEPAGE", QByteArray());
    if (!homePage.isEmpty())
        HomePageUrl = QString::fromUtf8(homePage);

    qCDebug(lcSettings) << "loaded: history" << S.HistoryList.size() << "loop" << v.loop
                        << "topmost" << v.topMost << "control" << v.control << "snap" << v.snap
                        << "volume" << v.volume << "rect" << v.left << v.top << v.width << v.height
                        << (takePosition ? "(position taken)" : "(another window: size only)")
                        << "placed at" << window;
}

// A run of knob changes (a drag, a held key, a burst of calls from the
// desktop's controls) is saved once, when it has settled: each change alone
// would write and sync the whole file, and a burst of them froze the window.
void TVindaro1Form::ScheduleSave()
{
    if (!SaveTimer1) {
        SaveTimer1 = new QTimer(this);
        SaveTimer1->setSingleShot(true);
        SaveTimer1->setInterval(kSaveSettleMs);
        connect(SaveTimer1, &QTimer::timeout, this, [this] { runGuarded([this] { SaveSettings(); }); });
    }
    SaveTimer1->start();
}

void TVindaro1Form::SaveSettings()
{
    if (SaveTimer1)
        SaveTimer1->stop();   // this save writes what it waited for
    SettingsValues v;
    v.history = S.HistoryList;
    v.loop = isChecked(ActionLoop1);
    v.topMost = isChecked(ActionTopMost1);
    v.control = isChecked(ActionControl1);
    v.snap = isChecked(ActionSM1);
    v.highPriority = isChecked(ActionPriority1);
    v.volume = TsumamiVol1 ? TsumamiVol1->Position() : v.volume;
    v.fontName = font().family();
    v.fontSize = pointSizeOf(font());
    v.fontBold = font().bold();
    v.fontItalic = font().italic();
    v.top = S.SavedTop;
    v.left = S.SavedLeft;
    v.width = S.SavedWidth;
    v.height = S.SavedHeight;
    v.realVolume = real_->state().RealVolume;
    v.realExtensions = real_->state().RealExtensions;

    // A refused write is silent. A failed write is reported once per run of
    // failures, after the work that saved: it never stops an open, a close
    // or a command.
    settings::SettingsStore& store = settingsStore();
    try {
        const bool written = store.save(v);
        qCInfo(lcSettings) << (written ? "saved:" : "not saved:") << store.path();
    } catch (const settings::SettingsWriteError&) {
        qCInfo(lcSettings) << "not saved (write failed):" << store.path();
        showErrorLater(std::current_exception());
    }
}

// The new state takes effect at the next open; now it is only stored.
void TVindaro1Form::ActionSM1Execute()
{
    SaveSettings();
}

}  // namespace vindaro::app

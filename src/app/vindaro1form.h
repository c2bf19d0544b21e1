#pragma once
// TVindaro1Form: the player's one main window. It owns every component and the
// shared state; the operations live in the files of their subject:
//   vindaro1form.cpp  creation order, show/hide/close, exit, home page
//   paths.cpp         the three playback paths and the one dispatcher that
//                     picks the active one (paths/: graph, DVD, RealMedia)
//   layout.cpp        the widgets of the window, one function per area
//   actions.cpp       the table of the window's commands, the context menu
//   windowmodes.cpp   control bar shown or hidden, always on top, full screen,
//                     the cover panel and the pointer over the picture
//   input.cpp         keys, the Esc menu, the wheel; where input events go
//   queues.cpp        hand-off, pending-open queues, the open timer
//   opening.cpp       OpenFile / OpenURL and the end of every open
//   dvd.cpp           the DVD submenu and the navigator's events, handed to
//                     the DVD path; the screen saver held off
//   realmedia.cpp     the RealMedia handlers and the extension list dialog
//   transport.cpp     play, stop, repeat, end of clip, seek bar, rate, volume, close
//   status.cpp        the status panel text and its font
//   picture.cpp       colour knobs, reset, knobs following the engine
//   settingsglue.cpp  loading and saving the settings file
//   historymenu.cpp   the recent-file history menu
//   mediainfo.cpp     stream and content texts, the status hint, codec information
//   idlenoise.cpp     the moving noise while nothing is open
//   droptarget.cpp    drops of files and URLs onto the window
//   shellglue.cpp     priority, parent folder, file-type association
//   snapshot.cpp      the frame grabber at each open, the snapshot windows
//   subtitles.cpp     the subtitles' font, following the window's
//   tracks.cpp        the audio and subtitle track submenus
//   mpris.cpp         the desktop's player controls on the session bus
//   resume.cpp        files of the history opened where they were left
//
// What the component names stand for on screen:
//   VideoWindow         the picture (the noise while nothing is open)
//   PanelAll1           the control bar below the picture: Panel1 holds the
//                       seek bar DSTrackBar1, Panel2 the buttons
//                       (ButtonsPanel1), the knobs (TsumamiPanel1) and the
//                       status panel (DigiPanel1 with its text DigiLabel1)
//   HidePanel1          the cover panel over the control bar in full screen
//   SpeedButton*        the eight flat buttons; SpeedButton4 the knobs' reset
//   Tsumami*1           the six knobs: volume, rate, brightness, contrast,
//                       hue, saturation
//   PopupMenu1          the context menu; DVDD1 its DVD submenu, Hist1 the
//                       history, AudioTrack1 / SubtitleTrack1 the tracks
//   FullScreen1         the frameless window that carries the picture in full screen
//   OpenTimer1          drains the queues and moves the idle noise
//   FilterGraph1        the media engine; the DVD and RealMedia paths hold
//                       what only they need (the RealMedia window, its timer)
#include "app/application.h"
#include "app/paths/playbackpath.h"
#include "app/playerstate.h"

#include <QAction>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>

class QLabel;
class QFrame;
class QMenu;
class QTimer;
class QToolButton;
class QFontDialog;

namespace vindaro::engine {
class TFilterGraph;
class TVideoWindow;
enum class TrackKind;
struct DvdTimeCode;
}
namespace vindaro::controls {
class TDnDurl;
class TTsumami;
class TDSTrackBar;
}
namespace vindaro::platform {
class HandoffServer;
class WindowRegistry;
class ScreenSaverInhibitor;
class MprisService;
class MprisPlayerControl;
}
namespace vindaro::settings {
class SettingsStore;
}
namespace vindaro::test {
struct FormAccess;
}

namespace vindaro::app {

class NoiseScreen;
class FullScreenWindow;
class GraphPath;
class DvdPath;
class RealMediaPath;
class InputRouter;
class MprisGlue;
struct CommandTable;
struct ButtonTable;

// The open dialog's filter in its two-filter "name|patterns|name|patterns" form.
QString buildOpenDialogFilter(const QList<QByteArray>& extensions);

// Turns a filter of the form "name|patterns|name|patterns" into the form the
// file dialog takes, "name (patterns);;name (patterns)". The patterns are kept
// as written, duplicates included.
QString toQtFileDialogFilter(const QString& filter);

// The window's data members are private; tests reach the widgets through
// one header of their own (FormAccess), so a rename touches one place.
class TVindaro1Form : public QWidget, private PathHost {
    Q_OBJECT
public:
    static constexpr const char* kCaption = "Vindaro 日本語版";

    // `arguments` are the command-line names (bytes, as given), opened through
    // the queues. `registry` marks this window as a live player for other
    // processes; it may be null in tests.
    TVindaro1Form(NameList arguments, platform::WindowRegistry* registry,
                  QWidget* parent = nullptr);
    ~TVindaro1Form() override;

    PlayerState& state() { return S; }
    const PlayerState& state() const { return S; }

    // --- Playback paths (paths.cpp) ---
    // The path that plays now: RealMedia, else the DVD, else the graph
    // (which also stands for nothing open).
    PlaybackPath& activePath() const;
    // Something is open on any path.
    bool mediaOpen() const;

    // --- Start-up, queues and hand-off (queues.cpp) ---
    void WMCopyData(const QByteArray& record);   // one handed-over name
    void DnDurl1DropFile(const NameList& names);
    void DnDurl1DropURL(const QByteArray& text);
    void OpenTimer1Timer();
    void DrainQueues();   // steps 1 and 2 of the tick: the files, then the URLs
    void LaunchInstance(const Name& name);
    bool OtherWindowExists() const;
    void CommandLineStep(const NameList& arguments);

    // --- Opening (opening.cpp) ---
    void OpenFile(const Name& name);
    void OpenURL(const Name& name);
    bool IsRealExtension(const Name& name) const;
    void FilterGraph1RenderFinished();
    void SpeedButtonOpen1Click();
    void FileOpen1Execute();
    void FileOpen1Accept(const Name& fileName);

    // --- Transport (transport.cpp) ---
    void ActionPlay1Execute();
    void ActionStop1Execute();
    void ActionLoop1Execute();
    void SpeedButtonLoop1Click();
    void FilterGraph1GraphComplete();
    void FilterGraph1GraphPaused();
    void FilterGraph1Activate();
    void FilterGraph1GraphVideoSizeChanged(quint16 width, quint16 height);
    void DSTrackBar1Change();
    void TsumamiRate1Change();
    void TsumamiVol1Change();
    void ApplyVolume();
    void CloseMedia() override;

    // --- DVD (dvd.cpp) ---
    void OpenDVD(const Name& name) override;
    void ActionDVDPlay1Execute();
    void ActionDVDMenu1Execute();
    void ActionDVDNext1Execute();
    void ActionDVDPrev1Execute();
    void FilterGraph1DVDTitleChange(int title);
    void FilterGraph1DVDChapterStart(int chapter);
    void FilterGraph1DVDCurrentHMSFTime(engine::DvdTimeCode time);
    void FilterGraph1DVDDiscEjected();
    void FilterGraph1DVDDiscInserted();
    void FilterGraph1DVDErrorUnexpected();
    void DvdSeek();
    // Scans at the rate knob's speed (Alt+Right, Alt+Left).
    void DvdPlayForwards();
    void DvdPlayBackwards();
    // The DVD menu button under a point of the picture (video window
    // coordinates) is highlighted or activated. Nothing happens unless a DVD plays.
    void DvdSelectAtPosition(const QPoint& point);
    void DvdActivateAtPosition(const QPoint& point);
    // The screen saver and monitor power-off stay away while a graph is active.
    void HoldOffScreenSaver();

    // --- Status display (status.cpp) ---
    void UpdateDigiLabel() override;
    void DSTrackBar1Timer(qint64 positionMs, qint64 durationMs);
    void DigiPanel1Resize();
    void menuFont1Click();
    void FontDialog1Apply(const QFont& font);

    // --- Media information (mediainfo.cpp) ---
    void StreamInfo();
    void ContentInfo();
    void AppShowHint(const QPoint& globalPos);   // the status label's hint
    void ActionInfo1Execute();

    // --- Picture (picture.cpp) ---
    void TsumamiBright1Change();
    void TsumamiContrast1Change();
    void TsumamiHue1Change();
    void TsumamiSaturation1Change();
    void ActionReset1Execute();
    void RestoreColorDefaults();
    void SyncKnobs();

    // --- Settings and history (settingsglue.cpp, historymenu.cpp) ---
    void LoadSettings();
    void SaveSettings();
    // One save once a run of knob changes has settled (kSaveSettleMs).
    void ScheduleSave();
    void ReloadHistory();
    void AddHistory(const Name& name);
    void Hist1Click();
    void H1to10Click(int index);  // index 0..9 for h1..h10
    void ActionSM1Execute();

    // --- Window modes (windowmodes.cpp) ---
    void ActionControl1Execute();
    void ActionTopMost1Execute();
    void MenuTopMost1Click();
    void ActionFullScreeen1Execute();
    void PopupMenu1Popup();
    void PanelAll1Resize();                       // places the cover panel
    // Pointer moves and presses over the picture or the bare window, in the
    // video window's coordinates.
    void VideoWindowMouseMove(int x, int y);
    void VideoWindowMouseDown(Qt::MouseButton button, int x, int y);
    void HidePanel1MouseMove();
    // A move or press over the picture: the pointer shows until it rests.
    void pointerActivity();
    // The window's own events before their default handling; true when the
    // event was taken (a maximise request becomes full screen).
    bool WndProc(QEvent* event);
    bool fullScreen() const;
    // Places every window of the player above all others, or not.
    void placeOnTop(bool onTop);

    // --- Keyboard and mouse (input.cpp) ---
    // A key went down on the window, the picture or the seek bar. `key` is
    // Qt's key code, `modifiers` the Shift, Ctrl and Alt keys held.
    void FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void ActionESC1Execute();
    void FormMouseWheel(bool& handled);
    // The volume knob the keys turn: the RealMedia window's while RealMedia
    // plays, else the main one.
    controls::TTsumami* activeVolumeKnob() const;

    // --- Idle noise screen (idlenoise.cpp) ---
    void PaintIdlePicture();

    // --- Drop target (droptarget.cpp) ---
    void RegisterDropTarget(bool on);

    // --- Shell commands (shellglue.cpp) ---
    void ApplyPriority();
    void RestoreNormalPriority();
    void ActionPriority1Execute();
    void ActionParent1Execute();
    void ActionRelate1Execute();

    // --- RealMedia (realmedia.cpp) ---
    void RealPositionChange(qint32 positionMs, qint32 lengthMs);
    void RealTimer1Timer();
    void ActionOption1Execute();

    // --- Window lifecycle (vindaro1form.cpp) ---
    void bringToFront();   // restore from minimised, raise, activate
    void FileExit1Execute();
    void BrowseURL1Execute();

    // --- Snapshots (snapshot.cpp) ---
    void AttachSampleGrabber(bool attach);
    void ActionSnap1Execute();
    void CloseSnapshots();

    // --- Subtitles (subtitles.cpp) ---
    // The subtitles take the window's font family (called on every font change).
    void ApplySubtitleFont();

    // --- Track choice (tracks.cpp) ---
    // The audio and subtitle submenus at the end of the context menu.
    void buildTrackMenus();
    void EnableTrackMenus();   // each opens only while the medium has such tracks
    void FillTrackMenu(QMenu* menu, engine::TrackKind kind);
    void SelectTrack(engine::TrackKind kind, int index);

    // --- Desktop player controls (mpris.cpp) ---
    // Offers the player to the desktop's controls and media keys on the
    // session bus; without a bus the player runs as before.
    void PublishMpris();
    platform::MprisService* mprisService() const;   // null before PublishMpris

    // --- Resume (resume.cpp) ---
    // The file that stops being open leaves its position for the next open.
    void RecordResumePoint();
    // After an open, before playback: a file of the history starts where it was left.
    void ResumeWhereLeft();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class InputRouter;
    friend class MprisGlue;
    friend struct CommandTable;
    friend struct ButtonTable;
    friend struct test::FormAccess;

    // --- Components, named as the player names them ---
    engine::TFilterGraph* FilterGraph1 = nullptr;
    engine::TVideoWindow* VideoWindow = nullptr;
    controls::TDnDurl* DnDurl1 = nullptr;

    QFrame* HidePanel1 = nullptr;
    QFrame* PanelAll1 = nullptr;
    QFrame* Panel1 = nullptr;
    QFrame* Panel2 = nullptr;
    QFrame* ButtonsPanel1 = nullptr;
    QFrame* TsumamiPanel1 = nullptr;
    QFrame* DigiPanel1 = nullptr;
    QLabel* DigiLabel1 = nullptr;
    controls::TDSTrackBar* DSTrackBar1 = nullptr;

    QToolButton* SpeedButtonPlay1 = nullptr;
    QToolButton* SpeedButtonStop1 = nullptr;
    QToolButton* SpeedButtonLoop1 = nullptr;
    QToolButton* SpeedButtonSnap2 = nullptr;
    QToolButton* SpeedButtonOpen1 = nullptr;
    QToolButton* SpeedButtonParent1 = nullptr;
    QToolButton* SpeedButtonFullScreen1 = nullptr;
    QToolButton* SpeedButtonTopMost1 = nullptr;
    QToolButton* SpeedButton4 = nullptr;   // reset

    controls::TTsumami* TsumamiVol1 = nullptr;
    controls::TTsumami* TsumamiRate1 = nullptr;
    controls::TTsumami* TsumamiContrast1 = nullptr;
    controls::TTsumami* TsumamiBright1 = nullptr;
    controls::TTsumami* TsumamiHue1 = nullptr;
    controls::TTsumami* TsumamiSaturation1 = nullptr;

    QAction* ActionPlay1 = nullptr;
    QAction* ActionStop1 = nullptr;
    QAction* ActionLoop1 = nullptr;
    QAction* ActionControl1 = nullptr;
    QAction* ActionFullScreeen1 = nullptr;
    QAction* ActionTopMost1 = nullptr;
    QAction* ActionPriority1 = nullptr;
    QAction* ActionSM1 = nullptr;
    QAction* ActionSnap1 = nullptr;
    QAction* ActionInfo1 = nullptr;
    QAction* ActionRelate1 = nullptr;
    QAction* ActionParent1 = nullptr;
    QAction* ActionReset1 = nullptr;
    QAction* ActionESC1 = nullptr;
    QAction* ActionOption1 = nullptr;
    QAction* ActionDVDPlay1 = nullptr;
    QAction* ActionDVDMenu1 = nullptr;
    QAction* ActionDVDNext1 = nullptr;
    QAction* ActionDVDPrev1 = nullptr;
    QAction* FileOpen1 = nullptr;
    QAction* FileExit1 = nullptr;
    QAction* BrowseURL1 = nullptr;
    QAction* MenuLoop1 = nullptr;
    QAction* MenuTopMost1 = nullptr;
    QAction* menuFont1 = nullptr;

    QMenu* PopupMenu1 = nullptr;
    QMenu* DVDD1 = nullptr;
    QMenu* Hist1 = nullptr;
    QMenu* AudioTrack1 = nullptr;      // "音声トラック(&A)"
    QMenu* SubtitleTrack1 = nullptr;   // "字幕トラック(&B)"
    std::array<QAction*, 10> HistItems{};   // h1 .. h10

    QTimer* OpenTimer1 = nullptr;
    QTimer* HintTimer1 = nullptr;   // rebuilds the status hint while the pointer rests
    QTimer* SaveTimer1 = nullptr;   // the save after a run of knob changes
    QTimer* CursorTimer1 = nullptr; // hides the pointer resting over the picture

    // The frameless window that carries the picture in full screen.
    FullScreenWindow* FullScreen1 = nullptr;

    QList<QIcon> ImageList1;                 // the 24 pictures, by index
    QString OpenDialogFilter;                // the open dialog's filter text
    QString HomePageUrl;                     // BrowseURL1's address

    // The three playback paths, made once the widgets they drive exist.
    std::unique_ptr<GraphPath> graph_;
    std::unique_ptr<DvdPath> dvd_;
    std::unique_ptr<RealMediaPath> real_;
    void setUpPaths();

    // What the paths ask of the window.
    PlayerState& shared() override { return S; }
    void repaintStatus() override;
    void finishOpen(const OpenEnd& end) override;
    bool repeatOn() const override;
    QMenu* contextMenu() const override { return PopupMenu1; }
    void toggleFullScreen() override;
    void pointerMovedOverPicture(QPoint at) override;

    void FormCreate(const NameList& arguments);
    bool queuesEmpty() const;
    // Drains the queues on the next turn of the event loop when a feeder
    // found them empty before it queued.
    void OpenSoonIfFirst(bool nothingWaited);
    void FormShow();
    void FormHide();
    bool FormCloseQuery();

    // Connects `signal` of `sender` to one of this window's handlers, run
    // guarded so that an error ends only that handler.
    template <typename Sender, typename Signal>
    void connectHandler(const Sender* sender, Signal signal, void (TVindaro1Form::*handler)())
    {
        connect(sender, signal, this,
                [this, handler] { runGuarded([this, handler] { (this->*handler)(); }); });
    }
    // The status label draws in lime, whatever font it takes.
    void makeDigiLabelLime();

    // Built by actions.cpp and layout.cpp during FormCreate.
    void buildActions();
    void buildPopupMenu();
    void buildLayout();
    QWidget* buildVideoArea();
    QWidget* buildSeekRow();
    QWidget* buildButtons();
    QWidget* buildKnobs();
    QWidget* buildStatusPanel();
    void opensPopupMenu(QWidget* widget);
    void connectComponents();
    void setUpMediaInfo();
    void setUpDvd();
    void createDropTarget();
    void createNoiseScreen();
    void setUpWindowModes();
    void setUpInput();
    void moveControlBar(bool intoPicture);
    void placeControlBarInPicture();
    void hideRestingPointer();
    bool isPlayerWindow(const QWidget* w) const;
    void placeShownWindow(QWidget* w);
    // Where the window stood when it went full screen, for the save at the
    // hide and the return (windowmodes.cpp): its client area (empty while
    // windowed) and its frame's top left.
    QRect windowed_;
    QPoint windowedFrame_;
    // The frame's edges around the normal window, as last seen when it was
    // activated: a maximise may change them before it is reported.
    QMargins normalFrameMargins_;
    QPoint normalFrameCorner(const QRect& client) const;
    // A maximise from the window manager turns into full screen once the
    // manager has the normal window back in place (looks 10 ms apart).
    static constexpr int kNormalPlaceLooks = 200;
    std::optional<QRect> settledNormalPlace(QSize size, QPoint* frameCorner) const;
    void fullScreenFromMaximise(QRect seen, QPoint seenFrame, int looksLeft);

    // The settings file, for the life of the window (settingsglue.cpp).
    // Shared rather than unique so this header needs no complete type.
    settings::SettingsStore& settingsStore();
    std::shared_ptr<settings::SettingsStore> store_;
    QList<QPointer<QWidget>> snapForms_;   // the snapshot windows still open (snapshot.cpp)
    std::shared_ptr<NoiseScreen> noise_;   // ZapBitmap and NoiseBitmap
    std::shared_ptr<platform::ScreenSaverInhibitor> screenSaver_;   // held while a graph is active
    // The desktop's controls (mpris.cpp); the service goes before the glue it reads.
    std::shared_ptr<platform::MprisPlayerControl> mprisGlue_;
    std::shared_ptr<platform::MprisService> mpris_;

    // Resume (resume.cpp): the status panel tells once that playback resumed.
    QTimer* ResumeNoticeTimer1 = nullptr;
    QString resumeNotice_;
    bool fileTakesPartInResume() const;
    void ShowResumeNotice(qint64 positionMs);
    void EndResumeNotice();
    std::optional<QString> resumeNotice() const;

    PlayerState S;
    platform::WindowRegistry* registry_ = nullptr;
};

}  // namespace vindaro::app

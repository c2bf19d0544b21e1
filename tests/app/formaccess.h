/*
 * Gives tests named access to the main window's private widgets and playback paths. ui() builds a
 * FormAccess from a form; it binds references to the pointer members the form holds for its
 * widgets, actions, menus and timers, and forwards to the form's graph, DVD and RealMedia paths.
 * Because each such field refers to the form's own pointer, a pointer the form later replaces or
 * first creates, such as the save timer, shows through a FormAccess built earlier. The three
 * RealMedia fields are read only once, when the FormAccess is built. A FormAccess holds the form
 * by reference and must not outlive it, so ui(form) is best used as a short-lived value inside one
 * expression.
 */
#pragma once
// The one place where tests reach inside the main window: its widgets and
// timers under the names the window gives them, and the playback paths with
// their state. Tests write ui(form).DigiLabel1, ui(form).dvd().state(); a
// widget renamed in the window is renamed here only.
#include "app/fullscreen.h"
#include "app/paths/dvdpath.h"
#include "app/paths/graphpath.h"
#include "app/paths/realmediapath.h"
#include "app/vindaro1form.h"

#include <memory>

namespace vindaro::test {

struct FormAccess {
    // Building a FormAccess needs the form's RealMedia path to exist, since the last three values
    // are fetched from it here. Every other field only binds a reference and reads nothing yet.
    explicit FormAccess(app::TVindaro1Form& f)
        : FilterGraph1(f.FilterGraph1),
          VideoWindow(f.VideoWindow),
          DnDurl1(f.DnDurl1),
          HidePanel1(f.HidePanel1),
          PanelAll1(f.PanelAll1),
          Panel1(f.Panel1),
          Panel2(f.Panel2),
          ButtonsPanel1(f.ButtonsPanel1),
          TsumamiPanel1(f.TsumamiPanel1),
          DigiPanel1(f.DigiPanel1),
          DigiLabel1(f.DigiLabel1),
          DSTrackBar1(f.DSTrackBar1),
          SpeedButtonPlay1(f.SpeedButtonPlay1),
          SpeedButtonStop1(f.SpeedButtonStop1),
          SpeedButtonLoop1(f.SpeedButtonLoop1),
          SpeedButtonSnap2(f.SpeedButtonSnap2),
          SpeedButtonOpen1(f.SpeedButtonOpen1),
          SpeedButtonParent1(f.SpeedButtonParent1),
          SpeedButtonFullScreen1(f.SpeedButtonFullScreen1),
          SpeedButtonTopMost1(f.SpeedButtonTopMost1),
          SpeedButton4(f.SpeedButton4),
          TsumamiVol1(f.TsumamiVol1),
          TsumamiRate1(f.TsumamiRate1),
          TsumamiContrast1(f.TsumamiContrast1),
          TsumamiBright1(f.TsumamiBright1),
          TsumamiHue1(f.TsumamiHue1),
          TsumamiSaturation1(f.TsumamiSaturation1),
          ActionPlay1(f.ActionPlay1),
          ActionStop1(f.ActionStop1),
          ActionLoop1(f.ActionLoop1),
          ActionControl1(f.ActionControl1),
          ActionFullScreeen1(f.ActionFullScreeen1),
          ActionTopMost1(f.ActionTopMost1),
          ActionPriority1(f.ActionPriority1),
          ActionSM1(f.ActionSM1),
          ActionSnap1(f.ActionSnap1),
          ActionInfo1(f.ActionInfo1),
          ActionRelate1(f.ActionRelate1),
          ActionParent1(f.ActionParent1),
          ActionReset1(f.ActionReset1),
          ActionESC1(f.ActionESC1),
          ActionOption1(f.ActionOption1),
          ActionDVDPlay1(f.ActionDVDPlay1),
          ActionDVDMenu1(f.ActionDVDMenu1),
          ActionDVDNext1(f.ActionDVDNext1),
          ActionDVDPrev1(f.ActionDVDPrev1),
          FileOpen1(f.FileOpen1),
          FileExit1(f.FileExit1),
          BrowseURL1(f.BrowseURL1),
          MenuLoop1(f.MenuLoop1),
          MenuTopMost1(f.MenuTopMost1),
          menuFont1(f.menuFont1),
          PopupMenu1(f.PopupMenu1),
          DVDD1(f.DVDD1),
          Hist1(f.Hist1),
          AudioTrack1(f.AudioTrack1),
          SubtitleTrack1(f.SubtitleTrack1),
          HistItems(f.HistItems),
          OpenTimer1(f.OpenTimer1),
          HintTimer1(f.HintTimer1),
          CursorTimer1(f.CursorTimer1),
          SaveTimer1(f.SaveTimer1),
          FullScreen1(f.FullScreen1),
          ImageList1(f.ImageList1),
          OpenDialogFilter(f.OpenDialogFilter),
          HomePageUrl(f.HomePageUrl),
          RealForm(f.real_->realForm()),
          RealAudio1(f.real_->component()),
          RealTimer1(f.real_->timer()),
          form_(f)
    {
    }

    // This is a reference to the form's own pointer, not a copy of it, so reading it always gives
    // what the form holds at that moment.
    engine::TFilterGraph*& FilterGraph1;
    engine::TVideoWindow*& VideoWindow;
    controls::TDnDurl*& DnDurl1;
    QFrame*& HidePanel1;
    QFrame*& PanelAll1;
    QFrame*& Panel1;
    QFrame*& Panel2;
    QFrame*& ButtonsPanel1;
    QFrame*& TsumamiPanel1;
    QFrame*& DigiPanel1;
    QLabel*& DigiLabel1;
    controls::TDSTrackBar*& DSTrackBar1;
    QToolButton*& SpeedButtonPlay1;
    QToolButton*& SpeedButtonStop1;
    QToolButton*& SpeedButtonLoop1;
    QToolButton*& SpeedButtonSnap2;
    QToolButton*& SpeedButtonOpen1;
    QToolButton*& SpeedButtonParent1;
    QToolButton*& SpeedButtonFullScreen1;
    QToolButton*& SpeedButtonTopMost1;
    QToolButton*& SpeedButton4;
    controls::TTsumami*& TsumamiVol1;
    controls::TTsumami*& TsumamiRate1;
    controls::TTsumami*& TsumamiContrast1;
    controls::TTsumami*& TsumamiBright1;
    controls::TTsumami*& TsumamiHue1;
    controls::TTsumami*& TsumamiSaturation1;
    QAction*& ActionPlay1;
    QAction*& ActionStop1;
    QAction*& ActionLoop1;
    QAction*& ActionControl1;
    QAction*& ActionFullScreeen1;
    QAction*& ActionTopMost1;
    QAction*& ActionPriority1;
    QAction*& ActionSM1;
    QAction*& ActionSnap1;
    QAction*& ActionInfo1;
    QAction*& ActionRelate1;
    QAction*& ActionParent1;
    QAction*& ActionReset1;
    QAction*& ActionESC1;
    QAction*& ActionOption1;
    QAction*& ActionDVDPlay1;
    QAction*& ActionDVDMenu1;
    QAction*& ActionDVDNext1;
    QAction*& ActionDVDPrev1;
    QAction*& FileOpen1;
    QAction*& FileExit1;
    QAction*& BrowseURL1;
    QAction*& MenuLoop1;
    QAction*& MenuTopMost1;
    QAction*& menuFont1;
    QMenu*& PopupMenu1;
    QMenu*& DVDD1;
    QMenu*& Hist1;
    QMenu*& AudioTrack1;
    QMenu*& SubtitleTrack1;
    // This is the form's array itself, so the ten history slots are read, and may be changed, in
    // place.
    std::array<QAction*, 10>& HistItems;
    QTimer*& OpenTimer1;
    QTimer*& HintTimer1;
    QTimer*& CursorTimer1;
    QTimer*& SaveTimer1;   // made at the first save that waits for knob changes to settle
    app::FullScreenWindow*& FullScreen1;
    QList<QIcon>& ImageList1;
    QString& OpenDialogFilter;
    QString& HomePageUrl;

    // The RealMedia window, its component and its timer, while a clip is open.
    realmedia::TRealForm* const RealForm;
    // Copied from the RealMedia path when this FormAccess was built. After a clip opens or closes,
    // call ui(form) again to see the new values.
    realmedia::IRealAudio* const RealAudio1;
    QTimer* const RealTimer1;

    // These dereference the form's path objects at each call, so they need the form, and the path
    // in question, to still exist.
    app::GraphPath& graphPath() const { return *form_.graph_; }
    app::DvdPath& dvd() const { return *form_.dvd_; }
    app::RealMediaPath& real() const { return *form_.real_; }
    // The DVD navigator while a DVD volume is open, else null.
    engine::TDvdNavigator* DvdControl() const { return dvd().DvdControl(); }
    // Asks the DVD path itself whether it is open, which is a separate question from whether
    // DvdControl currently gives a navigator.
    bool DvdPathOpen() const { return dvd().isOpen(); }

private:
    // Used only by the path accessors above; the form keeps ownership of everything reached
    // through it.
    app::TVindaro1Form& form_;
};

// Returns a fresh FormAccess on each call, so its RealMedia fields are current as of this call.
inline FormAccess ui(app::TVindaro1Form& form)
{
    return FormAccess(form);
}

// Lets tests pass the fixture's owning pointer as it is; that pointer must be non-null.
inline FormAccess ui(const std::unique_ptr<app::TVindaro1Form>& form)
{
    return FormAccess(*form);
}

}  // namespace vindaro::test

using vindaro::test::ui;

// The window's DVD glue: the DVD submenu's commands and the navigator's
// events go to the DVD path (paths/dvdpath.cpp), and the screen saver is held
// off while any graph is active.
#include "app/vindaro1form.h"

#include "app/logging.h"
#include "app/paths/dvdpath.h"
#include "engine/dvdnavigator.h"
#include "engine/filtergraph.h"
#include "platform/screensaver.h"

namespace vindaro::app {

using engine::DvdTimeCode;

void TVindaro1Form::setUpDvd()
{
    using engine::TFilterGraph;
    connect(FilterGraph1, &TFilterGraph::OnDVDTitleChange, this,
            [this](int title) { runGuarded([&] { FilterGraph1DVDTitleChange(title); }); });
    connect(FilterGraph1, &TFilterGraph::OnDVDChapterStart, this,
            [this](int chapter) { runGuarded([&] { FilterGraph1DVDChapterStart(chapter); }); });
    connect(FilterGraph1, &TFilterGraph::OnDVDCurrentHMSFTime, this,
            [this](DvdTimeCode time) { runGuarded([&] { FilterGraph1DVDCurrentHMSFTime(time); }); });
    connectHandler(FilterGraph1, &TFilterGraph::OnDVDDiscEjected, &TVindaro1Form::FilterGraph1DVDDiscEjected);
    connectHandler(FilterGraph1, &TFilterGraph::OnDVDDiscInserted, &TVindaro1Form::FilterGraph1DVDDiscInserted);
    connectHandler(FilterGraph1, &TFilterGraph::OnDVDErrorUnexpected,
                   &TVindaro1Form::FilterGraph1DVDErrorUnexpected);
    FilterGraph1->setWatchingForDiscs(true);
    screenSaver_ = std::make_shared<platform::ScreenSaverInhibitor>(QStringLiteral("Vindaro"));
    connectHandler(FilterGraph1, &TFilterGraph::stateChanged, &TVindaro1Form::HoldOffScreenSaver);
}

// `name` is a folder, an .IFO of one, or empty for the default drive. Every
// failure closes silently.
void TVindaro1Form::OpenDVD(const Name& name)
{
    try {
        if (mediaOpen())
            CloseMedia();
        ApplyPriority();
        S.CurrentFile = name;
        dvd_->OpenDVD(name);
    } catch (...) {
        CloseMedia();
    }
}

void TVindaro1Form::ActionDVDPlay1Execute()
{
    OpenDVD(Name());
}

void TVindaro1Form::ActionDVDMenu1Execute()
{
    dvd_->showRootMenu();
}

// A DVD's chapters, or those of a file that declares some.
void TVindaro1Form::ActionDVDNext1Execute()
{
    activePath().playNextChapter();
}

void TVindaro1Form::ActionDVDPrev1Execute()
{
    activePath().playPrevChapter();
}

void TVindaro1Form::FilterGraph1DVDTitleChange(int title)
{
    dvd_->titleChange(title);
}

void TVindaro1Form::FilterGraph1DVDChapterStart(int chapter)
{
    dvd_->chapterStart(chapter);
}

void TVindaro1Form::FilterGraph1DVDCurrentHMSFTime(DvdTimeCode time)
{
    dvd_->currentTime(time);
}

void TVindaro1Form::DvdSeek()
{
    dvd_->DvdSeek();
}

void TVindaro1Form::FilterGraph1DVDDiscEjected()
{
    qCInfo(lcOpen) << "DVD volume ejected";
    CloseMedia();
}

void TVindaro1Form::FilterGraph1DVDDiscInserted()
{
    OpenDVD(Name());
}

void TVindaro1Form::FilterGraph1DVDErrorUnexpected()
{
    qCInfo(lcOpen) << "DVD error: closing";
    CloseMedia();
}

// Any active graph, files and URLs too, holds the screen saver off; the
// inhibit goes when the graph does.
void TVindaro1Form::HoldOffScreenSaver()
{
    if (screenSaver_)
        screenSaver_->setInhibited(FilterGraph1->active(), QStringLiteral("playing media"));
}

void TVindaro1Form::DvdSelectAtPosition(const QPoint& at)
{
    dvd_->DvdSelectAtPosition(at);
}

void TVindaro1Form::DvdActivateAtPosition(const QPoint& at)
{
    dvd_->DvdActivateAtPosition(at);
}

void TVindaro1Form::DvdPlayForwards()
{
    dvd_->DvdPlayForwards();
}

void TVindaro1Form::DvdPlayBackwards()
{
    dvd_->DvdPlayBackwards();
}

}  // namespace vindaro::app

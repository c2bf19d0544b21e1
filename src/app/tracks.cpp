// The window's glue for track choice: two submenus at the end of the
// context menu list the audio and subtitle tracks of the open medium, filled
// each time they open, and hand the choice to the graph.
#include "app/vindaro1form.h"

#include "engine/filtergraph.h"
#include "engine/tracks.h"
#include "func/func.h"

#include <QActionGroup>
#include <QMenu>

namespace vindaro::app {

using engine::TrackKind;

void TVindaro1Form::buildTrackMenus()
{
    const auto addTrackMenu = [this](const char* name, const QString& caption, TrackKind kind) {
        auto* menu = new QMenu(caption, PopupMenu1);
        menu->setObjectName(QString::fromLatin1(name));
        connect(menu, &QMenu::aboutToShow, this,
                [this, menu, kind] { runGuarded([this, menu, kind] { FillTrackMenu(menu, kind); }); });
        PopupMenu1->addMenu(menu);
        return menu;
    };
    AudioTrack1 = addTrackMenu("AudioTrack1", QStringLiteral("音声トラック(&A)"), TrackKind::Audio);
    SubtitleTrack1 = addTrackMenu("SubtitleTrack1", QStringLiteral("字幕トラック(&B)"), TrackKind::Text);
    EnableTrackMenus();
}

void TVindaro1Form::EnableTrackMenus()
{
    const bool graph = FilterGraph1 && FilterGraph1->active();
    AudioTrack1->setEnabled(graph && !FilterGraph1->tracks().tracks(TrackKind::Audio).isEmpty());
    SubtitleTrack1->setEnabled(graph && !FilterGraph1->tracks().tracks(TrackKind::Text).isEmpty());
}

// One radio item per track, the present one checked; the subtitle menu
// starts with "なし", checked while subtitles are off.
void TVindaro1Form::FillTrackMenu(QMenu* menu, TrackKind kind)
{
    menu->clear();
    qDeleteAll(menu->findChildren<QActionGroup*>(Qt::FindDirectChildrenOnly));
    if (!FilterGraph1 || !FilterGraph1->active())
        return;
    auto* group = new QActionGroup(menu);
    const int current = FilterGraph1->tracks().current(kind);
    const auto addItem = [&](const QString& caption, int index) {
        QAction* item = menu->addAction(caption);
        item->setCheckable(true);
        item->setChecked(index == current);
        group->addAction(item);
        connect(item, &QAction::triggered, this,
                [this, kind, index] { runGuarded([this, kind, index] { SelectTrack(kind, index); }); });
    };
    if (kind == TrackKind::Text)
        addItem(QStringLiteral("なし"), -1);
    for (const engine::MediaTrack& track : FilterGraph1->tracks().tracks(kind))
        addItem(func::TrackCaption(track.index + 1, track.language, track.codec, track.title), track.index);
}

void TVindaro1Form::SelectTrack(TrackKind kind, int index)
{
    if (FilterGraph1 && FilterGraph1->active())
        FilterGraph1->tracks().select(kind, index);
}

}  // namespace vindaro::app

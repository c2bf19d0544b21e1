// The desktop's player controls and media keys (MPRIS on the session bus):
// what they show is read from the window, and what they ask for runs the
// window's own handlers, so the knobs, the seek bar and the status panel
// follow as they do for the same command from the window.
#include "app/vindaro1form.h"

#include "app/knobmapping.h"
#include "app/logging.h"
#include "controls/dstrackbar.h"
#include "controls/tsumami.h"
#include "engine/filtergraph.h"
#include "engine/urischemes.h"
#include "engine/mediacontent.h"
#include "platform/mpris.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QTimer>
#include <QUrl>

namespace vindaro::app {

namespace {

using platform::MprisNowPlaying;
using platform::MprisStatus;
using platform::MprisTags;

constexpr qint64 kUsPerMs = 1000;
constexpr qint64 kUsPerSecond = 1000 * 1000;

// The title when no tag gives one: the file's name, the last part of an
// address, or the address itself.
QString titleFromName(const Name& name, const PlaybackPath& path)
{
    if (name.isEmpty())
        return path.unnamedTitle();
    if (name.startsWith('/'))
        return QFile::decodeName(name.mid(name.lastIndexOf('/') + 1));
    const QString text = QString::fromLocal8Bit(name);
    const QString last = QUrl(text).fileName();
    return last.isEmpty() ? text : last;
}

QString urlOfName(const Name& name, const PlaybackPath& path)
{
    if (name.isEmpty())
        return path.unnamedUrl();
    if (name.startsWith('/'))
        return QString::fromLatin1(QUrl::fromLocalFile(QFile::decodeName(name)).toEncoded());
    return QString::fromLocal8Bit(name);
}

QStringList listOf(const std::optional<QString>& item)
{
    return item && !item->isEmpty() ? QStringList{*item} : QStringList{};
}

MprisTags tagsOf(const engine::TMediaContent& content)
{
    MprisTags tags;
    tags.artists = listOf(content.AuthorName());
    tags.album = content.Album().value_or(QString());
    tags.albumArtists = listOf(content.AlbumArtist());
    tags.genres = listOf(content.Genre());
    tags.composers = listOf(content.Composer());
    tags.comment = content.Description().value_or(QString());
    tags.trackNumber = int(content.TrackNumber().value_or(0));
    tags.discNumber = int(content.DiscNumber().value_or(0));
    tags.date = content.Date().value_or(QString());
    return tags;
}

MprisStatus statusOf(PlayState state)
{
    switch (state) {
    case PlayState::Playing: return MprisStatus::Playing;
    case PlayState::Paused: return MprisStatus::Paused;
    default: return MprisStatus::Stopped;
    }
}

}  // namespace

// The window as the bus sees it. Every command runs guarded: an error ends
// it at the window's error display and never reaches the bus code.
class MprisGlue : public platform::MprisPlayerControl {
public:
    explicit MprisGlue(TVindaro1Form& form) : form_(form) {}

    // A new graph is made for every open through the graph.
    void graphActivated() { ++activations_; }

    MprisNowPlaying nowPlaying() const override
    {
        const PlayerState& s = form_.state();
        MprisNowPlaying now;
        now.volume = form_.activeVolumeKnob() ? form_.activeVolumeKnob()->Position() / 100.0 : 0;
        now.rate = rateForKnob(form_.TsumamiRate1->Position());
        now.repeat = form_.repeatOn();
        const PlaybackPath& path = form_.activePath();
        if (!path.isOpen())
            return now;
        now.trackNumber = trackNumber();
        now.status = statusOf(path.playState());
        now.lengthUs = path.lengthMs() * kUsPerMs;
        now.canPlay = now.canPause = path.canPlay();
        now.canSeek = now.lengthUs > 0;
        now.canGoNext = now.canGoPrevious = path.hasChapters();
        const engine::TMediaContent* content = path.content();
        const QString tagTitle = content ? content->Title().value_or(QString()) : QString();
        now.title = !tagTitle.isEmpty() ? tagTitle : titleFromName(s.CurrentFile, path);
        if (content)
            now.tags = tagsOf(*content);
        now.url = urlOfName(s.CurrentFile, path);
        return now;
    }

    qint64 positionUs() const override
    {
        return form_.activePath().positionMs() * kUsPerMs;
    }

    void raise() override { guarded([this] { form_.bringToFront(); }); }

    // The exit command; with media open the first one only closes the media.
    void quit() override
    {
        QTimer::singleShot(0, &form_, [this] {
            guarded([this] {
                // A box that waits for an answer (an error shown) would keep
                // the process alive with only itself: it is closed first.
                while (QWidget* modal = QApplication::activeModalWidget()) {
                    if (auto* dialog = qobject_cast<QDialog*>(modal))
                        dialog->reject();
                    else
                        modal->close();
                    if (QApplication::activeModalWidget() == modal)
                        break;
                }
                form_.FileExit1Execute();
                if (form_.isVisible() || form_.fullScreen())
                    form_.FileExit1Execute();
            });
        });
    }

    void play() override { guarded([this] { form_.ActionPlay1Execute(); }); }

    // Stop while playing pauses where it stands, on every path.
    void pause() override { guarded([this] { form_.ActionStop1Execute(); }); }

    // Stop as the window's stop button twice: pause, then rewind and stop.
    void stop() override
    {
        guarded([this] {
            if (nowPlaying().status == MprisStatus::Playing)
                form_.ActionStop1Execute();
            if (form_.activePath().secondStopRewinds())
                form_.ActionStop1Execute();
        });
    }

    void next() override { guarded([this] { form_.ActionDVDNext1Execute(); }); }
    void previous() override { guarded([this] { form_.ActionDVDPrev1Execute(); }); }

    // The graph is sought by the seek bar itself; on the RealMedia and DVD
    // paths moving the bar is the seek, in whole seconds.
    void seekTo(qint64 positionUs) override
    {
        guarded([&] {
            controls::TDSTrackBar& bar = *form_.DSTrackBar1;
            if (!form_.activePath().seekBarCountsSeconds()) {
                busSeekUs_ = positionUs;
                bar.seekGraphTo(positionUs / kUsPerMs);   // announced by the bar's OnSetPos
                busSeekUs_.reset();
                return;
            }
            const int seconds = int(positionUs / kUsPerSecond);
            if (bar.position() == seconds)
                form_.DSTrackBar1Change();
            else
                bar.setPosition(seconds);
            if (seek_)
                seek_(qint64(seconds) * kUsPerSecond);
        });
    }

    // The knob is turned as if dragged to the place.
    void setVolume(double volume) override
    {
        guarded([&] { turnKnob(form_.activeVolumeKnob(), qRound(volume * 100)); });
    }

    void setRate(double rate) override
    {
        guarded([&] { turnKnob(form_.TsumamiRate1, knobForRate(rate)); });
    }

    // As the repeat button: only a change toggles it.
    void setRepeat(bool on) override
    {
        guarded([&] {
            if (form_.repeatOn() != on)
                form_.ActionLoop1->trigger();
        });
    }

    void openFile(const QByteArray& localName) override
    {
        guarded([&] { form_.DnDurl1DropFile({localName}); });
    }

    void openUrl(const QByteArray& url) override
    {
        guarded([&] { form_.DnDurl1DropURL(url); });
    }

    // Where a seek of the graph by the bar went: the place asked for over the
    // bus, else the bar's place in the clip.
    qint64 barSeekUs() const
    {
        if (busSeekUs_)
            return *busSeekUs_;
        const controls::TDSTrackBar& bar = *form_.DSTrackBar1;
        const qint64 durationMs = form_.FilterGraph1->durationMs();
        return bar.maximum() > 0 ? durationMs * bar.position() / bar.maximum() * kUsPerMs : 0;
    }

    std::function<void(qint64)> seek_;   // tells the bus of a seek

private:
    static void guarded(const std::function<void()>& command) { runGuarded(command); }

    static void turnKnob(controls::TTsumami* knob, int position)
    {
        if (!knob)
            return;
        knob->setPosition(position);
        Q_EMIT knob->OnChange(knob);
    }

    // A new number for each medium opened: a new graph, or another name.
    int trackNumber() const
    {
        const Name& name = form_.state().CurrentFile;
        if (activations_ != seenActivations_ || name != trackName_ || track_ == 0) {
            seenActivations_ = activations_;
            trackName_ = name;
            ++track_;
        }
        return track_;
    }

    TVindaro1Form& form_;
    std::optional<qint64> busSeekUs_;
    int activations_ = 0;
    mutable int seenActivations_ = 0;
    mutable Name trackName_;
    mutable int track_ = 0;
};

void TVindaro1Form::PublishMpris()
{
    if (mpris_)
        return;
    auto glue = std::make_shared<MprisGlue>(*this);
    platform::MprisIdentity identity;
    identity.identity = QStringLiteral("Vindaro");
    identity.desktopEntry = QStringLiteral("vindaro");
    identity.uriSchemes = [] { return QStringList{QStringLiteral("file")} + engine::streamUriSchemes(); };
    identity.minimumRate = rateForKnob(controls::TTsumami::MinPosition);
    identity.maximumRate = rateForKnob(controls::TTsumami::MaxPosition);
    auto service = std::make_shared<platform::MprisService>(*glue, identity);
    glue->seek_ = [service = service.get()](qint64 us) { service->announceSeek(us); };
    mprisGlue_ = glue;
    mpris_ = service;
    if (!service->publish())
        return;

    // What the controls show follows every change: at once for the engine's
    // state, an open, the tags and the knobs, and on the open timer's tick
    // for whatever else moved (knobs set from code, DVD and RealMedia state).
    // The service is the receiver, so nothing reaches it once it is gone.
    platform::MprisService* bus = service.get();
    const auto refresh = [bus] { bus->refresh(); };
    using engine::TFilterGraph;
    connect(FilterGraph1, &TFilterGraph::OnActivate, bus, [glue = glue.get()] { glue->graphActivated(); });
    connect(FilterGraph1, &TFilterGraph::stateChanged, bus, refresh);
    connect(FilterGraph1, &TFilterGraph::renderFinished, bus, refresh);
    connect(&FilterGraph1->mediaContent(), &engine::TMediaContent::changed, bus, refresh);
    connect(TsumamiVol1, &controls::TTsumami::OnChange, bus, refresh);
    connect(TsumamiRate1, &controls::TTsumami::OnChange, bus, refresh);
    connect(ActionLoop1, &QAction::toggled, bus, refresh);
    connect(OpenTimer1, &QTimer::timeout, bus, refresh);
    // A seek with the bar, and a clip that starts over, move the position.
    connect(DSTrackBar1, &controls::TDSTrackBar::OnSetPos, bus,
            [bus, glue = glue.get()] { bus->announceSeek(glue->barSeekUs()); });
    connect(FilterGraph1, &TFilterGraph::OnGraphComplete, bus, [this, bus] {
        if (ActionLoop1->isChecked() && FilterGraph1->active())
            bus->announceSeek(0);
    });
}

platform::MprisService* TVindaro1Form::mprisService() const
{
    return mpris_.get();
}

}  // namespace vindaro::app

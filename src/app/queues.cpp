// Names reach the player only through two queues; the open timer drains them.
#include "app/application.h"
#include "engine/filtergraph.h"
#include "func/func.h"
#include "platform/launch.h"
#include "app/logging.h"
#include "app/vindaro1form.h"
#include "platform/windowregistry.h"

#include <QTimer>

namespace vindaro::app {

namespace {

// Joins the entries with CR LF after each and splits the text again at CR, LF
// or CR LF, as a line-based string list does: an entry holding line breaks
// becomes several entries.
NameList resplitLines(const NameList& entries)
{
    QByteArray text;
    for (const QByteArray& e : entries)
        text += e + "\r\n";
    NameList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines.append(text.mid(start, i - start));
        if (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

// Takes the whole queue out, leaving it empty on every path.
NameList takeQueue(NameList& queue)
{
    NameList taken = resplitLines(queue);
    queue.clear();
    return taken;
}

// Takes the first name out of the file queue. The further names stay in it,
// in their order and ahead of any name that arrives while the first opens, so
// each tick opens the next: one after the other, without a process started
// per name only to hand the name back.
Name takeFirstLeavingTheRest(NameList& queue)
{
    NameList names = resplitLines(queue);
    const Name first = names.isEmpty() ? Name() : names.takeFirst();
    queue = names;
    if (!queue.isEmpty())
        qCInfo(lcOpen) << "waiting for the next ticks:" << queue.size() << "name(s)";
    return first;
}

bool queueIfReady(NameList& queue, const QByteArray& name, const char* source)
{
    if (!func::FileReady(name)) {
        qCInfo(lcOpen) << "dropped (not a ready file):" << source << name;
        return false;
    }
    queue.append(name);
    qCInfo(lcOpen) << "queued:" << source << name;
    return true;
}

}  // namespace

void TVindaro1Form::CommandLineStep(const NameList& arguments)
{
    S.CurrentFile.clear();
    S.SkipAutoPlay = false;
    for (const QByteArray& name : arguments) {
        if (queueIfReady(S.PendingFiles, name, "command line"))
            S.SkipAutoPlay = OtherWindowExists();
    }
    if (S.SkipAutoPlay)
        qCInfo(lcOpen) << "another player window exists: the first open will not start playback";
}

void TVindaro1Form::WMCopyData(const QByteArray& record)
{
    const qsizetype nul = record.indexOf('\0');
    const QByteArray name = nul < 0 ? record : record.left(nul);
    const bool nothingWaited = queuesEmpty();
    queueIfReady(S.PendingFiles, name, "hand-off");
    OpenSoonIfFirst(nothingWaited);
}

// Every ready name of a drop is queued in the drop's order. Starting a
// process per further name, which would only hand the name back to this
// window, lets the names arrive in whatever order the processes get through.
void TVindaro1Form::DnDurl1DropFile(const NameList& names)
{
    const bool nothingWaited = queuesEmpty();
    for (const QByteArray& name : names)
        queueIfReady(S.PendingFiles, name, "drop");
    OpenSoonIfFirst(nothingWaited);
}

void TVindaro1Form::DnDurl1DropURL(const QByteArray& text)
{
    const bool nothingWaited = queuesEmpty();
    S.PendingURLs.append(text);
    qCInfo(lcOpen) << "queued URL:" << text;
    OpenSoonIfFirst(nothingWaited);
}

bool TVindaro1Form::queuesEmpty() const
{
    return S.PendingFiles.isEmpty() && S.PendingURLs.isEmpty();
}

// A name that finds nothing waiting need not wait up to half a second for
// the next tick: the queues are drained on the next turn of the event loop
// (never inside the event that delivered the name). Names queued behind it
// wait for the ticks, in their order, as before.
void TVindaro1Form::OpenSoonIfFirst(bool nothingWaited)
{
    if (!nothingWaited || queuesEmpty())
        return;
    QTimer::singleShot(0, this, [this] { runGuarded([this] { DrainQueues(); }); });
}

bool TVindaro1Form::OtherWindowExists() const
{
    return registry_ && registry_->otherWindowExists();
}

void TVindaro1Form::LaunchInstance(const Name& name)
{
    qCInfo(lcOpen) << "handing to a new process:" << name;
    platform::launchInstance(name);
}

void TVindaro1Form::OpenTimer1Timer()
{
    DrainQueues();
    if (!mediaOpen())
        PaintIdlePicture();
}

void TVindaro1Form::DrainQueues()
{
    // A drain that comes while the engine builds a graph leaves the queues
    // for a later tick instead of cutting that open short.
    if (!FilterGraph1->renderPending()) {
        if (!S.PendingFiles.isEmpty()) {
            const Name first = takeFirstLeavingTheRest(S.PendingFiles);
            if (func::FileReady(first))
                OpenFile(first);
            else
                qCInfo(lcOpen) << "dropped (no longer ready):" << first;
        }
        if (!S.PendingURLs.isEmpty()) {
            const NameList urls = takeQueue(S.PendingURLs);
            for (qsizetype i = 1; i < urls.size(); ++i)
                qCInfo(lcOpen) << "discarded (one URL per tick):" << urls[i];
            if (!urls.isEmpty())
                OpenURL(urls.first());
        }
    }
}

}  // namespace vindaro::app

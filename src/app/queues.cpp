// Names reach the player only through two queues; the open timer drains them.
#include "app/application.h"
#include "engine/filtergraph.h"
#include "func/func.h"
#include "platform/launch.h"
#include "app/logging.h"
#include "app/vindaro1form.h"
#include "platform/windowregistry.h"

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
    queueIfReady(S.PendingFiles, name, "hand-off");
}

// Every ready name of a drop is queued in the drop's order. Starting a
// process per further name, which would only hand the name back to this
// window, lets the names arrive in whatever order the processes get through.
void TVindaro1Form::DnDurl1DropFile(const NameList& names)
{
    for (const QByteArray& name : names)
        queueIfReady(S.PendingFiles, name, "drop");
}

void TVindaro1Form::DnDurl1DropURL(const QByteArray& text)
{
    S.PendingURLs.append(text);
    qCInfo(lcOpen) << "queued URL:" << text;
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
    // A tick that arrives while the engine builds a graph leaves the queues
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
    if (!mediaOpen())
        PaintIdlePicture();
}

}  // namespace vindaro::app

// What the window tells about the open medium: the stream and content texts,
// the status label's hint that shows them, and the codec information dialog.
#include "app/vindaro1form.h"

#include "app/logging.h"
#include "engine/filtergraph.h"
#include "engine/graphinspector.h"
#include "engine/mediacontent.h"
#include "engine/mediadetector.h"
#include "mediainfo/dsdecform.h"
#include "mediainfo/mediainfotext.h"

#include <QHelpEvent>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QToolTip>

namespace vindaro::app {

namespace {

// How long the status label's hint stays; when it runs out while the pointer
// still rests on the label, the hint is built and shown again.
constexpr int kHintDisplayMs = 2500;

// Hands the status label's hint events to the window.
class HintFilter : public QObject {
public:
    explicit HintFilter(TVindaro1Form* form) : QObject(form), form_(form) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip)
            return QObject::eventFilter(watched, event);
        runGuarded([&] { form_->AppShowHint(static_cast<QHelpEvent*>(event)->globalPos()); });
        return true;
    }

private:
    TVindaro1Form* form_;
};

}  // namespace

void TVindaro1Form::setUpMediaInfo()
{
    if (DigiLabel1)
        DigiLabel1->installEventFilter(new HintFilter(this));
    HintTimer1 = new QTimer(this);
    HintTimer1->setSingleShot(true);
    HintTimer1->setInterval(kHintDisplayMs);
    connect(HintTimer1, &QTimer::timeout, this, [this] {
        if (DigiLabel1 && DigiLabel1->underMouse())
            runGuarded([this] { AppShowHint(QCursor::pos()); });
    });
    // Tags may still arrive after the open; the content text follows them
    // while the medium it was built for plays.
    connect(&FilterGraph1->mediaContent(), &engine::TMediaContent::changed, this, [this] {
        if (FilterGraph1->active() && FilterGraph1->mode() == engine::GraphMode::gmNormal && !S.Connecting
            && !S.CurrentFile.isEmpty())
            runGuarded([this] { ContentInfo(); });
    });
}

// The streams are read apart from the playback graph on a worker thread: the
// text fills in when the reading ends, and the open does not wait for it.
void TVindaro1Form::StreamInfo()
{
    S.StreamText.clear();
    engine::TMediaDetector& detector = FilterGraph1->mediaDetector();
    detector.cancel();
    if (!FilterGraph1->active() || S.CurrentFile.isEmpty())
        return;
    // For measuring what the gathering costs: the stream text stays empty.
    if (qEnvironmentVariableIsSet("VINDARO_NO_STREAM_INFO"))
        return;
    const Name name = S.CurrentFile;
    detector.detect(name, [this, name](const engine::TMediaDetector::Streams& streams) {
        if (!FilterGraph1->active() || S.CurrentFile != name)
            return;
        S.StreamText = mediainfo::StreamTextOf(streams);
        qCDebug(lcOpen) << "streams of" << name << ":" << streams.size();
    });
}

void TVindaro1Form::ContentInfo()
{
    S.ContentText.clear();
    if (!FilterGraph1->active())
        return;
    const engine::TMediaContent& content = FilterGraph1->mediaContent();
    if (!content.available())
        return;
    S.ContentText = mediainfo::ContentTextOf(
        {content.AuthorName(), content.Title(), content.Copyright(), content.Description()});
}

void TVindaro1Form::AppShowHint(const QPoint& globalPos)
{
    const QString hint = mediainfo::HintTextOf(S.CurrentFile, FilterGraph1->active(), S.ContentText, S.StreamText);
    if (hint.isEmpty()) {
        QToolTip::hideText();
        return;
    }
    // Each line as built, never wrapped, blanks kept; names and tags are
    // escaped, never taken for markup.
    QStringList lines = hint.split(QStringLiteral("\r\n"));
    for (QString& line : lines)
        line = line.toHtmlEscaped();
    const QString shown = QStringLiteral("<p style=\"white-space:pre\">") + lines.join(QStringLiteral("<br>"))
                          + QStringLiteral("</p>");
    QToolTip::showText(globalPos, shown, DigiLabel1, QRect(), kHintDisplayMs);
    HintTimer1->start();
}

void TVindaro1Form::ActionInfo1Execute()
{
    if (!FilterGraph1->active())
        return;
    QPointer<mediainfo::TDSDecForm> dialog = new mediainfo::TDSDecForm(this);
    dialog->setGraphFilters(FilterGraph1->inspector().elements());
    qCDebug(lcWindow) << "codec information:" << dialog->graphFilters().size() << "element(s)";
    dialog->exec();
    delete dialog.data();   // already gone when it was closed; else now
}

}  // namespace vindaro::app

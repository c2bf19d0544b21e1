// The status panel: the lime text on the black panel at the right of the
// control bar (position, length, name or chapter, marks), and its font.
#include "app/vindaro1form.h"

#include "app/application.h"
#include "app/statustext.h"

#include "func/func.h"
#include "app/logging.h"

#include <QDialogButtonBox>
#include <QFontDialog>
#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace vindaro::app {

namespace {

const QColor kLime(0, 255, 0);

// The dialog offers no colour, underline or strike-out choice.
QFont withoutEffects(QFont font)
{
    font.setUnderline(false);
    font.setStrikeOut(false);
    return font;
}

// The face the window shows for `font`. The dialog lists installed families
// only, and the window's font may name one that only a substitute stands for.
QFont shownFace(const QFont& font)
{
    const QFontInfo info(font);
    QFont face(info.family());
    face.setPointSize(font.pointSize() > 0 ? font.pointSize() : info.pointSize());
    face.setBold(info.bold());
    face.setItalic(info.italic());
    return face;
}

// Whether the dialog's choice is the face it started from: name, size, bold
// and italic, which is all the settings keep of a font.
bool sameChoice(const QFont& a, const QFont& b)
{
    return a.family().compare(b.family(), Qt::CaseInsensitive) == 0
           && a.pointSize() == b.pointSize() && a.bold() == b.bold() && a.italic() == b.italic();
}

}  // namespace

QString statusTime(qint64 seconds)
{
    return QString::fromLatin1(func::TimeText(int(seconds)));
}

QString shownName(const Name& name)
{
    return QString::fromLocal8Bit(name);
}

QString statusMarks(const PlayerState& s)
{
    QString text;
    if (s.Connecting)
        text += QStringLiteral("接続中...");
    if (s.VideoWidth > 0 && s.VideoHeight > 0)
        text += QStringLiteral("%1x%2").arg(s.VideoWidth).arg(s.VideoHeight);
    return text;
}

QString positionAndName(qint64 positionS, qint64 lengthS, const Name& currentFile,
                        const QString& beforeName)
{
    return statusTime(positionS) + QStringLiteral(" / ") + statusTime(lengthS) + kStatusLineBreak
           + beforeName + shownName(func::ExtractFileNamePart(currentFile)) + kStatusLineBreak;
}

QString chapterOfCount(int chapter, int count)
{
    return QString::number(chapter) + QLatin1Char('/') + QString::number(count);
}

// The one place that writes the status text; the path that plays builds it.
void TVindaro1Form::UpdateDigiLabel()
{
    if (!DigiLabel1)
        return;
    PlaybackPath::Status status = activePath().status();
    if (const std::optional<QString> notice = resumeNotice())
        status.text = *notice + statusMarks(S);
    if (status.hint)
        DigiLabel1->setToolTip(*status.hint);
    // Names are shown as they are: no markup, and "&" is no mnemonic.
    DigiLabel1->setTextFormat(Qt::PlainText);
    DigiLabel1->setText(status.text);
    qCDebug(lcStatus).noquote() << "status:"
                                << QString(status.text).replace(kStatusLineBreak, QStringLiteral(" | "));
}

void TVindaro1Form::repaintStatus()
{
    DigiLabel1->repaint();
}

void TVindaro1Form::makeDigiLabelLime()
{
    QPalette palette = DigiLabel1->palette();
    palette.setColor(QPalette::WindowText, kLime);
    DigiLabel1->setPalette(palette);
}

void TVindaro1Form::DSTrackBar1Timer(qint64, qint64)
{
    UpdateDigiLabel();
}

void TVindaro1Form::DigiPanel1Resize()
{
    if (!DigiPanel1 || !DigiLabel1)
        return;
    DigiLabel1->setGeometry(5, 5, DigiPanel1->width() - 10, DigiPanel1->height() - 10);
}

// The font dialog starts from the face the window shows. Its Apply button
// previews the choice on the window; Cancel, or OK on the face it started
// from, leaves the window's font as it was before the dialog.
void TVindaro1Form::menuFont1Click()
{
    const QFont before = font();
    const QFont start = shownFace(before);
    QFontDialog dialog(start, this);
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    dialog.setWindowTitle(QStringLiteral("フォント"));
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>()) {
        QPushButton* apply = buttons->addButton(QDialogButtonBox::Apply);
        connect(apply, &QPushButton::clicked, &dialog, [this, &dialog] {
            runGuarded([&] { FontDialog1Apply(dialog.currentFont()); });
        });
    } else {
        // Without the dialog's own button row the choice is previewed as it changes.
        connect(&dialog, &QFontDialog::currentFontChanged, this,
                [this](const QFont& font) { runGuarded([&] { FontDialog1Apply(font); }); });
    }
    const bool accepted = dialog.exec() == QDialog::Accepted;
    const bool changed = accepted && !sameChoice(dialog.selectedFont(), start);
    DigiLabel1->setFont(QFont());
    setFont(changed ? withoutEffects(dialog.selectedFont()) : before);
    makeDigiLabelLime();
    qCDebug(lcStatus) << "font" << (changed ? "chosen:" : "kept:") << font().family()
                      << font().pointSizeF();
    SaveSettings();
}

void TVindaro1Form::FontDialog1Apply(const QFont& font)
{
    DigiLabel1->setFont(QFont());
    setFont(withoutEffects(font));
    makeDigiLabelLime();
}

}  // namespace vindaro::app

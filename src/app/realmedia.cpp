// The window's RealMedia glue: the component's events go to the RealMedia
// path (paths/realmediapath.cpp); the dialog that edits the extension list.
#include "app/vindaro1form.h"

#include "app/paths/realmediapath.h"
#include "realmedia/realnames.h"

#include <QInputDialog>

namespace vindaro::app {

// The dialog's caption and prompt are kept as UTF-8 bytes and turned into QString through fromUtf8
// when the dialog is built.
const char* const kRealOptionCaption = "RealOne ファイルタイプの設定";
const char* const kRealOptionPrompt = "以下の拡張子の時ActiveXを使用します。\n"
                                      "ピリオド\".\"で区切ってください。\n"
                                      "初期値 \".ram.ra.rm.swf.smi.smil.\"";

// Forwarded unchanged to the RealMedia path, which owns the state these events update.
void TVindaro1Form::RealPositionChange(qint32 positionMs, qint32 lengthMs)
{
    real_->RealPositionChange(positionMs, lengthMs);
}

void TVindaro1Form::RealTimer1Timer()
{
    real_->RealTimer1Timer();
}

void TVindaro1Form::ActionOption1Execute()
{
    // A reference into the path's state, so the assignment after OK changes the stored list
    // itself, which SaveSettings then reads.
    QByteArray& extensions = real_->state().RealExtensions;
    QInputDialog dialog(this);
    dialog.setObjectName(QStringLiteral("RealOptionDialog"));
    dialog.setWindowTitle(QString::fromUtf8(kRealOptionCaption));
    dialog.setLabelText(QString::fromUtf8(kRealOptionPrompt));
    // The list is held as bytes in the locale's encoding, so it is shown and read back through the
    // local 8-bit conversions.
    dialog.setTextValue(QString::fromLocal8Bit(extensions));
    // On cancel, both the list and the settings file stay as they were.
    if (dialog.exec() != QDialog::Accepted)
        return;
    extensions = realmedia::normaliseRealExtensions(dialog.textValue().toLocal8Bit());
    SaveSettings();
}

}  // namespace vindaro::app

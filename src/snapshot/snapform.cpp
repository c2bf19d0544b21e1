/*
 * A top-level window that shows one captured frame and has a single save-as menu item. CopyFrame
 * stores the frame and sizes the label, then ShowSnapshot shows the window and the picture. The
 * menu action passes the save to guard_ as a callable, and the save writes the stored frame as a
 * 24-bit BMP.
 */
#include "snapshot/snapform.h"

#include "snapshot/bmpfile.h"

#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QVBoxLayout>

namespace vindaro::snapshot {

TSnapForm1::TSnapForm1(Guard guard) : QWidget(nullptr, Qt::Window), guard_(std::move(guard))
{
    setObjectName(QStringLiteral("SnapForm1"));
    // Closing the window destroys it, so it must not be used once it is closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromUtf8(kCaption));

    FileSaveAs1 = new QAction(QStringLiteral("名前を付けて保存(&A)..."), this);
    FileSaveAs1->setObjectName(QStringLiteral("FileSaveAs1"));
    FileSaveAs1->setToolTip(QStringLiteral("別名で保存"));
    FileSaveAs1->setStatusTip(QStringLiteral("現在のファイルに新しい名前をつけて保存"));
    connect(FileSaveAs1, &QAction::triggered, this, [this] { guard_([this] { chooseFileAndSave(); }); });

    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    MainMenu1->setNativeMenuBar(false);
    MainMenu1->addAction(FileSaveAs1);   // the one item, SaveAs1

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setContentsMargins(0, 0, 0, 0);
    Image1->hide();

    // A single fixed border around exactly the menu bar and the picture.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(MainMenu1);
    layout->addWidget(Image1);
    // SetFixedSize fixes the window to the layout's size hint, so it follows each new picture's
    // size and cannot be resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

TSnapForm1::~TSnapForm1() = default;

bool TSnapForm1::CopyFrame(const QImage& frame)
{
    // A null frame is refused and leaves the earlier picture in place.
    if (frame.isNull())
        return false;
    picture_ = frame;
    Image1->setPixmap(QPixmap::fromImage(frame));
    Image1->setFixedSize(frame.size());
    return true;
}

void TSnapForm1::ShowSnapshot()
{
    show();
    Image1->show();
}

void TSnapForm1::chooseFileAndSave()
{
    QFileDialog dialog(this, QString(), QString(), QStringLiteral("ビットマップ (*.bmp *.BMP)"));
    dialog.setObjectName(QStringLiteral("SaveDialog1"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("bmp"));
    // Our own dialog everywhere, so that it asks before overwriting in the
    // same words on every desktop.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Cancelling saves nothing; setDefaultSuffix has already added .bmp to a name typed without a
    // suffix.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    FileSaveAs1Accept(dialog.selectedFiles().constFirst());
}

void TSnapForm1::FileSaveAs1Accept(const QString& fileName)
{
    WriteBmp24(picture_, fileName);
}

}  // namespace vindaro::snapshot

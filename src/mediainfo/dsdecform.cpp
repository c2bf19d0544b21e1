/*
 * Codec information dialog. setGraphFilters keeps the element handles and fills the list with one
 * fixed-height row per handle, so row i matches handle i. A double click on the list's viewport is
 * caught by eventFilter and passed to ListBox1DblClick, which maps the selected row back to its
 * handle and shows that element's TPropertyPage modally. The dialog has no parent, has a fixed
 * size, is centred on the primary screen and frees itself when closed.
 */
#include "mediainfo/dsdecform.h"

#include "mediainfo/propertypage.h"

#include <QEvent>
#include <QGuiApplication>
#include <QListWidget>
#include <QScreen>
#include <stdexcept>

namespace vindaro::mediainfo {

namespace {
constexpr QSize kClientSize(245, 177);
constexpr int kItemHeight = 12;
}  // namespace

// The owner is not made the parent; only its stays-on-top flag is read.
TDSDecForm::TDSDecForm(QWidget* owner) : QDialog(nullptr)
{
    setWindowTitle(QStringLiteral("コーデックの情報"));
    setObjectName(QStringLiteral("DSDecForm"));
    setAttribute(Qt::WA_DeleteOnClose);   // a closed dialog frees itself
    setWindowModality(Qt::ApplicationModal);
    if (owner && owner->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
    QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
    font.setPixelSize(12);
    setFont(font);
    setFixedSize(kClientSize);

    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setGeometry(QRect(QPoint(0, 0), kClientSize));
    ListBox1->setFrameShape(QFrame::Box);
    ListBox1->setFrameShadow(QFrame::Plain);
    ListBox1->setLineWidth(1);
    ListBox1->setUniformItemSizes(true);
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    // Mouse events on the items arrive at the viewport, not at the QListWidget, so the filter sits
    // there.
    ListBox1->viewport()->installEventFilter(this);

    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen) {
        QRect frame(QPoint(0, 0), kClientSize);
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TDSDecForm::setGraphFilters(const QList<engine::ElementHandle>& filters)
{
    GraphFilters = filters;
    ListBox1->clear();
    for (const engine::ElementHandle& filter : GraphFilters) {
        auto* item = new QListWidgetItem(filter.name(), ListBox1);
        item->setSizeHint(QSize(0, kItemHeight));
    }
}

int TDSDecForm::selectedIndex() const
{
    const QList<QListWidgetItem*> selected = ListBox1->selectedItems();
    return selected.isEmpty() ? -1 : ListBox1->row(selected.first());
}

void TDSDecForm::ListBox1DblClick()
{
    try {
        const int i = selectedIndex();
        // The check covers both no selection (-1) and a row beyond GraphFilters; the throw only
        // leads into the catch below.
        if (i < 0 || i >= GraphFilters.size())
            throw std::out_of_range("no element selected");
        TPropertyPage page(GraphFilters.at(i), this);
        page.exec();
    } catch (...) {
        // Nothing selected, or the page failed: silently nothing.
    }
}

bool TDSDecForm::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true swallows the double click, so the list itself never handles it.
    if (watched == ListBox1->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        ListBox1DblClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace vindaro::mediainfo

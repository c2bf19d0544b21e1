#pragma once
// TDSDecForm: the codec information dialog. It lists the elements of the
// playing graph by name; a double click opens the chosen element's property
// page. The handles it holds keep their elements alive, so closing the media
// while the dialog is open leaves them valid.
#include "engine/graphinspector.h"

#include <QDialog>
#include <QList>

class QListWidget;

namespace vindaro::mediainfo {

class TDSDecForm : public QDialog {
    Q_OBJECT
public:
    // `owner` lends its always-on-top state; the dialog is a window of its
    // own with its own taskbar entry.
    explicit TDSDecForm(QWidget* owner);

    // Item i of the list shows the name of element i.
    void setGraphFilters(const QList<engine::ElementHandle>& filters);
    const QList<engine::ElementHandle>& graphFilters() const { return GraphFilters; }

    // Opens the property page of the selected element; does nothing, and
    // reports nothing, when no element is selected or anything fails.
    void ListBox1DblClick();

    QListWidget* ListBox1 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int selectedIndex() const;

    QList<engine::ElementHandle> GraphFilters;
};

}  // namespace vindaro::mediainfo

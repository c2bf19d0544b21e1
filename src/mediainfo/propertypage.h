#pragma once
// TPropertyPage: the property page of one element, built from its GObject
// properties: each with its name, type, current value and range or choices.
// Writable ones are edited in place and applied to the element at once; a
// value the element refuses is dropped without a word and the row shows the
// element's own value again.
#include "engine/graphinspector.h"

#include <QDialog>
#include <QHash>

class QGridLayout;

namespace vindaro::mediainfo {

class TPropertyPage : public QDialog {
    Q_OBJECT
public:
    // Captioned with the element's name, placed at the top left of `owner`.
    TPropertyPage(engine::ElementHandle element, QWidget* owner);

    // The editor of one property (a QCheckBox, QComboBox or QLineEdit whose
    // object name is the property's name), or null.
    QWidget* editorOf(const QString& property) const;

private:
    void addRow(QGridLayout* grid, int row, const engine::PropertyInfo& info);
    QWidget* makeEditor(const engine::PropertyInfo& info);
    void apply(const QString& property, const QVariant& value);
    void showValue(const QString& property);

    engine::ElementHandle element_;
    QHash<QString, QWidget*> editors_;
};

}  // namespace vindaro::mediainfo

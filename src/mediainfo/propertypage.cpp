/*
 * Builds a scrollable dialog for one element. The constructor asks the element for its properties
 * and adds one grid row per property: a name, an editor, and a type-and-range label, all three
 * with the property's blurb as tooltip. Editors are kept in editors_ by property name. Each edit
 * goes through apply, which writes to the element and then calls showValue to reload what the
 * element now holds, so a refused value reverts. showValue blocks the editor's signals while
 * writing, so a reload never loops back into apply.
 */
#include "mediainfo/propertypage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vindaro::mediainfo {

using engine::PropertyInfo;
using Kind = PropertyInfo::Kind;

namespace {

constexpr QSize kPageSize(460, 420);

QString rangeText(const PropertyInfo& info)
{
    // Without a valid minimum only the type name shows; with one, a range of 0 to 100 reads
    // "typeName  (0 … 100)".
    if (!info.minimum.isValid())
        return info.typeName;
    return QStringLiteral("%1  (%2 … %3)").arg(info.typeName, info.minimum.toString(), info.maximum.toString());
}

QString valueText(const PropertyInfo& info)
{
    if (info.kind == Kind::Double)
        return QString::number(info.value.toDouble(), 'g', 15);
    return info.value.toString();
}

}  // namespace

TPropertyPage::TPropertyPage(engine::ElementHandle element, QWidget* owner)
    : QDialog(owner), element_(std::move(element))
{
    setWindowTitle(element_.name());
    setObjectName(QStringLiteral("PropertyPage"));
    if (owner)
        move(owner->mapToGlobal(QPoint(0, 0)));
    resize(kPageSize);

    auto* content = new QWidget;
    auto* grid = new QGridLayout(content);
    int row = 0;
    for (const PropertyInfo& info : element_.properties())
        addRow(grid, row++, info);
    // The stretch on the row after the last keeps the rows packed at the top, and column 1, the
    // editors, takes the spare width.
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    auto* buttons = new QDialogButtonBox;
    QPushButton* close = buttons->addButton(QStringLiteral("閉じる"), QDialogButtonBox::RejectRole);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroll);
    layout->addWidget(buttons);
}

QWidget* TPropertyPage::editorOf(const QString& property) const
{
    return editors_.value(property);
}

void TPropertyPage::addRow(QGridLayout* grid, int row, const PropertyInfo& info)
{
    auto* name = new QLabel(info.name);
    name->setToolTip(info.blurb);
    auto* type = new QLabel(rangeText(info));
    type->setToolTip(info.blurb);
    QWidget* editor = makeEditor(info);
    editor->setToolTip(info.blurb);
    grid->addWidget(name, row, 0);
    grid->addWidget(editor, row, 1);
    grid->addWidget(type, row, 2);
    // The editor is registered before showValue, which looks it up by name to show the current
    // value.
    editors_.insert(info.name, editor);
    showValue(info.name);
}

QWidget* TPropertyPage::makeEditor(const PropertyInfo& info)
{
    const QString property = info.name;
    QWidget* editor = nullptr;
    switch (info.kind) {
    case Kind::Bool: {
        auto* box = new QCheckBox;
        connect(box, &QCheckBox::toggled, this, [this, property](bool on) { apply(property, on); });
        editor = box;
        break;
    }
    case Kind::Enum: {
        auto* combo = new QComboBox;
        // Each choice's number is the item data, so apply gets the number, not the nick, and
        // showValue finds the row by value.
        for (const auto& [nick, number] : info.choices)
            combo->addItem(nick, number);
        // activated fires only on user choices, not on setCurrentIndex.
        connect(combo, &QComboBox::activated, this,
                [this, property, combo](int index) { apply(property, combo->itemData(index)); });
        editor = combo;
        break;
    }
    default: {
        auto* line = new QLineEdit;
        line->setReadOnly(!info.writable);
        connect(line, &QLineEdit::editingFinished, this, [this, property, line] {
            // editingFinished also fires when focus leaves without a change; isModified keeps that
            // case from writing the text back.
            if (line->isModified())
                apply(property, line->text());
            line->setModified(false);
        });
        editor = line;
        break;
    }
    }
    editor->setObjectName(property);
    // Line edits are made read-only rather than disabled, so an unwritable value can still be
    // selected and copied.
    if (info.kind == Kind::Bool || info.kind == Kind::Enum)
        editor->setEnabled(info.writable);
    return editor;
}

void TPropertyPage::apply(const QString& property, const QVariant& value)
{
    element_.setProperty(property, value);   // a refusal is silent
    showValue(property);
}

// The row shows what the element holds now.
void TPropertyPage::showValue(const QString& property)
{
    QWidget* editor = editors_.value(property);
    const std::optional<PropertyInfo> info = element_.property(property);
    // A property the element no longer reports, or cannot read, leaves the editor unchanged.
    if (!editor || !info || !info->readable)
        return;
    const QSignalBlocker quiet(editor);
    if (auto* box = qobject_cast<QCheckBox*>(editor)) {
        box->setChecked(info->value.toBool());
    } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // A value that matches no item makes findData return -1, which clears the selection.
        combo->setCurrentIndex(combo->findData(info->value));
    } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        line->setText(valueText(*info));
        // The cursor at 0 shows the start of a long value, and clearing the modified flag keeps
        // this reload from counting as an edit.
        line->setCursorPosition(0);
        line->setModified(false);
    }
}

}  // namespace vindaro::mediainfo

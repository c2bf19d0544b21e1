#include "settings/history.h"

#include "func/func.h"
#include "settings/settingsvalues.h"

#include <QString>

namespace vindaro::settings {

namespace {

bool decodesCleanly(const QByteArray& name, QString* text)
{
    *text = QString::fromLocal8Bit(name);
    return text->toLocal8Bit() == name;
}

}  // namespace

QList<QByteArray> reloadHistory(const IniFile& file)
{
    return readSettings(file, SettingsValues()).history;
}

bool sameHistoryName(const QByteArray& a, const QByteArray& b)
{
    if (a == b)
        return true;
    QString textA;
    QString textB;
    if (decodesCleanly(a, &textA) && decodesCleanly(b, &textB))
        return textA.compare(textB, Qt::CaseInsensitive) == 0;
    // Undecodable bytes would all turn into the same replacement character.
    return asciiLower(a) == asciiLower(b);
}

bool addHistory(QList<QByteArray>& list, const QByteArray& name, const FileReadyFn& fileReady)
{
    if (name.contains('\n') || name.contains('\r') || !fileReady(name))
        return false;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (sameHistoryName(list[i], name)) {
            list.removeAt(i);
            break;
        }
    }
    list.append(name);
    while (list.size() > HistorySize)
        list.removeFirst();
    return true;
}

void pruneHistory(QList<QByteArray>& list, const FileReadyFn& fileReady)
{
    list.removeIf([&](const QByteArray& name) { return !fileReady(name); });
}

std::array<HistoryMenuItem, 10> historyMenuItems(const QList<QByteArray>& list)
{
    std::array<HistoryMenuItem, 10> items;
    for (int n = 0; n < HistorySize && n < list.size(); ++n) {
        items[n].hint = list[n];
        items[n].visible = !list[n].isEmpty();
    }
    int number = 0;
    for (int n = HistorySize - 1; n >= 0; --n) {
        if (!items[n].visible)
            continue;
        // A menu takes a TAB as the start of the shortcut column: it shows
        // as a blank here so that the name stays whole in its entry.
        const QByteArray shown = func::ShortenCaption(items[n].hint).replace('\t', ' ');
        items[n].caption = '&' + QByteArray::number(number++) + ' ' + shown;
    }
    return items;
}

}  // namespace vindaro::settings

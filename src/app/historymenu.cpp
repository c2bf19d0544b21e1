// The recent-file history: the list is read again from the settings file
// before every change and before the menu opens, so that several running
// players share it through that file.
#include "app/vindaro1form.h"

#include "func/func.h"
#include "settings/history.h"
#include "controls/imagelist.h"
#include "app/logging.h"
#include "settings/recentdocs.h"
#include "settings/settingslog.h"
#include "settings/settingsstore.h"

#include <QMenu>

namespace vindaro::app {

void TVindaro1Form::ReloadHistory()
{
    S.HistoryList = settings::reloadHistory(settingsStore().load());
}

// The caller saves the settings afterwards; that is how the name reaches the file.
void TVindaro1Form::AddHistory(const Name& name)
{
    if (!func::FileReady(name))
        return;
    ReloadHistory();
    // The name passed the readiness test just above; it is not asked again.
    const auto alreadyReady = [](const QByteArray&) { return true; };
    if (!settings::addHistory(S.HistoryList, name, alreadyReady)) {
        qCInfo(lcSettings) << "history: not stored (a line break cannot be kept):" << name;
        return;
    }
    qCInfo(lcSettings) << "history: added" << name << "- now" << S.HistoryList.size() << "name(s)";
    settings::addToRecentlyUsedLater(func::FullPath(name));   // never waits for a large list
}

void TVindaro1Form::Hist1Click()
{
    ReloadHistory();
    // Names that went away leave the menu; the file keeps them until the next save.
    settings::pruneHistory(S.HistoryList, &func::FileReady);
    const auto items = settings::historyMenuItems(S.HistoryList);
    const QIcon film = ImageList1.value(controls::ImageFilm);
    QStringList shown;
    for (size_t n = 0; n < items.size(); ++n) {
        QAction* item = HistItems[n];
        if (!item)
            continue;
        const QString hint = QString::fromLocal8Bit(items[n].hint);
        item->setData(items[n].hint);   // the exact bytes, for opening
        item->setToolTip(hint);
        item->setStatusTip(hint);
        item->setText(QString::fromUtf8(items[n].caption));
        item->setVisible(items[n].visible);
        item->setIcon(film);
        if (items[n].visible)
            shown.prepend(item->text());   // h10 stands at the top
    }
    qCInfo(lcSettings).noquote() << "history menu:" << shown.size() << "item(s)"
                                 << shown.join(QStringLiteral(" | "));
}

void TVindaro1Form::H1to10Click(int index)
{
    if (index < 0 || index >= int(HistItems.size()) || !HistItems[size_t(index)])
        return;
    const Name name = HistItems[size_t(index)]->data().toByteArray();
    if (!func::FileReady(name)) {
        qCInfo(lcSettings) << "history: chosen name is not ready, ignored:" << name;
        return;
    }
    S.PendingFiles.append(name);
    qCInfo(lcOpen) << "queued: history" << name;
}

}  // namespace vindaro::app

// The player's entry: the process found no player of this user to hand its
// names to (launcher.cpp), loaded this library and becomes the player.
#include "app/application.h"
#include "app/playerentry.h"
#include "platform/handoff.h"
#include "app/logging.h"
#include "controls/menustyle.h"
#include "engine/earlystart.h"
#include "func/func.h"
#include "app/vindaro1form.h"
#include "platform/windowregistry.h"
#include "shell/appicon.h"

#include <QLibraryInfo>
#include <QTranslator>

namespace {

vindaro::app::NameList commandLineNames(int argc, char** argv)
{
    vindaro::app::NameList names;
    for (int i = 1; i < argc; ++i)
        names.append(QByteArray(argv[i]));
    return names;
}

// The first name is the first opened; a guess wrong here costs only time.
vindaro::engine::FirstGraph firstGraphFor(const vindaro::app::NameList& names)
{
    using vindaro::engine::FirstGraph;
    if (names.isEmpty())
        return FirstGraph::None;
    return vindaro::func::IsDvdName(names.first()) ? FirstGraph::Dvd : FirstGraph::File;
}

}  // namespace

int vindaro_player_main(int argc, char** argv, int startupLockFd)
{
    using namespace vindaro;
    const app::NameList names = commandLineNames(argc, argv);
    // The start-up lock stays held until the hand-off server listens below.
    platform::handoff::startuplock::adopt(startupLockFd);

    // This process becomes the player: the engine gets ready while the
    // window is built.
    const std::jthread engineStart = engine::startEngineEarly(firstGraphFor(names));

    // Every parameter is a name to open: the toolkit sees none of them (it
    // would take "-reverse", "-style" or "-display" as options of its own).
    int toolkitArgc = 1;
    char* toolkitArgv[] = {argv[0], nullptr};
    app::VindaroApplication application(toolkitArgc, toolkitArgv);
    // No display name: the window system would append it to every window's
    // caption.
    QApplication::setApplicationName(QStringLiteral("Vindaro"));
    // The desktop entry's name ties the windows to it (a Wayland app id);
    // the icon is every window's own (_NET_WM_ICON under X11).
    QGuiApplication::setDesktopFileName(QStringLiteral("vindaro"));
    QApplication::setWindowIcon(shell::ApplicationIcon());
    controls::installMenuUnderlineStyle(application);
    // The toolkit's own dialogs (open, font, messages) speak Japanese too.
    QTranslator toolkitJapanese;
    if (toolkitJapanese.load(QStringLiteral("qtbase_ja"),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&toolkitJapanese);

    platform::HandoffServer server;
    server.listen();
    platform::WindowRegistry registry;
    app::TVindaro1Form form(names, &registry);
    QObject::connect(&server, &platform::HandoffServer::nameReceived, &form,
                     [&form](const QByteArray& name) {
                         app::runGuarded([&] { form.WMCopyData(name); });
                     });
    QObject::connect(&server, &platform::HandoffServer::handOffFinished, &form,
                     [&form] { app::runGuarded([&] { form.bringToFront(); }); });
    form.show();
    form.PublishMpris();
    return application.exec();
}

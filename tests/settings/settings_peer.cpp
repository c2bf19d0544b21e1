// A stand-in for an installed player as far as its settings go: finds the
// settings file of its own executable, reads the history there, adds the
// name given and saves. Prints "path <file>" and "history <a>|<b>|...".
#include "settings/settingsstore.h"

#include <cstdio>

using namespace vindaro::settings;

int main(int argc, char** argv)
{
    SettingsStore store;
    SettingsValues values = readSettings(store.load(), SettingsValues {});
    if (argc > 1)
        values.history.append(QByteArray(argv[1]));
    try {
        store.save(values);
    } catch (const SettingsWriteError& e) {
        std::printf("error %s\n", e.what());
    }
    std::printf("path %s\nhistory %s\n", qPrintable(store.path()),
                readSettings(store.load(), SettingsValues {}).history.join('|').constData());
    return 0;
}

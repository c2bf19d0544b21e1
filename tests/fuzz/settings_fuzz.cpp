// The settings reader on any bytes: it must not crash, and what it reads
// must settle: the text written after one load reads back to the same text
// and the same values.
#include "fuzzcheck.h"
#include "settings/inifile.h"
#include "settings/settingsvalues.h"

#include <QRect>

#include <cstdint>

using namespace vindaro::settings;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    IniFile file;
    file.parse(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));

    SettingsValues defaults;
    defaults.fontName = QStringLiteral("MS PGothic");
    const SettingsValues values = readSettings(file, defaults);
    fitToWorkArea(QRect(values.left, values.top, values.width, values.height), QSize(1280, 1024));
    for (const QByteArray& section : file.sectionNames())
        for (const QByteArray& key : file.keys(section))
            file.readInteger(section, key, 0);

    // A save of what was loaded is stable: load and save again, same bytes.
    const QByteArray firstSave = file.serialize();
    IniFile reloaded;
    reloaded.parse(firstSave);
    FUZZ_CHECK(reloaded.serialize() == firstSave);

    // Every value the player writes reads back as it was written.
    writeSettings(reloaded, values);
    IniFile written;
    written.parse(reloaded.serialize());
    FUZZ_CHECK(readSettings(written, defaults) == values);
    return 0;
}

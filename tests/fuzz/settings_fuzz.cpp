// The settings reader on any bytes: it must not crash, and what it reads
// must settle: the text written after one load reads back to the same text
// and the same values, and the resume positions kept are those of history names.
#include "fuzzcheck.h"
#include "settings/history.h"
#include "settings/inifile.h"
#include "settings/resume.h"
#include "settings/settingsvalues.h"

#include <QRect>

#include <algorithm>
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

    // Resume positions survive a save only for names of the history, one each.
    const QList<ResumePoint> points = readResumePoints(written);
    FUZZ_CHECK(points.size() <= values.history.size());
    for (const ResumePoint& point : points) {
        FUZZ_CHECK(point.positionMs >= 0);
        FUZZ_CHECK(resumePosition(written, point.name) == point.positionMs);
        FUZZ_CHECK(std::any_of(values.history.cbegin(), values.history.cend(),
                               [&](const QByteArray& name) { return sameHistoryName(name, point.name); }));
    }
    return 0;
}

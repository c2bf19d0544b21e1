// The RealMedia list readers on any bytes: .ram lines, SMIL documents and the
// guess of a list by its first bytes. They must not crash or hang, and what
// they return must keep their promises: a text holding a NUL byte is no list,
// and no entry is empty or carries a control character. (Spaces beyond ASCII,
// such as U+00A0, are part of a name.)
#include "fuzzcheck.h"
#include "realmedia/sourcelist.h"

#include <cstdint>

using namespace vindaro::realmedia;

namespace {

bool hasControlCharacter(const QString& entry)
{
    for (const QChar c : entry)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    return false;
}

void checkEntries(const QStringList& entries)
{
    for (const QString& entry : entries) {
        FUZZ_CHECK(!entry.isEmpty());
        FUZZ_CHECK(!hasControlCharacter(entry));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));

    const QStringList ram = parseRamEntries(text);
    checkEntries(ram);
    if (text.contains('\0'))
        FUZZ_CHECK(ram.isEmpty());
    FUZZ_CHECK(ram.size() <= text.count('\n') + text.count('\r') + 1);

    checkEntries(parseSmilEntries(text));
    sourceKindByContent(text);
    return 0;
}

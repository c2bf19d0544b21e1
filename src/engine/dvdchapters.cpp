/*
 * Reads where each chapter of a DVD title starts and maps a position back to a chapter.
 * dvdChapterStarts finds the title's title set and chapter table. For each chapter it adds up the
 * cell times before the chapter's first cell, on top of the lengths of the program chains already
 * passed. The reader and IFO handles close themselves on every return.
 */
#include "engine/dvdchapters.h"

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <dvdread/ifo_types.h>

#include <memory>

namespace vindaro::engine {

namespace {

constexpr qint64 kNsPerSecond = 1000000000;

struct ReaderCloser {
    void operator()(dvd_reader_t* dvd) const { DVDClose(dvd); }
};
struct IfoCloser {
    void operator()(ifo_handle_t* ifo) const { ifoClose(ifo); }
};
using Reader = std::unique_ptr<dvd_reader_t, ReaderCloser>;
using Ifo = std::unique_ptr<ifo_handle_t, IfoCloser>;

// Two decimal digits, one per nibble: 0x25 gives 2 * 10 + 5 = 25.
int bcd(uint8_t v)
{
    return (v >> 4) * 10 + (v & 0x0f);
}

qint64 cellNs(const dvd_time_t& t)
{
    // The top two bits of frame_u choose 25 or 30 frames a second; any other value drops the
    // frames, leaving whole seconds.
    const int fps = (t.frame_u >> 6) == 1 ? 25 : (t.frame_u >> 6) == 3 ? 30 : 0;
    // Hour 0x01, minute 0x02 and second 0x03 give 3723 s; 12 frames at 25 add 480 ms.
    qint64 ns = (qint64(bcd(t.hour)) * 3600 + bcd(t.minute) * 60 + bcd(t.second)) * kNsPerSecond;
    if (fps)
        ns += qint64(bcd(t.frame_u & 0x3f)) * kNsPerSecond / fps;
    return ns;
}

// Cells of other angles than the first are not played one after the other.
bool counts(const cell_playback_t& cell)
{
    return !(cell.block_type == BLOCK_TYPE_ANGLE_BLOCK && cell.block_mode != BLOCK_MODE_FIRST_CELL);
}

}  // namespace

std::vector<qint64> dvdChapterStarts(const QByteArray& device, int title)
{
    std::vector<qint64> starts;
    Reader dvd(DVDOpen(device.constData()));
    if (!dvd)
        return starts;
    Ifo vmg(ifoOpen(dvd.get(), 0));
    if (!vmg || !vmg->tt_srpt || title < 1 || title > vmg->tt_srpt->nr_of_srpts)
        return starts;
    const title_info_t& info = vmg->tt_srpt->title[title - 1];
    Ifo vts(ifoOpen(dvd.get(), info.title_set_nr));
    if (!vts || !vts->vts_ptt_srpt || !vts->vts_pgcit || info.vts_ttn < 1
        || info.vts_ttn > vts->vts_ptt_srpt->nr_of_srpts)
        return starts;
    const ttu_t& parts = vts->vts_ptt_srpt->title[info.vts_ttn - 1];
    // Program chains are played in the order the chapters name them; the
    // time of a chain already passed adds up in front of the next.
    qint64 chainStart = 0;
    int chain = 0;
    qint64 chainLength = 0;
    for (int i = 0; i < parts.nr_of_ptts; ++i) {
        const ptt_info_t& part = parts.ptt[i];
        // A chapter that names a chain or program outside the tables empties the whole list
        // instead of leaving a gap.
        if (part.pgcn < 1 || part.pgcn > vts->vts_pgcit->nr_of_pgci_srp)
            return {};
        const pgc_t* pgc = vts->vts_pgcit->pgci_srp[part.pgcn - 1].pgc;
        if (!pgc || !pgc->program_map || !pgc->cell_playback || part.pgn < 1 || part.pgn > pgc->nr_of_programs)
            return {};
        // Chapters 1 and 2 in chain 1 of 600 s and chapter 3 in chain 2: chapter 3 starts at 600 s
        // plus the cells before its first cell.
        if (part.pgcn != chain) {
            chainStart += chainLength;
            chain = part.pgcn;
            chainLength = 0;
            for (int c = 0; c < pgc->nr_of_cells; ++c)
                if (counts(pgc->cell_playback[c]))
                    chainLength += cellNs(pgc->cell_playback[c].playback_time);
        }
        const int firstCell = pgc->program_map[part.pgn - 1];   // 1-based
        qint64 at = chainStart;
        for (int c = 0; c + 1 < firstCell && c < pgc->nr_of_cells; ++c)
            if (counts(pgc->cell_playback[c]))
                at += cellNs(pgc->cell_playback[c].playback_time);
        starts.push_back(at);
    }
    return starts;
}

int dvdChapterAt(const std::vector<qint64>& starts, qint64 positionNs)
{
    int chapter = 0;
    // The first chapter is taken even when the position lies before its start, so a non-empty list
    // never gives 0.
    for (std::size_t i = 0; i < starts.size(); ++i)
        if (i == 0 || starts[i] <= positionNs)
            chapter = int(i) + 1;
    return chapter;
}

}  // namespace vindaro::engine

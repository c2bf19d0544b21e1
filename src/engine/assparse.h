#pragma once
// The parser that lets assrender draw an SSA or ASS subtitle file with its
// styles. GStreamer's own type finding calls such a file "application/x-ass"
// and, since the subtitle overlay takes that type, hands the file's raw bytes
// to assrender, which draws nothing from them. A type finder of ours, asked
// first, names the file a script instead; the parser registered with it reads
// the whole script and gives it as Matroska does: the header as codec data of
// "application/x-ass" caps, then each dialogue line as a timed buffer.
// A seek starts the file again (a byte seek to 0) and gives the events from
// the seek's position on.

namespace vindaro::engine {

// Registers the type finder and the parser with GStreamer (once per
// process; GStreamer must be running).
void registerAssScriptParser();

}  // namespace vindaro::engine

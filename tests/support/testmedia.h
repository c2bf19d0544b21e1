#pragma once
// Media made at test time with ffmpeg and cached in the build tree, so that
// every test plays real files without any binary being committed.
#include <QByteArray>
#include <QString>

#include <array>

namespace vindaro::test {

// Folder that holds the generated media (created on demand).
QString mediaDir();

// A clip with H.264 picture (testsrc) and AAC sound (sine), in MP4.
// Cached by its parameters; made once per build tree.
QString avClip(int width = 320, int height = 240, double seconds = 3.0,
               const QString& container = QStringLiteral("mp4"));
// Picture only / sound only variants.
QString videoOnlyClip(int width = 320, int height = 240, double seconds = 3.0);
QString audioOnlyClip(double seconds = 3.0, const QString& container = QStringLiteral("ogg"));
// 320x240 picture only: a blue field (#285AB4) with a red box (#C82828)
// over its centred half (80,60 160x120), for tests that look at colours and
// at what a crop keeps.
QString centreBoxClip(double seconds = 10.0);

// Bad inputs.
QString zeroByteFile();          // empty.mp4
QString textFileNamedMp4();      // plain text named .mp4
QString truncatedMp4();          // the first 4 KiB of a real MP4
QString randomBytesFile();       // 64 KiB of random bytes
QString hugeHeaderJpeg();        // a 16x16 JPEG whose header claims 30000x30000

// A clip named `fileName` made by ffmpeg with `args` (the output name is
// appended); cached in the media folder like the clips above.
QString clipMadeWith(const QString& fileName, const QStringList& args);
// A 12 s Matroska clip at 320x240 with two audio tracks and two subtitle
// tracks, each pair tagged Japanese first and English second. The sound of
// the Japanese track is mono AAC, of the English one stereo Vorbis; every
// cue of a subtitle track reads the text below.
QString twoTrackClip();
inline const char* const kFirstTrackText = "一つ目の字幕";
inline const char* const kSecondTrackText = "second subtitles";

// A clip at 160x120 with sound whose chapters, written by ffmpeg from a
// metadata file, start at the times below and carry the titles below;
// `container` "mkv" or "mp4".
inline constexpr std::array<qint64, 3> kChapterStartsMs{0, 4000, 9000};
inline constexpr std::array<const char*, 3> kChapterTitles{"Opening", "Middle", "Ending"};
QString chapterClip(const QString& container = QStringLiteral("mkv"), double seconds = 12.0);

// RealMedia (ffmpeg's rm muxer) with AC-3 sound and, unless `videoCodec` is
// empty, rv10 or rv20 picture at 176x144; `extension` "rm" or "ra".
QString realMediaClip(const QString& videoCodec, double seconds = 3.0,
                      const QString& extension = QStringLiteral("rm"));

// A small DVD-Video volume (tests/support/make-dvd.sh): the folder holding
// VIDEO_TS. First play goes to a root menu with three buttons, 200x80 at
// (100,100), (100,250) and (100,400) of the 720x576 frame, which play title 1
// (12 s, chapters at 0, 3, 6, 9 s), title 2 (6 s, chapters at 0, 3 s) and
// title 1 from chapter 3; each title returns to the menu. Made once per
// build tree.
QString dvdVolume();
// A DVD-Video volume of one title and no menu (ffmpeg and dvdauthor): 4 s of
// a plain field of kDvdTitleColour (0xRRGGBB) with a 440 Hz tone, the sound
// in `audioCodec` ("ac3", "pcm_s16be" for LPCM, "mp2"); the folder holding
// VIDEO_TS. Made once per build tree and codec.
inline constexpr unsigned kDvdTitleColour = 0x2080C0;
QString dvdTitleVolume(const QString& audioCodec);
// A private copy of that volume that a test may remove (an ejected disc).
QString dvdVolumeCopy();

// Runs ffmpeg with the given arguments; fails the calling test on error.
bool runFfmpeg(const QStringList& args, QString* errorText = nullptr);

// A fresh private folder for one test (removed when the process exits).
QString scratchDir();

}  // namespace vindaro::test

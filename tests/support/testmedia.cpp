/*
 * Produces media files for tests by running ffmpeg (and, for DVD volumes, a build-named script or
 * dvdauthor) and keeps each result in one shared media folder, so later calls and later test
 * processes reuse it. Most makers build a file name from their parameters and hand a lambda to
 * cached. cached checks for the file, serialises makers across processes with a lock file, writes
 * to a temporary name and renames the result into place. The helpers videoInput, audioInput and
 * h264 supply the lavfi sources and encoder options that the makers combine into ffmpeg argument
 * lists. A failed make ends the process through qFatal rather than returning a path.
 */
#include "testmedia.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QLockFile>
#include <memory>

namespace vindaro::test {

// The build may fix the folder through VINDARO_TEST_MEDIA_DIR; otherwise it lives under the system
// temp folder. It is created on every call, so callers can write into it at once.
QString mediaDir()
{
#ifdef VINDARO_TEST_MEDIA_DIR
    const QString dir = QStringLiteral(VINDARO_TEST_MEDIA_DIR);
#else
    const QString dir = QDir::tempPath() + QStringLiteral("/vindaro-testmedia");
#endif
    QDir().mkpath(dir);
    return dir;
}

// Prepends -hide_banner, -loglevel error and -y, so only errors reach the merged output and an
// existing output file is overwritten without a prompt. Success needs the process to end normally
// with code 0 within 120 s; a program that cannot start also counts as failure. Output is read
// only on failure and only when errorText is given.
bool runFfmpeg(const QStringList& args, QString* errorText)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("ffmpeg"),
            QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                        QStringLiteral("error"), QStringLiteral("-y")} + args);
    const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit
                    && p.exitCode() == 0;
    if (!ok && errorText)
        *errorText = QString::fromLocal8Bit(p.readAll());
    return ok;
}

namespace {

// Makes `name` in the media folder with `make(tmpPath)` unless it exists.
// Tests run in parallel, so the file is made under a lock and renamed into place.
template <typename Maker>
QString cached(const QString& name, Maker make)
{
    // The first check runs without the lock, so an existing file costs no locking.
    const QString path = mediaDir() + QLatin1Char('/') + name;
    if (QFileInfo::exists(path))
        return path;
    QLockFile lock(path + QStringLiteral(".lock"));
    // A stale time of 0 keeps the lock from being judged stale by age, so a process waiting here
    // does not take over from one whose ffmpeg run is merely slow.
    lock.setStaleLockTime(0);
    lock.lock();
    // Checked again under the lock: another process may have made the file while this one waited.
    if (QFileInfo::exists(path))
        return path;
    const QString suffix = QFileInfo(name).suffix();
    // The real suffix stays last, e.g. "av_320x240_3s.mp4.part.mp4", so ffmpeg still picks the
    // muxer from the extension; a leftover from an interrupted run is removed first.
    const QString tmp = path + QStringLiteral(".part.") + suffix;
    QFile::remove(tmp);
    if (!make(tmp)) {
        QFile::remove(tmp);
        qFatal("could not make test media %s", qPrintable(name));
    }
    // Renaming only after a complete make means the unlocked check above never sees a half-written
    // file.
    QFile::rename(tmp, path);
    return path;
}

// lavfi testsrc picture at a fixed 30 frames per second for the given size and length.
QStringList videoInput(int w, int h, double seconds)
{
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("testsrc=size=%1x%2:rate=30:duration=%3").arg(w).arg(h).arg(seconds)};
}

QStringList audioInput(double seconds)
{
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(seconds)};
}

// "-g 30" puts a keyframe every 30 frames, which at the 30 fps of videoInput is once a second.
QStringList h264()
{
    return {QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
            QStringLiteral("veryfast"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
            QStringLiteral("-g"), QStringLiteral("30")};
}

}  // namespace

QString avClip(int width, int height, double seconds, const QString& container)
{
    // The name carries every parameter, so each combination gets its own cached file: avClip(320,
    // 240, 3.0, "mp4") gives "av_320x240_3s.mp4", the seconds formatted with %g.
    const QString name = QStringLiteral("av_%1x%2_%3s.%4").arg(width).arg(height).arg(seconds).arg(container);
    return cached(name, [&](const QString& out) {
        QStringList args = videoInput(width, height, seconds) + audioInput(seconds) + h264();
        // -shortest ends the file at the shorter of the two streams.
        args << QStringLiteral("-c:a") << (container == QLatin1String("webm") ? QStringLiteral("libopus") : QStringLiteral("aac"))
             << QStringLiteral("-shortest") << out;
        // For webm the argument list is rebuilt from scratch, so the H.264 options are dropped and
        // VP8 picture with Opus sound is written instead.
        if (container == QLatin1String("webm")) {
            args = videoInput(width, height, seconds) + audioInput(seconds);
            args << QStringLiteral("-c:v") << QStringLiteral("libvpx") << QStringLiteral("-c:a")
                 << QStringLiteral("libopus") << QStringLiteral("-shortest") << out;
        }
        return runFfmpeg(args);
    });
}

QString videoOnlyClip(int width, int height, double seconds)
{
    const QString name = QStringLiteral("video_%1x%2_%3s.mp4").arg(width).arg(height).arg(seconds);
    return cached(name, [&](const QString& out) {
        return runFfmpeg(videoInput(width, height, seconds) + h264() + QStringList{QStringLiteral("-an"), out});
    });
}

QString audioOnlyClip(double seconds, const QString& container)
{
    const QString name = QStringLiteral("audio_%1s.%2").arg(seconds).arg(container);
    return cached(name, [&](const QString& out) {
        // The output container, and with it the sound codec ffmpeg chooses by default, follows
        // from `container` through the file extension.
        return runFfmpeg(audioInput(seconds) + QStringList{QStringLiteral("-vn"), out});
    });
}

// The cached file's name carries a digest of the recipe: a test that changes
// its ffmpeg arguments gets a new clip, not the one an older recipe left.
QString clipMadeWith(const QString& fileName, const QStringList& args)
{
    // Arguments are joined with NUL, which no process argument can contain, so ["a b"] and ["a",
    // "b"] hash differently; the first 10 hex digits of the SHA-1 key the name.
    const QByteArray digest =
        QCryptographicHash::hash(args.join(QChar(0)).toUtf8(), QCryptographicHash::Sha1).toHex().left(10);
    const QFileInfo name(fileName);
    // "small.jpg" becomes "small-<digest>.jpg"; a name without a suffix gets no trailing dot.
    const QString keyed = name.completeBaseName() + QLatin1Char('-') + QString::fromLatin1(digest)
                          + (name.suffix().isEmpty() ? QString() : QLatin1Char('.') + name.suffix());
    return cached(keyed, [&](const QString& out) { return runFfmpeg(args + QStringList{out}); });
}

QString centreBoxClip(double seconds)
{
    // A 320x240 colour field with a 160x120 box at (80,60): 80+160+80 = 320 and 60+120+60 = 240,
    // so the box is centred and spans half of each side.
    const QStringList input{
        QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("color=c=0x285AB4:size=320x240:rate=30:duration=%1,"
                       "drawbox=x=80:y=60:w=160:h=120:color=0xC82828:t=fill")
            .arg(seconds)};
    // Made through clipMadeWith, so a change to the colours or the box here produces a new file
    // rather than reusing an old one.
    return clipMadeWith(QStringLiteral("centrebox_%1s.mp4").arg(seconds), input + h264() + QStringList{QStringLiteral("-an")});
}

QString twoTrackClip()
{
    // The fixed name carries no parameters, so the file is reused as long as it exists.
    return cached(QStringLiteral("twotracks.mkv"), [](const QString& out) {
        // The folder for the subtitle files lives until the lambda returns, after ffmpeg has read
        // them.
        QTemporaryDir dir;
        // Inputs in order: 0 picture, 1 a 440 Hz tone, 2 an 880 Hz tone forced to stereo, then 3
        // and 4 the two subtitle files written below.
        QStringList args = videoInput(320, 240, 12.0);
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("sine=frequency=440:sample_rate=48000:duration=12")
             << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("sine=frequency=880:sample_rate=48000:duration=12,aformat=channel_layouts=stereo");
        for (const char* text : {kFirstTrackText, kSecondTrackText}) {
            // One cue every two seconds: the overlay is given each ahead of its time.
            QByteArray srt;
            for (int cue = 0; cue < 6; ++cue)
                srt += QByteArray::number(cue + 1) + "\n00:00:" + QByteArray::number(cue * 2).rightJustified(2, '0')
                    + ",000 --> 00:00:" + QByteArray::number(cue * 2 + 1).rightJustified(2, '0') + ",900\n" + text + "\n\n";
            // Each file is named after the first six characters of its text, which differ between
            // the two texts, so the files do not collide.
            const QString path = dir.filePath(QString::fromUtf8(text).left(6) + QStringLiteral(".srt"));
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(srt) != srt.size())
                return false;
            file.close();
            args << QStringLiteral("-i") << path;
        }
        // Maps all five inputs, so inputs 1 and 2 become a:0 and a:1 and the subtitles s:0 and
        // s:1; the codec and language options below rely on this numbering.
        for (int input = 0; input < 5; ++input)
            args << QStringLiteral("-map") << QString::number(input);
        args << h264() << QStringLiteral("-c:a:0") << QStringLiteral("aac") << QStringLiteral("-c:a:1")
             << QStringLiteral("libvorbis") << QStringLiteral("-c:s") << QStringLiteral("srt");
        for (const char* stream : {"a:0", "s:0"})
            args << QStringLiteral("-metadata:s:%1").arg(QLatin1String(stream)) << QStringLiteral("language=jpn");
        for (const char* stream : {"a:1", "s:1"})
            args << QStringLiteral("-metadata:s:%1").arg(QLatin1String(stream)) << QStringLiteral("language=eng");
        args << out;
        return runFfmpeg(args);
    });
}

QString chapterClip(const QString& container, double seconds)
{
    const QString name = QStringLiteral("chapters_%1s.%2").arg(seconds).arg(container);
    return cached(name, [&](const QString& out) {
        // ffmpeg's metadata file: one [CHAPTER] block per chapter, in ms.
        QByteArray meta = ";FFMETADATA1\n";
        const QList<qint64> starts{kChapterStartsMs.begin(), kChapterStartsMs.end()};
        for (qsizetype i = 0; i < starts.size(); ++i) {
            // Each chapter ends where the next starts and the last at the clip's end: with the
            // defaults 0–4000, 4000–9000 and 9000–12000 ms.
            const qint64 end = i + 1 < starts.size() ? starts[i + 1] : qint64(seconds * 1000);
            meta += "\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=" + QByteArray::number(starts[i]) + "\nEND="
                + QByteArray::number(end) + "\ntitle=" + kChapterTitles[i] + "\n";
        }
        // The metadata file must outlive the ffmpeg run; the folder is removed when the lambda
        // returns.
        QTemporaryDir dir;
        const QString metaPath = dir.filePath(QStringLiteral("chapters.txt"));
        QFile file(metaPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(meta) != meta.size())
            return false;
        file.close();
        QStringList args = videoInput(160, 120, seconds) + audioInput(seconds);
        // The metadata file is input 2; only inputs 0 and 1 are mapped as streams, while
        // -map_metadata and -map_chapters take its tags and chapters.
        args << QStringLiteral("-i") << metaPath << QStringLiteral("-map") << QStringLiteral("0")
             << QStringLiteral("-map") << QStringLiteral("1") << QStringLiteral("-map_metadata")
             << QStringLiteral("2") << QStringLiteral("-map_chapters") << QStringLiteral("2") << h264()
             << QStringLiteral("-c:a") << QStringLiteral("aac") << out;
        return runFfmpeg(args);
    });
}

QString realMediaClip(const QString& videoCodec, double seconds, const QString& extension)
{
    // An empty videoCodec gives "audio" in the name, e.g. realMediaClip("", 3.0, "ra") gives
    // "real_audio_3s.ra".
    const QString name = QStringLiteral("real_%1_%2s.%3")
                             .arg(videoCodec.isEmpty() ? QStringLiteral("audio") : videoCodec)
                             .arg(seconds)
                             .arg(extension);
    return cached(name, [&](const QString& out) {
        QStringList args;
        // Without a video codec no picture input is added, so the file holds sound only.
        if (!videoCodec.isEmpty())
            args << videoInput(176, 144, seconds);
        args << audioInput(seconds);
        if (!videoCodec.isEmpty())
            args << QStringLiteral("-c:v") << videoCodec;
        // -f rm forces the RealMedia muxer, so neither the "ra" extension nor the ".part" name
        // decides the format; sound is AC-3 resampled to 44.1 kHz.
        args << QStringLiteral("-c:a") << QStringLiteral("ac3")
             << QStringLiteral("-ar") << QStringLiteral("44100") << QStringLiteral("-f")
             << QStringLiteral("rm") << out;
        return runFfmpeg(args);
    });
}

QString zeroByteFile()
{
    return cached(QStringLiteral("empty.mp4"), [](const QString& out) {
        QFile f(out);
        // Opening for writing creates the file empty; success is only whether it opened.
        return f.open(QIODevice::WriteOnly);
    });
}

QString textFileNamedMp4()
{
    return cached(QStringLiteral("text.mp4"), [](const QString& out) {
        QFile f(out);
        return f.open(QIODevice::WriteOnly) && f.write("This is not a video.\nJust text.\n") > 0;
    });
}

QString truncatedMp4()
{
    // The source clip is made or found before this maker's lock is taken, so its own cached call
    // does not run inside this one.
    const QString source = avClip();
    return cached(QStringLiteral("truncated.mp4"), [&](const QString& out) {
        QFile in(source), f(out);
        if (!in.open(QIODevice::ReadOnly) || !f.open(QIODevice::WriteOnly))
            return false;
        // Only the first 4096 bytes are copied; a source shorter than that fails the make.
        return f.write(in.read(4096)) == 4096;
    });
}

QString randomBytesFile()
{
    return cached(QStringLiteral("random.mp4"), [](const QString& out) {
        QFile f(out);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        QByteArray bytes(64 * 1024, Qt::Uninitialized);
        // A fixed seed gives the same bytes on every make; bounded(256) yields 0 to 255, one full
        // byte each.
        QRandomGenerator gen(12345);
        for (auto& b : bytes)
            b = char(gen.bounded(256));
        return f.write(bytes) == bytes.size();
    });
}

QString hugeHeaderJpeg()
{
    const QString small = clipMadeWith(QStringLiteral("small.jpg"),
                                       {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                        QStringLiteral("color=c=red:s=16x16"), QStringLiteral("-frames:v"),
                                        QStringLiteral("1")});
    return cached(QStringLiteral("huge-header.jpg"), [small](const QString& out) {
        QFile in(small);
        if (!in.open(QIODevice::ReadOnly))
            return false;
        QByteArray jpeg = in.readAll();
        // Baseline frame header: FF C0, length (2), precision (1), height (2), width (2).
        const qsizetype sof = jpeg.indexOf("\xff\xc0");
        if (sof < 0)
            return false;
        // 30000 is 0x7530, written big-endian as 75 30 twice: height, then width.
        const char claimed[] = {char(30000 >> 8), char(30000 & 0xFF), char(30000 >> 8), char(30000 & 0xFF)};
        // Offset 5 from the marker skips FF C0, the two length bytes and the precision byte, so
        // the four bytes replaced are height and width; the image data itself stays 16x16.
        jpeg.replace(sof + 5, 4, QByteArray(claimed, 4));
        QFile f(out);
        return f.open(QIODevice::WriteOnly) && f.write(jpeg) == jpeg.size();
    });
}

QString scratchDir()
{
    // The static vector keeps every folder alive until the process exits, when their destructors
    // remove them; each call adds a new one.
    static std::vector<std::unique_ptr<QTemporaryDir>> dirs;
    dirs.push_back(std::make_unique<QTemporaryDir>());
    return dirs.back()->path();
}

QString dvdVolume()
{
    // Not built through cached: the result is a folder, and it counts as present only once
    // VIDEO_TS/VIDEO_TS.IFO exists, not merely when the folder does.
    const QString path = mediaDir() + QStringLiteral("/dvd");
    if (QFileInfo::exists(path + QStringLiteral("/VIDEO_TS/VIDEO_TS.IFO")))
        return path;
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    // Same lock-and-recheck order as in cached, so parallel tests make the volume once.
    lock.lock();
    if (QFileInfo::exists(path + QStringLiteral("/VIDEO_TS/VIDEO_TS.IFO")))
        return path;
    const QString tmp = path + QStringLiteral(".part");
    QDir(tmp).removeRecursively();
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // The build names the DVD-making program in VINDARO_MAKE_DVD; it gets the temporary folder as
    // its only argument and has up to 300 s.
    p.start(QStringLiteral(VINDARO_MAKE_DVD), {tmp});
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        qFatal("could not make the test DVD: %s", p.readAll().constData());
    // A folder left at the final path without the IFO is cleared before the finished one is
    // renamed into its place.
    QDir(path).removeRecursively();
    QDir().rename(tmp, path);
    return path;
}

QString dvdTitleVolume(const QString& audioCodec)
{
    // The key has no suffix, so cached's temporary name ends in ".part." and dvdauthor writes a
    // folder there.
    return cached(QStringLiteral("dvd_title_%1").arg(audioCodec), [&](const QString& out) {
        QTemporaryDir work;
        const QString mpeg = work.filePath(QStringLiteral("title.mpg"));
        // 720x576 at 25 fps matches PAL; the colour is padded to six hex digits, so 0x2080C0 gives
        // "color=c=0x2080c0".
        const QStringList picture{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                  QStringLiteral("color=c=0x%1:size=720x576:rate=25:duration=4")
                                      .arg(kDvdTitleColour, 6, 16, QLatin1Char('0'))};
        // -target pal-dvd sets the DVD stream layout; sound is forced to stereo at 224 kb/s in the
        // requested codec, picture at 1200 kb/s.
        if (!runFfmpeg(picture + audioInput(4)
                       + QStringList{QStringLiteral("-target"), QStringLiteral("pal-dvd"), QStringLiteral("-c:a"),
                                     audioCodec, QStringLiteral("-b:a"), QStringLiteral("224k"),
                                     QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-b:v"),
                                     QStringLiteral("1200k"), mpeg}))
            return false;
        const auto author = [&](const QStringList& args) {
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // VIDEO_FORMAT=PAL tells dvdauthor the format of the volume it writes.
            env.insert(QStringLiteral("VIDEO_FORMAT"), QStringLiteral("PAL"));
            p.setProcessEnvironment(env);
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start(QStringLiteral("dvdauthor"), QStringList{QStringLiteral("-o"), out} + args);
            const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
            if (!ok)
                qWarning("dvdauthor failed: %s", p.readAll().constData());
            return ok;
        };
        // Leftovers from an interrupted run are cleared, so the volume holds only this title.
        QDir(out).removeRecursively();
        // Order matters: the first run adds the MPEG as a title, and the second (-T) writes the
        // table of contents over the title already in place.
        return author({QStringLiteral("-t"), mpeg}) && author({QStringLiteral("-T")});
    });
}

QString dvdVolumeCopy()
{
    // The shared volume is made or found first; only its VIDEO_TS files are copied, without
    // subfolders, into a fresh scratch folder.
    const QString source = dvdVolume() + QStringLiteral("/VIDEO_TS");
    const QString copy = scratchDir() + QStringLiteral("/disc");
    QDir().mkpath(copy + QStringLiteral("/VIDEO_TS"));
    for (const QString& name : QDir(source).entryList(QDir::Files))
        QFile::copy(source + QLatin1Char('/') + name, copy + QStringLiteral("/VIDEO_TS/") + name);
    // The returned path holds VIDEO_TS like dvdVolume's, and goes away at process exit with the
    // scratch folder.
    return copy;
}

}  // namespace vindaro::test

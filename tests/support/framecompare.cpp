/*
 * Makes clips from ffmpeg's testsrc and gets frames of them decoded by ffprobe and ffmpeg child
 * processes as packed RGB24, then measures how close a picture is to such a frame. taggedClip
 * builds the ffmpeg arguments and passes them with a name to clipMadeWith. ffmpegFrame first asks
 * ffprobe for the size and then decodes one frame. readWithFfmpeg returns the probe line and the
 * raw bytes, and packedRgb lays a QImage out in that same unpadded form. Each process is waited on
 * with a timeout, and failure shows up as a null image, short data or the worst FrameDifference.
 */
#include "framecompare.h"

#include "testmedia.h"

#include <QProcess>

#include <cmath>
#include <cstdlib>

namespace vindaro::test {

QString taggedClip(QSize size, double seconds, const QString& codec)
{
    const bool ffv1 = codec == QLatin1String("ffv1");
    // The name carries the size, length, codec and container, so each distinct clip has a name of
    // its own; for example, 320x240, 2 s and h264 give "tagged_320x240_2s_h264.mp4".
    const QString name = QStringLiteral("tagged_%1x%2_%3s_%4.%5")
                             .arg(size.width()).arg(size.height()).arg(seconds).arg(codec,
                                                                                     ffv1 ? QStringLiteral("mkv") : QStringLiteral("mp4"));
    QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("testsrc=size=%1x%2:rate=30:duration=%3").arg(size.width()).arg(size.height()).arg(seconds),
                     QStringLiteral("-vf"), QStringLiteral("scale=out_color_matrix=bt709:out_range=tv")};
    if (ffv1)
        args << QStringLiteral("-c:v") << QStringLiteral("ffv1");
    else
        args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset") << QStringLiteral("veryfast")
             << QStringLiteral("-crf") << QStringLiteral("12") << QStringLiteral("-g") << QStringLiteral("30");
    // FFV1 keeps full chroma (yuv444p), while H.264 uses 4:2:0.
    args << QStringLiteral("-pix_fmt") << (ffv1 ? QStringLiteral("yuv444p") : QStringLiteral("yuv420p")) << QStringLiteral("-colorspace") << QStringLiteral("bt709")
         << QStringLiteral("-color_primaries") << QStringLiteral("bt709") << QStringLiteral("-color_trc")
         << QStringLiteral("bt709") << QStringLiteral("-color_range") << QStringLiteral("tv") << QStringLiteral("-an");
    return clipMadeWith(name, args);
}

QImage ffmpegFrame(const QString& clip, double seconds)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                            QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                                            QStringLiteral("stream=width,height"), QStringLiteral("-of"),
                                            QStringLiteral("csv=p=0"), clip});
    // If ffprobe fails or times out, its output does not split into two fields and a null image is
    // returned.
    probe.waitForFinished(30000);
    const QStringList wh = QString::fromUtf8(probe.readAllStandardOutput()).trimmed().split(QLatin1Char(','));
    if (wh.size() != 2)
        return {};
    // toInt gives 0 for anything that is not a number, and the size check below catches that.
    const int w = wh[0].toInt(), h = wh[1].toInt();
    QProcess decode;
    decode.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-ss"), QString::number(seconds),
                  QStringLiteral("-i"), clip, QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-vf"),
                  QStringLiteral("scale=in_color_matrix=bt709:in_range=tv"),
                  QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"),
                  QStringLiteral("-")});
    decode.waitForFinished(60000);
    const QByteArray rgb = decode.readAllStandardOutput();
    // The byte count must equal w*h*3 exactly (320x240 needs 230,400), so a decode that was cut
    // short yields a null image; qsizetype keeps the product from overflowing int.
    if (w <= 0 || h <= 0 || rgb.size() != qsizetype(w) * h * 3)
        return {};
    QImage image(w, h, QImage::Format_RGB888);
    // The copy goes row by row because QImage rows are padded to a multiple of 4 bytes, while
    // rgb24 rows are packed: a row 3 pixels wide is 9 bytes here but 12 in the image.
    for (int y = 0; y < h; ++y)
        memcpy(image.scanLine(y), rgb.constData() + qsizetype(y) * w * 3, size_t(w) * 3);
    return image;
}

QByteArray packedRgb(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    QByteArray out;
    // Only width*3 bytes of each row are taken, which drops the QImage row padding.
    for (int y = 0; y < rgb.height(); ++y)
        out.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), rgb.width() * 3);
    return out;
}

ImageReadBack readWithFfmpeg(const QString& path)
{
    QProcess probe, decode;
    probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                            QStringLiteral("stream=codec_name,pix_fmt,width,height"), QStringLiteral("-of"),
                                            QStringLiteral("csv=p=0"), path});
    probe.waitForFinished(30000);
    decode.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                                            QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"),
                                            QStringLiteral("rgb24"), QStringLiteral("-")});
    decode.waitForFinished(30000);
    // Exit codes are not checked; a failed probe or decode leaves an empty line or empty bytes.
    return {QString::fromUtf8(probe.readAllStandardOutput()).trimmed(), decode.readAllStandardOutput()};
}

FrameDifference compareFrames(const QImage& a, const QImage& b)
{
    // Returns the default {255, 0}, the worst result; a null `b` beside a non-null `a` fails the
    // size test.
    if (a.isNull() || a.size() != b.size())
        return {};
    const QImage x = a.convertToFormat(QImage::Format_RGB888), y = b.convertToFormat(QImage::Format_RGB888);
    double sum = 0;
    qint64 close = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        for (int col = 0; col < x.width(); ++col) {
            int worst = 0;
            for (int c = 0; c < 3; ++c) {
                const int d = std::abs(int(p[col * 3 + c]) - int(q[col * 3 + c]));
                sum += d;
                worst = std::max(worst, d);
            }
            // A pixel counts as close only when its worst channel differs by at most 24:
            // differences of (3, 25, 0) do not count.
            close += worst <= 24;
        }
    }
    const double pixels = double(x.width()) * x.height();
    // The mean is taken over every channel of every pixel; a 2x1 picture whose channel differences
    // total 12 gives 12 / 6 = 2.
    return {sum / (pixels * 3), close / pixels};
}

}  // namespace vindaro::test

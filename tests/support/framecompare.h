#pragma once
// Frames of test clips as ffmpeg decodes them, and a measure of how far a
// picture is from such a frame. The clips are tagged BT.709 limited range
// and ffmpeg is told the same, so both decoders convert with one matrix; what
// remains are the small differences of chroma upsampling and rounding.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace vindaro::test {

// testsrc (a moving gradient and a running frame counter), 30 frames a
// second, no sound. "h264" makes a 4:2:0 MP4; "ffv1" makes a 4:4:4 Matroska
// file and takes odd sizes too (the two decoders place the chroma of odd
// 4:2:0 pictures differently, enough to blur the comparison).
QString taggedClip(QSize size, double seconds, const QString& codec = QStringLiteral("h264"));

// The frame shown at `seconds` as ffmpeg decodes it, in RGB888; null on error.
QImage ffmpegFrame(const QString& clip, double seconds);

struct FrameDifference {
    double mean = 255;        // mean absolute difference per channel
    double fractionClose = 0; // share of pixels whose channels all differ by at most 24
};

// Pictures of different sizes are as different as can be.
FrameDifference compareFrames(const QImage& a, const QImage& b);

// Rows of RGB bytes without padding, as ffmpeg's rawvideo rgb24 gives them.
QByteArray packedRgb(const QImage& image);

// What ffmpeg reads from a picture file: its "codec,width,height,pix_fmt"
// line and its pixels as packed RGB rows.
struct ImageReadBack {
    QString stream;
    QByteArray rgb;
};
ImageReadBack readWithFfmpeg(const QString& path);

// A picture close enough to ffmpeg's frame to be that frame.
inline bool sameFrame(const FrameDifference& d)
{
    return d.mean < 2.0 && d.fractionClose > 0.99;
}

}  // namespace vindaro::test

#pragma once
// Writing a picture as a Windows BMP file of 24 bits per pixel.
#include <QImage>
#include <QString>

namespace vindaro::snapshot {

// Writes `picture` to `path` as a 24-bit BMP. The file is replaced in one
// step, so a failed write leaves whatever stood at `path` as it was. A
// failure throws std::runtime_error saying what could not be written.
void WriteBmp24(const QImage& picture, const QString& path);

}  // namespace vindaro::snapshot

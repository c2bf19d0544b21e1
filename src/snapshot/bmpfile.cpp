#include "snapshot/bmpfile.h"

#include <QImageWriter>
#include <QSaveFile>

#include <stdexcept>

namespace vindaro::snapshot {

namespace {

[[noreturn]] void throwWriteError(const QString& path, const QString& cause)
{
    throw std::runtime_error(
        QStringLiteral("The picture could not be saved as \"%1\": %2").arg(path, cause).toStdString());
}

}  // namespace

void WriteBmp24(const QImage& picture, const QString& path)
{
    if (picture.isNull())
        throwWriteError(path, QStringLiteral("there is no picture"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throwWriteError(path, file.errorString());
    // Pictures of more than 8 bits per pixel are written with 24.
    QImageWriter writer(&file, "bmp");
    if (!writer.write(picture.convertToFormat(QImage::Format_RGB888))) {
        // The writer only knows that its device failed; the file knows why.
        const QString cause = file.error() != QFileDevice::NoError ? file.errorString() : writer.errorString();
        file.cancelWriting();
        throwWriteError(path, cause);
    }
    if (!file.commit())
        throwWriteError(path, file.errorString());
}

}  // namespace vindaro::snapshot

#pragma once
// Scratch folders and small file helpers shared by the settings tests.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

namespace vindaro::settings::test {

// A temporary folder that also removes files whose names are not valid
// UTF-8, which QTemporaryDir cannot name.
class ScratchDir : public QTemporaryDir {
public:
    ~ScratchDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(std::string(QFile::encodeName(path()).constData()), ignored);
    }
};

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeAll(const QString& path, const QByteArray& data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(data), data.size());
}

// Creates an empty file and returns its name as a byte string; the bytes
// are used as they are, so names that are not valid UTF-8 work too.
inline QByteArray touch(const ScratchDir& dir, const QByteArray& fileName)
{
    const QByteArray path = QFile::encodeName(dir.path()) + '/' + fileName;
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0644);
    EXPECT_GE(fd, 0) << path.constData();
    if (fd >= 0)
        ::close(fd);
    return path;
}

}  // namespace vindaro::settings::test

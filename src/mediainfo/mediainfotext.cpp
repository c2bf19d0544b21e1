/*
 * Builds the plain texts of the media hint: one line per stream, the labelled content lines, and
 * the hint that puts them after the file name, all with CR LF breaks.
 */
#include "mediainfo/mediainfotext.h"

namespace vindaro::mediainfo {

namespace {
const QString kLineBreak = QStringLiteral("\r\n");
}

QString StreamTextOf(const QList<func::MediaType>& streams)
{
    QStringList lines;
    for (const func::MediaType& type : streams)
        lines.append(QString::fromLatin1(func::MediaTypeToText(type)));   // one byte, one character
    return lines.join(kLineBreak);
}

QString ContentTextOf(const ContentItems& items)
{
    QString text;
    // An absent item adds nothing; the labels are UTF-8 literals.
    const auto line = [&](const char* label, const std::optional<QString>& value) {
        if (value)
            text += QString::fromUtf8(label) + *value + kLineBreak;
    };
    line("作者:", items.author);
    line("タイトル:", items.title);
    line("著作権:", items.copyright);
    line("内容:", items.description);
    return text;
}

QString HintTextOf(const QByteArray& currentFile, bool graphActive, const QString& contentText,
                   const QString& streamText)
{
    if (currentFile.isEmpty() || !graphActive)
        return {};
    // The content text, when not empty, ends in CR LF; the stream text does not.
    return QString::fromLocal8Bit(currentFile) + kLineBreak + contentText + streamText;
}

}  // namespace vindaro::mediainfo

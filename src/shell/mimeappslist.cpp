/*
 * Keeps a key file as its lines and edits single lines, so every untouched line is written back
 * byte for byte. A group runs from its header to the next header, and keys are matched within that
 * span. Both value and setValue go through findGroup, so only the first group of a repeated name
 * is read or edited.
 */
#include "shell/mimeappslist.h"

namespace vindaro::shell {

namespace {

bool isGroupHeader(const QByteArray& line)
{
    const QByteArray t = line.trimmed();
    return t.startsWith('[') && t.endsWith(']');
}

QByteArray groupName(const QByteArray& line)
{
    const QByteArray t = line.trimmed();
    // Drops the first and last character of the trimmed header: " [Default Applications] " gives
    // Default Applications.
    return t.mid(1, t.size() - 2);
}

// The key of a "key=value" line, or empty for comments and blank lines.
QByteArray keyOf(const QByteArray& line)
{
    if (line.trimmed().startsWith('#'))
        return {};
    const qsizetype eq = line.indexOf('=');
    return eq < 0 ? QByteArray() : line.left(eq).trimmed();
}

QByteArray valueOf(const QByteArray& line)
{
    return line.mid(line.indexOf('=') + 1).trimmed();
}

}  // namespace

KeyFileLines::KeyFileLines(const QByteArray& text)
{
    // Empty text keeps no lines, and finalNewline_ stays true, so the first group added ends with
    // a newline.
    if (text.isEmpty())
        return;
    // Splitting "a\nb\n" gives a, b and a trailing empty piece, which is dropped and remembered as
    // finalNewline_, so text() gives back the same bytes.
    lines_ = text.split('\n');
    finalNewline_ = text.endsWith('\n');
    if (finalNewline_)
        lines_.removeLast();
}

QByteArray KeyFileLines::text() const
{
    QByteArray out = lines_.join('\n');
    if (!lines_.isEmpty() && finalNewline_)
        out += '\n';
    return out;
}

qsizetype KeyFileLines::findGroup(const QByteArray& group) const
{
    for (qsizetype i = 0; i < lines_.size(); ++i)
        if (isGroupHeader(lines_[i]) && groupName(lines_[i]) == group)
            return i;
    return -1;
}

qsizetype KeyFileLines::groupEnd(qsizetype header) const
{
    qsizetype i = header + 1;
    while (i < lines_.size() && !isGroupHeader(lines_[i]))
        ++i;
    return i;
}

std::optional<QByteArray> KeyFileLines::value(const QByteArray& group, const QByteArray& key) const
{
    const qsizetype header = findGroup(group);
    if (header < 0)
        return std::nullopt;
    for (qsizetype i = header + 1, end = groupEnd(header); i < end; ++i)
        if (keyOf(lines_[i]) == key)
            return valueOf(lines_[i]);
    return std::nullopt;
}

void KeyFileLines::setValue(const QByteArray& group, const QByteArray& key, const QByteArray& value)
{
    const QByteArray line = key + '=' + value;
    qsizetype header = findGroup(group);
    if (header < 0) {
        // A new group is parted from the text before it by one blank line, unless the file is
        // empty or already ends blank.
        if (!lines_.isEmpty() && !lines_.last().trimmed().isEmpty())
            lines_.append(QByteArray());
        lines_.append('[' + group + ']');
        lines_.append(line);
        finalNewline_ = true;
        return;
    }
    const qsizetype end = groupEnd(header);
    for (qsizetype i = header + 1; i < end; ++i) {
        if (keyOf(lines_[i]) == key) {
            lines_[i] = line;
            return;
        }
    }
    // After the group's last entry, before the blank lines that part it from the next.
    qsizetype at = end;
    // Trailing blank lines are stepped over backwards, so the key lands after the group's last
    // line that is not blank; a comment there counts as content.
    while (at > header + 1 && lines_[at - 1].trimmed().isEmpty())
        --at;
    lines_.insert(at, line);
}

QList<QByteArray> SplitList(const QByteArray& list)
{
    QList<QByteArray> entries;
    // Entries are trimmed, so " a ; ;b" gives a and b.
    for (const QByteArray& e : list.split(';'))
        if (!e.trimmed().isEmpty())
            entries.append(e.trimmed());
    return entries;
}

QByteArray PutFirstInList(const QByteArray& list, const QByteArray& entry)
{
    QByteArray out = entry + ';';
    for (const QByteArray& e : SplitList(list))
        if (e != entry)
            out += e + ';';
    return out;
}

}  // namespace vindaro::shell

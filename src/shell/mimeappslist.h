#pragma once
// A key file of the desktop-entry kind (mimeapps.list, *.desktop) edited in
// place: groups, keys, comments and the order of lines that are not touched
// stay exactly as they were, so other programs' entries survive our writes.
#include <QByteArray>
#include <QList>
#include <optional>

namespace vindaro::shell {

class KeyFileLines {
public:
    explicit KeyFileLines(const QByteArray& text = {});

    QByteArray text() const;

    std::optional<QByteArray> value(const QByteArray& group, const QByteArray& key) const;

    // Replaces the value of an existing key, or adds the key at the end of its
    // group, or adds the group at the end of the file.
    void setValue(const QByteArray& group, const QByteArray& key, const QByteArray& value);

private:
    qsizetype findGroup(const QByteArray& group) const;   // header line, or -1
    qsizetype groupEnd(qsizetype header) const;           // first line after the group
    QList<QByteArray> lines_;
    bool finalNewline_ = true;
};

// The ';'-separated list `list` with `entry` first and every other entry kept
// in its order (an earlier copy of `entry` is taken out); always ends with ';'.
QByteArray PutFirstInList(const QByteArray& list, const QByteArray& entry);

// The entries of a ';'-separated list, without empty ones.
QList<QByteArray> SplitList(const QByteArray& list);

}  // namespace vindaro::shell

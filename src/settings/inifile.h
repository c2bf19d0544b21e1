#pragma once
// A plain INI file held whole in memory: "[SECTION]" lines open sections,
// "KEY=VALUE" lines hold the values.
//
// Reading rules:
//  - Section and key names match without regard to ASCII letter case.
//  - Spaces and tabs around section names, keys and values are trimmed, as
//    the Windows profile functions do, and then one pair of double quotes
//    around a value is taken away. A value that starts or ends with a blank
//    (or is itself wrapped in double quotes) is written inside double
//    quotes, so it reads back whole here and in Windows-style readers.
//    Lines end at "\n", "\r\n" or a bare "\r" (so no value can hold a CR
//    that a later load would take for part of a line end); the file is
//    written with "\n".
//  - Lines whose first non-blank character is ';' or '#' are comments, and
//    comments and blank lines are dropped when the file is written back.
//  - Any other line that is neither a section nor "KEY=VALUE" (a key must
//    not be empty) is kept verbatim in its place, so text we do not
//    understand is never lost; lines before the first section likewise.
//  - A key that appears twice in a section: the first one wins, and the
//    later ones are dropped when the file is written back, so the written
//    file holds each key once. A section that appears twice is merged into
//    its first appearance (its keys that are new are appended there).
//  - Values are byte strings and are never converted between encodings.
//  - Integers are whole decimal numbers with an optional sign that fit in
//    32 bits; anything else (missing, empty, text, "12abc", too large)
//    yields the caller's default. A boolean is an integer: non-zero is true.
//
// Writing keeps sections and keys in the order of their first appearance:
// existing ones stay where they are, new ones are appended.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

namespace vindaro::settings {

// The text with ASCII capitals made small and every other byte unchanged:
// how section and key names are matched, whatever the file's encoding.
QByteArray asciiLower(const QByteArray& text);

class IniFile {
public:
    // How the last load() went.
    enum class LoadState {
        Empty,       // nothing loaded yet, or the file does not exist
        Loaded,      // the file was read whole
        TooLarge,    // larger than MaxFileSize: not read, must not be overwritten
        Unreadable,  // exists but could not be read: must not be overwritten
        NotText,     // not text in the locale's encoding (UTF-16, binary): not parsed, must not be overwritten
    };

    // Settings files are tiny; anything larger is not ours to rewrite.
    static constexpr qint64 MaxFileSize = 16 * 1024 * 1024;

    // Reads the whole file. A missing file gives an empty IniFile (state
    // Empty). On TooLarge, Unreadable or NotText the contents are empty as well, and
    // safeToOverwrite() tells the caller not to write the file back.
    LoadState load(const QString& path);
    LoadState loadState() const { return state_; }
    bool safeToOverwrite() const;

    // Replaces the contents with the parsed text.
    void parse(const QByteArray& text);
    // The text of the file as it would be written.
    QByteArray serialize() const;
    // Replaces the file atomically (temporary file beside it, synced, then
    // renamed over it): a failed write leaves the old file as it was.
    // Returns false and sets *error on failure.
    bool save(const QString& path, QString* error = nullptr) const;

    bool hasSection(const QByteArray& section) const;
    bool hasKey(const QByteArray& section, const QByteArray& key) const;
    QList<QByteArray> sectionNames() const;
    QList<QByteArray> keys(const QByteArray& section) const;

    QByteArray readString(const QByteArray& section, const QByteArray& key,
                          const QByteArray& defaultValue = {}) const;
    int readInteger(const QByteArray& section, const QByteArray& key, int defaultValue) const;
    bool readBool(const QByteArray& section, const QByteArray& key, bool defaultValue) const;

    // A value holding a line break cannot be stored in a line-based file
    // (it would split into lines of its own and could forge keys); it is
    // stored as an empty value instead.
    void writeString(const QByteArray& section, const QByteArray& key, const QByteArray& value);
    void writeInteger(const QByteArray& section, const QByteArray& key, int value);
    void writeBool(const QByteArray& section, const QByteArray& key, bool value);

    // Parses a whole decimal 32-bit integer; false when the text is not one.
    static bool parseInteger(const QByteArray& text, int* value);

private:
    struct Line {
        QByteArray key;    // empty for a kept line that is not "KEY=VALUE"
        QByteArray value;  // the value as it stands in the file, or the whole kept line
    };
    struct Section {
        QByteArray name;   // as first spelt in the file
        QList<Line> lines;
        QHash<QByteArray, qsizetype> keyIndex;  // folded key -> index in lines
    };

    const Line* findLine(const QByteArray& section, const QByteArray& key) const;
    Section& sectionFor(const QByteArray& name);
    static void addLine(Section& section, const QByteArray& key, const QByteArray& value);

    QList<QByteArray> leadingLines_;  // kept lines before the first section
    QList<Section> sections_;
    QHash<QByteArray, qsizetype> sectionIndex_;  // folded name -> index
    LoadState state_ = LoadState::Empty;
};

}  // namespace vindaro::settings

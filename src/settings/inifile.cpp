/*
 * Loads, queries, edits and writes back an INI file held as lines in memory. load() reads the
 * whole file through readWholeFile, which sorts the outcome into a LoadState, and passes only
 * Loaded text to parse(); any other outcome parses an empty text, and safeToOverwrite() is then
 * false for TooLarge, Unreadable and NotText. parse() fills sections_ and each Section's Line list
 * along with two folded-name indexes, sectionIndex_ and keyIndex, which findLine, sectionFor and
 * addLine keep in step. serialize() and save() write the stored lines back in order.
 */
#include "settings/inifile.h"

#include "settings/atomicfile.h"
#include "settings/settingslog.h"

#include <QFile>
#include <QFileInfo>

#include <limits>

namespace vindaro::settings {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

QByteArray trimmed(const QByteArray& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}


bool isWrappedInQuotes(const QByteArray& text)
{
    return text.size() >= 2 && text.front() == '"' && text.back() == '"';
}

// The value as stored in the file: quoted where the reading rules (trimming,
// then taking one pair of quotes away) would otherwise change it.
QByteArray quotedForFile(const QByteArray& value)
{
    // Examples: " a" and "a\t" are stored quoted. A value already wrapped in quotes gains a second
    // pair, so reading trims nothing, strips one pair and returns the original. A lone quote is
    // shorter than two bytes and stays bare, and empty stays empty.
    const bool changedByReading = !value.isEmpty()
                                  && (isBlank(value.front()) || isBlank(value.back())
                                      || isWrappedInQuotes(value));
    return changedByReading ? '"' + value + '"' : value;
}

QByteArray unquoted(const QByteArray& text)
{
    // Takes away exactly one pair, so a value of just two quote characters reads as empty.
    return isWrappedInQuotes(text) ? text.mid(1, text.size() - 2) : text;
}

bool hasLineBreak(const QByteArray& text)
{
    return text.contains('\n') || text.contains('\r');
}

}  // namespace

QByteArray asciiLower(const QByteArray& text)
{
    QByteArray result = text;
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return result;
}

// Text in the locale's 8-bit encoding never holds a NUL byte, and never
// starts with a UTF-16 byte-order mark; a file in UTF-16 or UTF-32 (which an
// editor may have saved) does one or the other.
static bool isLocaleText(const QByteArray& text)
{
    return !text.contains('\0') && !text.startsWith("\xFF\xFE") && !text.startsWith("\xFE\xFF");
}

// Reads a whole file of at most IniFile::MaxFileSize bytes.
static IniFile::LoadState readWholeFile(const QString& path, QByteArray* text)
{
    QFile file(path);
    // exists() comes before the size check so that a missing file reads as Empty rather than
    // Unreadable.
    if (!file.exists())
        return IniFile::LoadState::Empty;
    if (file.size() > IniFile::MaxFileSize)
        return IniFile::LoadState::TooLarge;
    if (!file.open(QIODevice::ReadOnly))
        return IniFile::LoadState::Unreadable;
    // One byte past the limit catches a file that grows while we read it.
    *text = file.read(IniFile::MaxFileSize + 1);
    // An error after a partial read still gives Unreadable, so load() parses an empty text in
    // place of half a file.
    if (file.error() != QFileDevice::NoError)
        return IniFile::LoadState::Unreadable;
    if (text->size() > IniFile::MaxFileSize)
        return IniFile::LoadState::TooLarge;
    if (!isLocaleText(*text))
        return IniFile::LoadState::NotText;
    return IniFile::LoadState::Loaded;
}

IniFile::LoadState IniFile::load(const QString& path)
{
    QByteArray text;
    const LoadState state = readWholeFile(path, &text);
    // parse() resets state_ to Empty, so the state is assigned only after it; swapping these two
    // lines would always leave Empty.
    parse(state == LoadState::Loaded ? text : QByteArray());
    state_ = state;
    if (state == LoadState::TooLarge)
        qCWarning(lcSettings) << "settings file too large to be ours, left alone:" << path;
    else if (state == LoadState::Unreadable)
        qCWarning(lcSettings) << "settings file unreadable, left alone:" << path;
    else if (state == LoadState::NotText)
        qCWarning(lcSettings) << "settings file is not text in the locale's encoding, left alone:" << path;
    return state;
}

bool IniFile::safeToOverwrite() const
{
    return state_ == LoadState::Empty || state_ == LoadState::Loaded;
}

void IniFile::parse(const QByteArray& text)
{
    leadingLines_.clear();
    sections_.clear();
    sectionIndex_.clear();
    state_ = LoadState::Empty;

    Section* current = nullptr;
    qsizetype pos = 0;
    const qsizetype size = text.size();
    // A line ends at "\n", a bare "\r", or "\r\n" taken as one break. For "a\r\nb" the first line
    // ends at index 1, crLf is true and pos jumps to 3. Comments and blank lines are skipped here,
    // so serialize() never writes them.
    while (pos < size) {
        qsizetype end = pos;
        while (end < size && text[end] != '\n' && text[end] != '\r')
            ++end;
        const QByteArray line = text.mid(pos, end - pos);
        const bool crLf = end + 1 < size && text[end] == '\r' && text[end + 1] == '\n';
        pos = end + (crLf ? 2 : 1);

        const QByteArray content = trimmed(line);
        if (content.isEmpty() || content.startsWith(';') || content.startsWith('#'))
            continue;
        if (content.startsWith('[')) {
            const qsizetype close = content.indexOf(']');
            // A line starting with "[" but holding no "]" falls through and is handled like any
            // other line; "[]" gives close 1 and opens a section with an empty name. Text after
            // "]" is ignored.
            if (close > 0) {
                // A repeated section name returns the existing Section, so its later lines merge
                // into the first appearance.
                current = &sectionFor(trimmed(content.mid(1, close - 1)));
                continue;
            }
        }
        const qsizetype equals = content.indexOf('=');
        // equals > 0 requires text before "=": a line "=x" has equals 0, gets an empty key and is
        // kept verbatim.
        const QByteArray key = equals > 0 ? trimmed(content.left(equals)) : QByteArray();
        // Before the first section every line is kept verbatim, even "KEY=VALUE", and cannot be
        // looked up by key.
        if (!current) {
            leadingLines_.append(line);
        } else if (key.isEmpty()) {
            // The raw, untrimmed line is stored, so it is written back byte for byte.
            current->lines.append({QByteArray(), line});
        } else if (!current->keyIndex.contains(asciiLower(key))) {
            // The value keeps any quotes; readString removes one pair on each read.
            addLine(*current, key, trimmed(content.mid(equals + 1)));
        }
        // else: a later duplicate of a key; the first one wins and this one
        // is not written back.
    }
}

QByteArray IniFile::serialize() const
{
    QByteArray out;
    for (const QByteArray& line : leadingLines_)
        out += line + '\n';
    for (const Section& section : sections_) {
        // Section headers are rebuilt from the stored name, and every line ends with "\n" whatever
        // endings were read.
        out += '[' + section.name + "]\n";
        for (const Line& line : section.lines) {
            if (line.key.isEmpty())
                out += line.value + '\n';
            else
                out += line.key + '=' + line.value + '\n';
        }
    }
    return out;
}

bool IniFile::save(const QString& path, QString* error) const
{
    return replaceFileContents(path, serialize(), error);
}

bool IniFile::hasSection(const QByteArray& section) const
{
    return sectionIndex_.contains(asciiLower(section));
}

bool IniFile::hasKey(const QByteArray& section, const QByteArray& key) const
{
    return findLine(section, key) != nullptr;
}

QList<QByteArray> IniFile::sectionNames() const
{
    QList<QByteArray> names;
    for (const Section& section : sections_)
        names.append(section.name);
    return names;
}

QList<QByteArray> IniFile::keys(const QByteArray& section) const
{
    QList<QByteArray> result;
    const auto it = sectionIndex_.constFind(asciiLower(section));
    if (it == sectionIndex_.cend())
        return result;
    for (const Line& line : sections_[*it].lines) {
        if (!line.key.isEmpty())
            result.append(line.key);
    }
    return result;
}

QByteArray IniFile::readString(const QByteArray& section, const QByteArray& key,
                               const QByteArray& defaultValue) const
{
    const Line* line = findLine(section, key);
    // A missing key gives the default, but a present key with an empty value gives an empty
    // result, not the default.
    return line ? unquoted(line->value) : defaultValue;
}

int IniFile::readInteger(const QByteArray& section, const QByteArray& key, int defaultValue) const
{
    int value = 0;
    return parseInteger(readString(section, key), &value) ? value : defaultValue;
}

bool IniFile::readBool(const QByteArray& section, const QByteArray& key, bool defaultValue) const
{
    // The default goes in as 1 or 0; any non-zero stored integer, such as "-3", reads as true.
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniFile::writeString(const QByteArray& section, const QByteArray& key, const QByteArray& value)
{
    // Preconditions: the key is not empty and holds no "=" or line break, and the section name
    // holds no "]" or line break; otherwise the written line would parse back differently.
    Q_ASSERT(!key.isEmpty() && !key.contains('=') && !hasLineBreak(key));
    Q_ASSERT(!section.contains(']') && !hasLineBreak(section));
    QByteArray stored = quotedForFile(value);
    // The key is still written, with an empty value, so an older value under it is replaced rather
    // than kept.
    if (hasLineBreak(value)) {
        qCWarning(lcSettings) << "value with a line break not stored:" << section << key;
        stored.clear();
    }
    Section& target = sectionFor(section);
    const auto it = target.keyIndex.constFind(asciiLower(key));
    // An existing key keeps its position and its first spelling; only its value changes.
    if (it != target.keyIndex.cend())
        target.lines[*it].value = stored;
    else
        addLine(target, key, stored);
}

void IniFile::writeInteger(const QByteArray& section, const QByteArray& key, int value)
{
    writeString(section, key, QByteArray::number(value));
}

void IniFile::writeBool(const QByteArray& section, const QByteArray& key, bool value)
{
    writeString(section, key, value ? "1" : "0");
}

bool IniFile::parseInteger(const QByteArray& text, int* value)
{
    // Surrounding blanks are allowed; a bare sign or empty text fails at the next check.
    const QByteArray digits = trimmed(text);
    qsizetype pos = 0;
    bool negative = false;
    if (pos < digits.size() && (digits[pos] == '+' || digits[pos] == '-')) {
        negative = digits[pos] == '-';
        ++pos;
    }
    if (pos == digits.size())
        return false;
    qint64 magnitude = 0;
    for (; pos < digits.size(); ++pos) {
        const char c = digits[pos];
        if (c < '0' || c > '9')
            return false;
        magnitude = magnitude * 10 + (c - '0');
        // Stopping once past INT_MAX + 1 keeps the qint64 from overflowing on long digit strings
        // and leaves room for the most negative int. "-2147483648" gives magnitude 2147483648 and
        // result -2147483648, which is accepted; "2147483648" passes here but fails the check
        // below.
        if (magnitude > qint64(std::numeric_limits<int>::max()) + 1)
            return false;
    }
    const qint64 result = negative ? -magnitude : magnitude;
    if (result > std::numeric_limits<int>::max())
        return false;
    *value = int(result);
    return true;
}

const IniFile::Line* IniFile::findLine(const QByteArray& section, const QByteArray& key) const
{
    const auto sectionIt = sectionIndex_.constFind(asciiLower(section));
    if (sectionIt == sectionIndex_.cend())
        return nullptr;
    const Section& found = sections_[*sectionIt];
    const auto keyIt = found.keyIndex.constFind(asciiLower(key));
    // The pointer points into the section's lines, so a later write that grows the lists may move
    // it.
    return keyIt == found.keyIndex.cend() ? nullptr : &found.lines[*keyIt];
}

IniFile::Section& IniFile::sectionFor(const QByteArray& name)
{
    // The name keeps the spelling of its first use; later lookups in another letter case find the
    // same Section.
    const QByteArray key = asciiLower(name);
    auto it = sectionIndex_.constFind(key);
    if (it == sectionIndex_.cend()) {
        // New sections go at the end, so serialize() writes them after every existing one.
        sections_.append(Section{name, {}, {}});
        it = sectionIndex_.insert(key, sections_.size() - 1);
    }
    return sections_[*it];
}

void IniFile::addLine(Section& section, const QByteArray& key, const QByteArray& value)
{
    section.lines.append({key, value});
    section.keyIndex.insert(asciiLower(key), section.lines.size() - 1);
}

}  // namespace vindaro::settings

#pragma once
// The texts the status label's hint shows about the open medium: one line
// per stream, and the author, title, copyright and description lines.
#include "func/mediatype.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace vindaro::mediainfo {

// The description of each stream, in stream order, joined by CR LF with no
// line break after the last.
QString StreamTextOf(const QList<func::MediaType>& streams);

struct ContentItems {
    std::optional<QString> author;
    std::optional<QString> title;
    std::optional<QString> copyright;
    std::optional<QString> description;
};
// One line per item present, each its label, the value and CR LF, in the
// order author, title, copyright, description. An empty value still gives
// its line.
QString ContentTextOf(const ContentItems& items);

// The hint over the status label: empty when nothing is open or no graph is
// active; else the name, CR LF, the content text and the stream text.
QString HintTextOf(const QByteArray& currentFile, bool graphActive, const QString& contentText,
                   const QString& streamText);

}  // namespace vindaro::mediainfo

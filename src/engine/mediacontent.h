#pragma once
// TMediaContent: the author, title, copyright and description that the
// medium of the graph's pipeline declares in its global tags. The graph feeds it
// every tag message of its bus and empties it with each new pipeline.
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

typedef struct _GstMessage GstMessage;
typedef struct _GstTagList GstTagList;

namespace vindaro::engine {

class TMediaContent : public QObject {
    Q_OBJECT
public:
    explicit TMediaContent(QObject* parent = nullptr);
    ~TMediaContent() override;

    // Whether any tag arrived from the present pipeline.
    bool available() const;
    // Each item, or nullopt when the medium does not declare it. Only tags
    // about the whole medium count; those of one stream (a track's name)
    // are not the medium's.
    std::optional<QString> AuthorName() const;   // artist
    std::optional<QString> Title() const;
    std::optional<QString> Copyright() const;
    std::optional<QString> Description() const;  // description, else comment
    // The further tags that the desktop's player controls show, the same way.
    std::optional<QString> Album() const;
    std::optional<QString> AlbumArtist() const;
    std::optional<QString> Genre() const;
    std::optional<QString> Composer() const;
    std::optional<unsigned> TrackNumber() const;  // on the album
    std::optional<unsigned> DiscNumber() const;
    std::optional<QString> Date() const;          // ISO 8601: a year, or more

    // Fed by the graph.
    void onTagMessage(GstMessage* message);
    void reset();

Q_SIGNALS:
    // One of the items changed.
    void changed();

private:
    std::optional<QString> item(const char* tag) const;
    struct Lists;
    std::unique_ptr<Lists> lists_;
};

}  // namespace vindaro::engine

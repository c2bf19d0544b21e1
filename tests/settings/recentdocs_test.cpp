// The desktop's recently-used list: new file, other programs' entries,
// repeated use, and files we must not touch.
#include "settings/recentdocs.h"
#include "scratch.h"
#include "smalltmpfs.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QUrl>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace vindaro::settings;
using vindaro::settings::test::readAll;
using vindaro::settings::test::ScratchDir;
using vindaro::settings::test::touch;
using vindaro::settings::test::writeAll;

namespace {

// One element of the list as a reader sees it.
struct Seen {
    // The element's namespace URI and local name joined by '|', so elements without a namespace
    // start with '|'.
    QString name;
    QMap<QString, QString> attributes;  // by qualified name
    QString href;  // of the enclosing bookmark
};

// Parses the whole list with namespaces resolved; fails the test when the
// file is not well-formed.
QList<Seen> parseList(const QByteArray& data)
{
    // href is set whenever a bookmark element starts and is carried on to every later element
    // until the next bookmark, so children are attributed to the bookmark that encloses them.
    QList<Seen> seen;
    QXmlStreamReader reader(data);
    QString href;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (reader.name() == QLatin1String("bookmark"))
            href = reader.attributes().value("href").toString();
        QMap<QString, QString> attributes;
        for (const QXmlStreamAttribute& attr : reader.attributes())
            attributes.insert(attr.qualifiedName().toString(), attr.value().toString());
        seen.append({reader.namespaceUri().toString() + '|' + reader.name().toString(),
                     attributes, href});
    }
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value; the test continues with what was parsed.
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString() << "\n" << data.constData();
    return seen;
}

// The namespace URIs as the reader resolves them, to be combined with '|' and a local name to
// match Seen::name.
const QString BookmarkNs = "http://www.freedesktop.org/standards/desktop-bookmarks";
const QString MimeNs = "http://www.freedesktop.org/standards/shared-mime-info";

// An empty href matches elements under any bookmark.
QList<Seen> withName(const QList<Seen>& all, const QString& qualified, const QString& href = {})
{
    QList<Seen> found;
    for (const Seen& s : all) {
        if (s.name == qualified && (href.isEmpty() || s.href == href))
            found.append(s);
    }
    return found;
}

// Fixed UTC times make the written stamps exact; the 400 ms in the first shows that fractions are
// written with three digits.
const QDateTime firstUse = QDateTime(QDate(2026, 3, 1), QTime(10, 20, 30, 400), Qt::UTC);
const QDateTime secondUse = QDateTime(QDate(2026, 3, 2), QTime(8, 0, 0), Qt::UTC);

}  // namespace

TEST(RecentlyUsed, NewListIsAValidBookmarkFile)
{
    ScratchDir dir;
    // The name holds a space, a byte above 127 and an ampersand, each of which needs its own
    // treatment in the href.
    const QByteArray clip = touch(dir, "my clip\xff&.txt");
    const QString list = dir.filePath("share/recently-used.xbel");
    ASSERT_TRUE(addToRecentlyUsed(clip, list, firstUse));

    const QList<Seen> all = parseList(readAll(list));
    // The expected href percent-encodes the raw path bytes with '/' kept: the space becomes %20,
    // the byte becomes %FF, and '&' stays literal (in the file only the XML escape, undone by the
    // reader, protects it).
    const QString href = "file://" + QString::fromLatin1(QByteArray(QFile::encodeName(dir.path()).toPercentEncoding("/"))) + "/my%20clip%FF&.txt";
    const QList<Seen> bookmarks = withName(all, "|bookmark");
    ASSERT_EQ(bookmarks.size(), 1);
    EXPECT_EQ(bookmarks[0].href, href);
    // All three stamps equal the time of use, in ISO form with milliseconds and 'Z'.
    EXPECT_EQ(bookmarks[0].attributes.value("added"), "2026-03-01T10:20:30.400Z");
    EXPECT_EQ(bookmarks[0].attributes.value("modified"), "2026-03-01T10:20:30.400Z");
    EXPECT_EQ(bookmarks[0].attributes.value("visited"), "2026-03-01T10:20:30.400Z");
    const QList<Seen> mime = withName(all, MimeNs + "|mime-type");
    ASSERT_EQ(mime.size(), 1);
    EXPECT_EQ(mime[0].attributes.value("type"), "text/plain");
    const QList<Seen> apps = withName(all, BookmarkNs + "|application");
    ASSERT_EQ(apps.size(), 1);
    EXPECT_EQ(apps[0].attributes.value("name"), "Vindaro");
    // The single quotes and the %u are part of the exec value itself.
    EXPECT_EQ(apps[0].attributes.value("exec"), "'vindaro %u'");
    EXPECT_EQ(apps[0].attributes.value("count"), "1");
    EXPECT_EQ(withName(all, "|metadata")[0].attributes.value("owner"), "http://freedesktop.org");
}

TEST(RecentlyUsed, OtherProgramsEntriesSurviveAndReuseCounts)
{
    ScratchDir dir;
    const QByteArray clip = touch(dir, "clip.avi");
    const QString clipHref = "file://" + QString::fromUtf8(clip);
    const QString list = dir.filePath("recently-used.xbel");
    // The list holds a comment, another program's bookmark for another file, and a bookmark for
    // our clip that another program already recorded.
    const QByteArray original =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<xbel version=\"1.0\"\n"
        "      xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\"\n"
        "      xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\"\n>\n"
        "  <!-- kept -->\n"
        "  <bookmark href=\"file:///home/u/notes.txt\" added=\"2020-01-01T00:00:00Z\" "
        "modified=\"2020-01-02T00:00:00Z\" visited=\"2020-01-03T00:00:00Z\">\n"
        "    <title>Notes &amp; more</title>\n"
        "    <info>\n"
        "      <metadata owner=\"http://freedesktop.org\">\n"
        "        <mime:mime-type type=\"text/plain\"/>\n"
        "        <bookmark:applications>\n"
        "          <bookmark:application name=\"gedit\" exec=\"&apos;gedit %u&apos;\" "
        "modified=\"2020-01-02T00:00:00Z\" count=\"7\"/>\n"
        "        </bookmark:applications>\n"
        "      </metadata>\n"
        "    </info>\n"
        "  </bookmark>\n"
        "  <bookmark href=\"" + clipHref.toUtf8() + "\" added=\"2021-05-05T00:00:00Z\" "
        "modified=\"2021-05-05T00:00:00Z\" visited=\"2021-05-05T00:00:00Z\">\n"
        "    <info>\n"
        "      <metadata owner=\"http://freedesktop.org\">\n"
        "        <mime:mime-type type=\"video/x-msvideo\"/>\n"
        "        <bookmark:applications>\n"
        "          <bookmark:application name=\"Totem\" exec=\"&apos;totem %u&apos;\" "
        "modified=\"2021-05-05T00:00:00Z\" count=\"3\"/>\n"
        "        </bookmark:applications>\n"
        "      </metadata>\n"
        "    </info>\n"
        "  </bookmark>\n"
        "</xbel>\n";
    writeAll(list, original);
    // Two uses: the second, later time is the one the refreshed stamps must show.
    ASSERT_TRUE(addToRecentlyUsed(clip, list, firstUse));
    ASSERT_TRUE(addToRecentlyUsed(clip, list, secondUse));

    const QByteArray after = readAll(list);
    // The comment survives, so nodes the update does not interpret stay in the file.
    EXPECT_TRUE(after.contains("<!-- kept -->"));
    const QList<Seen> all = parseList(after);
    ASSERT_EQ(withName(all, "|bookmark").size(), 2);

    // The other program's bookmark, unchanged.
    const QString notes = "file:///home/u/notes.txt";
    // The other bookmark keeps its stamps, its application's count and its exec; the reader has
    // already turned &apos; into plain quotes.
    const Seen notesMark = withName(all, "|bookmark", notes)[0];
    EXPECT_EQ(notesMark.attributes.value("modified"), "2020-01-02T00:00:00Z");
    EXPECT_EQ(notesMark.attributes.value("visited"), "2020-01-03T00:00:00Z");
    const QList<Seen> geditApps = withName(all, BookmarkNs + "|application", notes);
    ASSERT_EQ(geditApps.size(), 1);
    EXPECT_EQ(geditApps[0].attributes.value("count"), "7");
    EXPECT_EQ(geditApps[0].attributes.value("exec"), "'gedit %u'");
    EXPECT_EQ(withName(all, "|title").size(), 1);

    // Our file's bookmark: refreshed, Totem's use kept, ours counted twice.
    const Seen clipMark = withName(all, "|bookmark", clipHref)[0];
    // added keeps the first time the clip entered the list; only modified and visited take the
    // later use.
    EXPECT_EQ(clipMark.attributes.value("added"), "2021-05-05T00:00:00Z");
    EXPECT_EQ(clipMark.attributes.value("modified"), "2026-03-02T08:00:00.000Z");
    EXPECT_EQ(clipMark.attributes.value("visited"), "2026-03-02T08:00:00.000Z");
    // No second mime-type element is added to an existing bookmark.
    EXPECT_EQ(withName(all, MimeNs + "|mime-type", clipHref).size(), 1);
    const QList<Seen> clipApps = withName(all, BookmarkNs + "|application", clipHref);
    // Our application is appended after the one already there; two additions give a count of 2,
    // stamped with the later use.
    ASSERT_EQ(clipApps.size(), 2);
    EXPECT_EQ(clipApps[0].attributes.value("name"), "Totem");
    EXPECT_EQ(clipApps[0].attributes.value("count"), "3");
    EXPECT_EQ(clipApps[1].attributes.value("name"), "Vindaro");
    EXPECT_EQ(clipApps[1].attributes.value("count"), "2");
    EXPECT_EQ(clipApps[1].attributes.value("modified"), "2026-03-02T08:00:00.000Z");
}

TEST(RecentlyUsed, ReusingANameCountsInOneBookmark)
{
    ScratchDir dir;
    const QByteArray clip = touch(dir, "b\xc3\xa4r \xfe.mp3");
    const QString list = dir.filePath("recently-used.xbel");
    // Three uses a second apart land in one bookmark with one application counted 3.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(addToRecentlyUsed(clip, list, firstUse.addSecs(i)));
    const QList<Seen> all = parseList(readAll(list));
    ASSERT_EQ(withName(all, "|bookmark").size(), 1);
    const QList<Seen> apps = withName(all, BookmarkNs + "|application");
    ASSERT_EQ(apps.size(), 1);
    EXPECT_EQ(apps[0].attributes.value("count"), "3");
}

TEST(RecentlyUsed, FilesThatAreNoBookmarkListAreLeftUntouched)
{
    ScratchDir dir;
    const QByteArray clip = touch(dir, "clip.avi");
    const QString list = dir.filePath("recently-used.xbel");
    // A truncated document, mismatched tags, text that is not XML, a well-formed document that is
    // no bookmark list, and one with a NUL byte (length 14 keeps it). Each call must fail and
    // leave the bytes unchanged.
    const QByteArray cases[] = {
        "<?xml version=\"1.0\"?>\n<xbel version=\"1.0\">\n  <bookmark href=\"file:///a\">\n",
        "<xbel><bookmark></xbel>",
        "not xml at all \x01\x02",
        "<html><body/></html>",
        QByteArray("<xbel>\0</xbel>", 14),
    };
    for (const QByteArray& text : cases) {
        writeAll(list, text);
        EXPECT_FALSE(addToRecentlyUsed(clip, list, firstUse)) << text.constData();
        EXPECT_EQ(readAll(list), text);
    }
}

// The list belongs to every program on the desktop: a disk filled to its last
// byte must leave it byte for byte, whether it is under 16 KiB (written from
// one buffer) or over it, and the failure is reported.
TEST(RecentlyUsed, FullDiskLeavesTheListIntactAndIsReported)
{
    ScratchDir dir;
    const QByteArray clip = touch(dir, "clip.avi");
    for (const int otherBookmarks : {3, 150}) {
        SCOPED_TRACE(otherBookmarks);
        vindaro::test::SmallTmpfs disk;
        // Skips when no such mount can be made, for example without the needed privileges.
        if (!disk.mounted())
            GTEST_SKIP() << "cannot mount a small tmpfs here";
        const QString list = disk.filePath("recently-used.xbel");
        QByteArray original = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xbel version=\"1.0\">\n";
        // Three bookmarks keep the list under 16 KiB and 150 take it over; the ASSERT below checks
        // that both sides are really covered.
        for (int i = 0; i < otherBookmarks; ++i)
            original += "  <bookmark href=\"file:///home/u/document-" + QByteArray::number(i)
                        + ".txt\" added=\"2020-01-01T00:00:00Z\" modified=\"2020-01-02T00:00:00Z\""
                          " visited=\"2020-01-03T00:00:00Z\"/>\n";
        original += "</xbel>\n";
        writeAll(list, original);
        ASSERT_EQ(original.size() > 16 * 1024, otherBookmarks > 3);

        // With the disk full the add must fail, the list must be unchanged, and no temporary file
        // may remain beside the filler.
        ASSERT_TRUE(disk.fillCompletely());
        EXPECT_FALSE(addToRecentlyUsed(clip, list, firstUse));
        EXPECT_EQ(readAll(list), original);
        EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden),
                  (QStringList{"filler", "recently-used.xbel"}));

        // Once space is made, the same add succeeds and the bookmark count grows by one, so the
        // failed attempt left the list usable.
        disk.makeRoom();
        ASSERT_TRUE(addToRecentlyUsed(clip, list, firstUse));
        EXPECT_EQ(withName(parseList(readAll(list)), "|bookmark").size(), otherBookmarks + 1);
    }
}

// The window adds each opened name and goes on at once: the list is written
// on a thread of its own, the additions in the order given, and a list too
// large to be updated within the time one update may take is left alone.
TEST(RecentlyUsed, AdditionsAreWrittenOnAThreadOfTheirOwnInOrder)
{
    // The path the background writer uses; the test writes its own list there.
    const QString list = recentlyUsedPath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(list).absolutePath()));
    // Bookmarks are appended until the list reaches 48 MiB, far more than one update may take to
    // rewrite.
    QByteArray huge = "<?xml version=\"1.0\"?>\n<xbel version=\"1.0\" xmlns:bookmark=\"" + BookmarkNs.toUtf8()
                     + "\" xmlns:mime=\"" + MimeNs.toUtf8() + "\">\n";
    for (int i = 0; huge.size() < 48 * 1024 * 1024; ++i)
        huge += "<bookmark href=\"file:///media/archive/" + QByteArray::number(i)
                + ".mp4\" added=\"2026-01-01T00:00:00Z\" modified=\"2026-01-01T00:00:00Z\" "
                  "visited=\"2026-01-01T00:00:00Z\"><info><metadata owner=\"http://freedesktop.org\">"
                  "<mime:mime-type type=\"video/mp4\"/><bookmark:applications><bookmark:application "
                  "name=\"Other\" exec=\"other\" modified=\"2026-01-01T00:00:00Z\" count=\"1\"/>"
                  "</bookmark:applications></metadata></info></bookmark>\n";
    huge += "</xbel>\n";
    writeAll(list, huge);

    // Returns without writing: the list read at once is still the original.
    addToRecentlyUsedLater("/media/new/one.mp4");
    EXPECT_TRUE(readAll(list) == huge) << "the caller waited for the list to be written";
    // Waits up to 60 s for the queue to drain; true means it finished, yet the list is unchanged,
    // because the update ran out of time and was abandoned.
    ASSERT_TRUE(waitForRecentlyUsed(60000));
    EXPECT_TRUE(readAll(list) == huge) << "a list that takes longer than one update may is left as it was";

    ScratchDir media;
    QStringList names;
    // Added in the order c, a, b so that the order in the list follows the order of addition and
    // not the names.
    for (const char* name : {"c.mp4", "a.mp4", "b.mp4"})
        names << QFile::decodeName(touch(media, name));
    QFile::remove(list);
    // Nine additions queued without waiting: three rounds of the same three names, into a list
    // removed beforehand.
    for (int round = 0; round < 3; ++round)
        for (const QString& name : names)
            addToRecentlyUsedLater(QFile::encodeName(name));
    ASSERT_TRUE(waitForRecentlyUsed(20000));
    const QList<Seen> bookmarks = withName(parseList(readAll(list)), "|bookmark");
    QStringList hrefs;
    QStringList stamps;
    for (const Seen& b : bookmarks) {
        // Bookmarks stay where the first round created them, so the hrefs follow the names' order.
        hrefs << QUrl(b.attributes.value("href")).toLocalFile();
        stamps << b.attributes.value("modified");
    }
    EXPECT_EQ(hrefs, names);
    QStringList sorted = stamps;
    sorted.sort();
    // The stamps are fixed-width ISO text, so sorting the text sorts the times; rising stamps show
    // that the last round was applied in the order it was queued.
    EXPECT_EQ(stamps, sorted) << "the last round's order is the order of the stamps";
    const auto counts = withName(parseList(readAll(list)), BookmarkNs + "|application");
    ASSERT_EQ(counts.size(), 3);
    // One application per bookmark counted 3: every one of the nine additions was written.
    for (const Seen& c : counts)
        EXPECT_EQ(c.attributes.value("count"), "3");
}

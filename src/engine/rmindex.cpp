/*
 * Builds a seek index for a RealMedia file that has none and serves the file through a GStreamer
 * source element registered here. buildRmIndex walks the header chunks up to DATA, records where
 * PROP keeps the index pointer, scans the packets for key-frame entries per stream and encodes
 * them as INDX chunks meant to start at the file's size. rmIndexedUri registers the element once
 * and maps a fresh URI to the result in a registry guarded by a mutex. The element looks its URI
 * up when it is set and again at start, opens the file, and fill serves the file's bytes with the
 * four pointer bytes overwritten, followed by the index bytes.
 */
#include "engine/rmindex.h"

#include "engine/enginelog.h"
#include "engine/gsthandles.h"
#include "engine/gstruntime.h"

#include <gst/base/gstbasesrc.h>
#include <gst/gst.h>

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace vindaro::engine {

// Not changed after buildRmIndex returns; shared by the registry and every source reading it.
struct RmIndexedFile {
    QByteArray path;
    qint64 size = 0;            // of the file on disk
    qint64 pointerOffset = 0;   // where the header's 4-byte index pointer lies
    QByteArray pointer;         // its new value: the file's size, big-endian
    // Built for the offset `size`, so it is valid only right after the file's own bytes.
    QByteArray index;           // the INDX chunks that follow the file
    int entries = 0;
};

namespace {

constexpr qint64 kChunkHeader = 10;   // id, size, version
// Offsets from the start of the PROP chunk; reading through the end of kPropDataField bounds the
// PROP read.
constexpr qint64 kPropIndexField = kChunkHeader + 28;
constexpr qint64 kPropDataField = kChunkHeader + 32;
// Bytes of the DATA chunk before its first packet.
constexpr qint64 kDataHeader = 18;
constexpr int kEntryIntervalMs = 500;   // an entry per stream at most this often
constexpr const char* kScheme = "vindaro-rmindex";

quint32 be32(const uchar* p)
{
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
}
quint16 be16(const uchar* p)
{
    return quint16(p[0] << 8 | p[1]);
}
void put32(QByteArray& out, quint32 v)
{
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(b, 4);
}
void put16(QByteArray& out, quint16 v)
{
    const char b[2] = {char(v >> 8), char(v)};
    out.append(b, 2);
}

bool readAt(int fd, qint64 offset, void* into, qint64 bytes)
{
    // Reads at an absolute offset without moving the file position; a short read counts as
    // failure, like an error.
    return ::pread(fd, into, size_t(bytes), off_t(offset)) == bytes;
}

struct Entry {
    quint32 timestampMs;
    quint32 offset;
    quint32 packet;
};

// The index chunks, one per stream, chained by their next-header field.
QByteArray indexChunks(const std::map<quint16, std::vector<Entry>>& streams, qint64 at)
{
    QByteArray out;
    qsizetype left = qsizetype(streams.size());
    for (const auto& [stream, entries] : streams) {
        // A 20-byte header (chunk header, entry count, stream, next) plus 14 bytes per entry
        // (version, timestamp, offset, packet); 3 entries make 62.
        const quint32 chunkSize = quint32(20 + entries.size() * 14);
        // The next chunk's offset in the served file, 0 for the last. Example: at = 1000 with two
        // streams, the first chunk of 62 bytes gives next = 1062.
        const qint64 next = --left > 0 ? at + out.size() + chunkSize : 0;
        out.append("INDX", 4);
        put32(out, chunkSize);
        put16(out, 0);
        put32(out, quint32(entries.size()));
        put16(out, stream);
        put32(out, quint32(next));
        for (const Entry& e : entries) {
            put16(out, 0);
            put32(out, e.timestampMs);
            put32(out, e.offset);
            put32(out, e.packet);
        }
    }
    return out;
}

// ----------------------------------------------------------------- registry

std::mutex registryMutex;
// Keyed by the full URI, serial included.
std::map<std::string, std::shared_ptr<const RmIndexedFile>> registry;

std::shared_ptr<const RmIndexedFile> registered(const char* uri)
{
    std::lock_guard lock(registryMutex);
    // A null URI is looked up as an empty string rather than dereferenced.
    const auto it = registry.find(uri ? uri : "");
    return it == registry.end() ? nullptr : it->second;
}

// ------------------------------------------------------------------ element

struct RmIndexSrc {
    // Must stay first so the GObject casts to the parent types work.
    GstBaseSrc parent;
    gchar* uri;
    int fd;
    // GObject allocates the instance without running C++ constructors, so the shared_ptr lives on
    // the heap and is created at start and deleted in finalize.
    std::shared_ptr<const RmIndexedFile>* file;
};

struct RmIndexSrcClass {
    GstBaseSrcClass parent_class;
};

GType rm_index_src_get_type();
void rm_index_src_uri_init(gpointer iface, gpointer);

#define RM_INDEX_SRC(obj) (reinterpret_cast<RmIndexSrc*>(obj))

// Defines rm_index_src_get_type and rm_index_src_parent_class, and needs the _init and _class_init
// functions below.
G_DEFINE_TYPE_WITH_CODE(RmIndexSrc, rm_index_src, GST_TYPE_BASE_SRC,
                        G_IMPLEMENT_INTERFACE(GST_TYPE_URI_HANDLER, rm_index_src_uri_init))

GstStaticPadTemplate srcTemplate = GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);

void rm_index_src_init(RmIndexSrc* self)
{
    self->uri = nullptr;
    // -1 means no file is open.
    self->fd = -1;
    self->file = nullptr;
}

void rmIndexSrcFinalize(GObject* object)
{
    RmIndexSrc* self = RM_INDEX_SRC(object);
    g_free(self->uri);
    delete self->file;
    G_OBJECT_CLASS(rm_index_src_parent_class)->finalize(object);
}

gboolean rmIndexSrcStart(GstBaseSrc* base)
{
    RmIndexSrc* self = RM_INDEX_SRC(base);
    // Looked up again here, since the URI was set before and the lookup happens under the registry
    // lock.
    std::shared_ptr<const RmIndexedFile> file = registered(self->uri);
    if (!file) {
        GST_ELEMENT_ERROR(base, RESOURCE, NOT_FOUND, ("No RealMedia index for %s", self->uri), (nullptr));
        return FALSE;
    }
    self->fd = ::open(file->path.constData(), O_RDONLY | O_CLOEXEC);
    if (self->fd < 0) {
        GST_ELEMENT_ERROR(base, RESOURCE, OPEN_READ, ("Cannot open %s", file->path.constData()), GST_ERROR_SYSTEM);
        return FALSE;
    }
    // Replaces a file held from an earlier start; stop keeps it, so get_size still answers until
    // the next start or finalize.
    delete self->file;
    self->file = new std::shared_ptr<const RmIndexedFile>(std::move(file));
    return TRUE;
}

gboolean rmIndexSrcStop(GstBaseSrc* base)
{
    RmIndexSrc* self = RM_INDEX_SRC(base);
    if (self->fd >= 0)
        ::close(self->fd);
    self->fd = -1;
    return TRUE;
}

gboolean rmIndexSrcGetSize(GstBaseSrc* base, guint64* size)
{
    RmIndexSrc* self = RM_INDEX_SRC(base);
    // Before the first successful start the size is unknown.
    if (!self->file)
        return FALSE;
    *size = guint64((*self->file)->size + (*self->file)->index.size());
    return TRUE;
}

gboolean rmIndexSrcIsSeekable(GstBaseSrc*)
{
    // fill works at any offset, so base source can seek freely.
    return TRUE;
}

// The file's bytes with the index pointer replaced, then the index.
GstFlowReturn rmIndexSrcFill(GstBaseSrc* base, guint64 offset, guint length, GstBuffer* buffer)
{
    RmIndexSrc* self = RM_INDEX_SRC(base);
    // Fill runs only after start succeeded, so `file` is set.
    const RmIndexedFile& file = **self->file;
    const qint64 total = file.size + file.index.size();
    if (qint64(offset) >= total)
        return GST_FLOW_EOS;
    const qint64 bytes = std::min<qint64>(length, total - qint64(offset));
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_WRITE))
        return GST_FLOW_ERROR;
    // The part taken from disk. Example: size 1000, index 62, offset 990, length 4096 gives total
    // 1062, bytes 72, fromFile 10, then 62 index bytes from index offset 0.
    const qint64 fromFile = std::clamp<qint64>(file.size - qint64(offset), 0, bytes);
    bool ok = fromFile == 0 || readAt(self->fd, qint64(offset), map.data, fromFile);
    if (ok) {
        // Each pointer byte is patched only if it lies in this range, so a pointer split across
        // two buffers is still fully replaced.
        for (qint64 i = 0; i < 4; ++i) {
            const qint64 at = file.pointerOffset + i - qint64(offset);
            if (at >= 0 && at < fromFile)
                map.data[at] = uchar(file.pointer[i]);
        }
        if (bytes > fromFile)
            std::memcpy(map.data + fromFile, file.index.constData() + (qint64(offset) + fromFile - file.size),
                        size_t(bytes - fromFile));
    }
    gst_buffer_unmap(buffer, &map);
    if (!ok) {
        GST_ELEMENT_ERROR(base, RESOURCE, READ, ("Cannot read %s", file.path.constData()), GST_ERROR_SYSTEM);
        return GST_FLOW_ERROR;
    }
    // The buffer shrinks to the bytes served, which is less than `length` near the end.
    gst_buffer_set_size(buffer, gsize(bytes));
    GST_BUFFER_OFFSET(buffer) = offset;
    GST_BUFFER_OFFSET_END(buffer) = offset + guint64(bytes);
    return GST_FLOW_OK;
}

void rm_index_src_class_init(RmIndexSrcClass* klass)
{
    G_OBJECT_CLASS(klass)->finalize = rmIndexSrcFinalize;
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(element, &srcTemplate);
    gst_element_class_set_static_metadata(element, "RealMedia file with a built index", "Source/File",
                                          "Reads a RealMedia file with a seek index built by scanning it",
                                          "Vindaro");
    GstBaseSrcClass* base = GST_BASE_SRC_CLASS(klass);
    base->start = rmIndexSrcStart;
    base->stop = rmIndexSrcStop;
    base->get_size = rmIndexSrcGetSize;
    base->is_seekable = rmIndexSrcIsSeekable;
    base->fill = rmIndexSrcFill;
}

GstURIType uriType(GType)
{
    return GST_URI_SRC;
}

const gchar* const* uriProtocols(GType)
{
    static const gchar* const protocols[] = {kScheme, nullptr};
    return protocols;
}

gchar* uriGet(GstURIHandler* handler)
{
    // A null URI gives null.
    return g_strdup(RM_INDEX_SRC(handler)->uri);
}

gboolean uriSet(GstURIHandler* handler, const gchar* uri, GError** error)
{
    // Unknown URIs are refused here, so a source with this scheme is never created for a file
    // without an index.
    if (!registered(uri)) {
        g_set_error(error, GST_URI_ERROR, GST_URI_ERROR_BAD_URI, "No RealMedia index for %s", uri);
        return FALSE;
    }
    RmIndexSrc* self = RM_INDEX_SRC(handler);
    g_free(self->uri);
    self->uri = g_strdup(uri);
    return TRUE;
}

void rm_index_src_uri_init(gpointer iface, gpointer)
{
    auto* uri = static_cast<GstURIHandlerInterface*>(iface);
    uri->get_type = uriType;
    uri->get_protocols = uriProtocols;
    uri->get_uri = uriGet;
    uri->set_uri = uriSet;
}

void registerElement()
{
    static std::once_flag once;
    // Runs once per process, even when called from several threads.
    std::call_once(once, [] {
        initGStreamer();
        // Registered with no plugin, as a static element, at primary rank.
        if (!gst_element_register(nullptr, "vindarormindexsrc", GST_RANK_PRIMARY, rm_index_src_get_type()))
            qCWarning(lcEngine) << "the RealMedia index source could not be registered";
    });
}

}  // namespace

std::shared_ptr<const RmIndexedFile> buildRmIndex(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    // A failed lseek gives -1, so the chunk loop does not run and the function returns nothing
    // below.
    const qint64 size = ::lseek(fd, 0, SEEK_END);
    auto file = std::make_shared<RmIndexedFile>();
    file->path = path;
    file->size = size;

    // The header chunks up to DATA: where PROP keeps the index pointer.
    uchar head[kPropDataField + 4];
    // dataEnd stays at the file's end when DATA's own size is not plausible.
    qint64 at = 0, dataOffset = -1, dataEnd = size;
    bool isRm = false;
    while (at + kChunkHeader <= size && dataOffset < 0) {
        if (!readAt(fd, at, head, kChunkHeader))
            break;
        const quint32 chunkSize = be32(head + 4);
        // The first chunk must be .RMF, so PROP can never lie at offset 0 and a nonzero
        // pointerOffset means PROP was found.
        if (at == 0) {
            if (std::memcmp(head, ".RMF", 4) != 0)
                break;
            isRm = true;
        }
        if (std::memcmp(head, "PROP", 4) == 0) {
            // PROP is read again from its start, far enough to include the index pointer.
            if (chunkSize < kPropDataField + 4 || !readAt(fd, at, head, kPropDataField + 4))
                break;
            // A nonzero pointer means the file indexes itself.
            if (be32(head + kPropIndexField) != 0) {   // it has an index of its own
                ::close(fd);
                return nullptr;
            }
            file->pointerOffset = at + kPropIndexField;
        } else if (std::memcmp(head, "DATA", 4) == 0) {
            dataOffset = at;
            if (chunkSize >= kDataHeader && at + chunkSize <= size)
                dataEnd = at + chunkSize;
            break;
        }
        // A size below the chunk header would not move `at` forward, so the walk stops.
        if (chunkSize < kChunkHeader)
            break;
        at += chunkSize;
    }
    // The pointer and entry offsets are 32-bit, so larger files are not indexed.
    if (!isRm || dataOffset < 0 || file->pointerOffset == 0 || size >= qint64(UINT32_MAX)) {
        ::close(fd);
        return nullptr;
    }

    // The packets: an entry for each stream's key frames, at most one each
    // kEntryIntervalMs.
    std::map<quint16, std::vector<Entry>> streams;
    quint32 packet = 0;
    uchar p[13];
    for (at = dataOffset + kDataHeader; at + 12 <= dataEnd; ++packet) {
        // Up to 13 bytes, fewer near the end: the flags of a version 1 packet lie one byte later.
        if (!readAt(fd, at, p, std::min<qint64>(13, dataEnd - at)))
            break;
        const quint16 version = be16(p);
        const quint16 length = be16(p + 2);
        // An unknown version or impossible length ends the scan; entries found so far are kept.
        if (version > 1 || length < 12)
            break;
        const quint16 stream = be16(p + 4);
        const quint32 timestamp = be32(p + 6);
        const uchar flags = version == 0 ? p[11] : p[12];
        std::vector<Entry>& entries = streams[stream];
        // Key frames only, spaced per stream. Example: entries at 0 ms, then a packet at 400 is
        // skipped and one at 600 taken; the next needs at least 1100.
        if ((flags & 0x02) && (entries.empty() || timestamp >= entries.back().timestampMs + kEntryIntervalMs)) {
            entries.push_back({timestamp, quint32(at), packet});
            ++file->entries;
        }
        // A length of at least 12 guarantees the scan moves forward.
        at += length;
    }
    ::close(fd);
    if (file->entries == 0)
        return nullptr;
    // Placed right after the file's end, where the new pointer aims.
    file->index = indexChunks(streams, size);
    // Big-endian, the order the header's other fields use.
    put32(file->pointer, quint32(size));
    qCDebug(lcEngine) << "RealMedia index built for" << path << ":" << file->entries << "entries";
    return file;
}

QByteArray rmIndexedUri(const std::shared_ptr<const RmIndexedFile>& file)
{
    registerElement();
    // Atomic so concurrent scans get distinct URIs; the first is 1.
    static std::atomic<int> serial{0};
    GError* raw = nullptr;
    GCharRef fileUri(gst_filename_to_uri(file->path.constData(), &raw));
    GErrorRef error(raw);
    if (!fileUri)
        return {};
    // file:///a/b.rm -> vindaro-rmindex:///a/b.rm?n, unique per scan
    QByteArray uri = QByteArray(fileUri.get());
    uri.replace(0, uri.indexOf(':'), kScheme);
    uri += "?" + QByteArray::number(++serial);
    std::lock_guard lock(registryMutex);
    // Registered under the lock, so a source started on another thread finds it.
    registry[uri.toStdString()] = file;
    return uri;
}

int rmIndexEntries(const RmIndexedFile& file)
{
    return file.entries;
}

}  // namespace vindaro::engine

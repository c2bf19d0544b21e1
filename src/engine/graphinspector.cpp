/*
 * Walks the live pipeline's element tree and exposes each element's GObject properties as QVariant
 * records that can be read and written. TGraphInspector::elements asks its callback for the
 * pipeline afresh on each call, and collect gathers every element below it as ElementHandles. A
 * handle's properties() and property() build each record through describe, which combines kindOf,
 * describeRange, describeChoices and toVariant. setProperty goes the other way through writableNow
 * and fromVariant before g_object_set_property. Writability is judged from the element's state
 * when describe runs and judged again when setProperty runs, since the state may move in between.
 */
#include "engine/graphinspector.h"

#include "engine/enginelog.h"
#include "engine/gsthandles.h"

#include <gst/gst.h>

namespace vindaro::engine {

namespace {

// Longest text form shown whole; a longer Text value is cut to this many characters plus an
// ellipsis and made read-only.
constexpr int kLongestTextShown = 1024;

// Unsets its GValue on every return path; the G_IS_VALUE check lets it stay uninitialised, as
// fromVariant's wide value does for the Bool, String, Enum and Text kinds.
struct ValueGuard {
    GValue value = G_VALUE_INIT;
    ~ValueGuard()
    {
        if (G_IS_VALUE(&value))
            g_value_unset(&value);
    }
};

// Properties that may change only in lower states say so in their flags.
bool writableNow(GstElement* element, const GParamSpec* spec)
{
    if (!(spec->flags & G_PARAM_WRITABLE) || (spec->flags & G_PARAM_CONSTRUCT_ONLY))
        return false;
    // The zero timeout reads the state without waiting; the higher of current and pending counts,
    // so an element on its way from READY to PAUSED already refuses a READY-only property.
    GstState current = GST_STATE_NULL, pending = GST_STATE_VOID_PENDING;
    gst_element_get_state(element, &current, &pending, 0);
    const GstState highest = std::max(current, pending);
    if ((spec->flags & GST_PARAM_MUTABLE_READY) && highest > GST_STATE_READY)
        return false;
    if ((spec->flags & GST_PARAM_MUTABLE_PAUSED) && highest > GST_STATE_PAUSED)
        return false;
    return true;
}

// Goes by fundamental type, so every enum type maps to Enum and flags, boxed and object types fall
// to Text; G_TYPE_CHAR is treated as signed.
PropertyInfo::Kind kindOf(const GParamSpec* spec)
{
    using K = PropertyInfo::Kind;
    switch (G_TYPE_FUNDAMENTAL(spec->value_type)) {
    case G_TYPE_BOOLEAN: return K::Bool;
    case G_TYPE_CHAR: case G_TYPE_INT: case G_TYPE_LONG: case G_TYPE_INT64: return K::Int;
    case G_TYPE_UCHAR: case G_TYPE_UINT: case G_TYPE_ULONG: case G_TYPE_UINT64: return K::UInt;
    case G_TYPE_FLOAT: case G_TYPE_DOUBLE: return K::Double;
    case G_TYPE_STRING: return K::String;
    case G_TYPE_ENUM: return K::Enum;
    default: return K::Text;
    }
}

void describeRange(const GParamSpec* spec, PropertyInfo& info)
{
    const auto range = [&](auto min, auto max) {
        info.minimum = QVariant::fromValue(min);
        info.maximum = QVariant::fromValue(max);
    };
    if (G_IS_PARAM_SPEC_CHAR(spec)) range(qlonglong(G_PARAM_SPEC_CHAR(spec)->minimum), qlonglong(G_PARAM_SPEC_CHAR(spec)->maximum));
    else if (G_IS_PARAM_SPEC_INT(spec)) range(qlonglong(G_PARAM_SPEC_INT(spec)->minimum), qlonglong(G_PARAM_SPEC_INT(spec)->maximum));
    else if (G_IS_PARAM_SPEC_LONG(spec)) range(qlonglong(G_PARAM_SPEC_LONG(spec)->minimum), qlonglong(G_PARAM_SPEC_LONG(spec)->maximum));
    else if (G_IS_PARAM_SPEC_INT64(spec)) range(qlonglong(G_PARAM_SPEC_INT64(spec)->minimum), qlonglong(G_PARAM_SPEC_INT64(spec)->maximum));
    else if (G_IS_PARAM_SPEC_UCHAR(spec)) range(qulonglong(G_PARAM_SPEC_UCHAR(spec)->minimum), qulonglong(G_PARAM_SPEC_UCHAR(spec)->maximum));
    else if (G_IS_PARAM_SPEC_UINT(spec)) range(qulonglong(G_PARAM_SPEC_UINT(spec)->minimum), qulonglong(G_PARAM_SPEC_UINT(spec)->maximum));
    else if (G_IS_PARAM_SPEC_ULONG(spec)) range(qulonglong(G_PARAM_SPEC_ULONG(spec)->minimum), qulonglong(G_PARAM_SPEC_ULONG(spec)->maximum));
    else if (G_IS_PARAM_SPEC_UINT64(spec)) range(qulonglong(G_PARAM_SPEC_UINT64(spec)->minimum), qulonglong(G_PARAM_SPEC_UINT64(spec)->maximum));
    else if (G_IS_PARAM_SPEC_FLOAT(spec)) range(double(G_PARAM_SPEC_FLOAT(spec)->minimum), double(G_PARAM_SPEC_FLOAT(spec)->maximum));
    else if (G_IS_PARAM_SPEC_DOUBLE(spec)) range(G_PARAM_SPEC_DOUBLE(spec)->minimum, G_PARAM_SPEC_DOUBLE(spec)->maximum);
}

// Each enum value's nick with its number, in the order the enum class lists them.
void describeChoices(const GParamSpec* spec, PropertyInfo& info)
{
    GEnumClass* klass = G_PARAM_SPEC_ENUM(spec)->enum_class;
    for (guint i = 0; i < klass->n_values; ++i)
        info.choices.append({QString::fromUtf8(klass->values[i].value_nick), qlonglong(klass->values[i].value)});
}

// The GValue as a QVariant of the property's kind; null for a type with no
// text form.
QVariant toVariant(const GValue* v, PropertyInfo::Kind kind)
{
    using K = PropertyInfo::Kind;
    switch (kind) {
    case K::Bool: return bool(g_value_get_boolean(v));
    case K::Int:
    case K::UInt:
    case K::Double: {
        // The value is widened to the largest type of its kind, so a guint 7 comes out as
        // qulonglong 7 and a char or long as qlonglong.
        GValue wide = G_VALUE_INIT;
        const GType target = kind == K::Int ? G_TYPE_INT64 : kind == K::UInt ? G_TYPE_UINT64 : G_TYPE_DOUBLE;
        g_value_init(&wide, target);
        g_value_transform(v, &wide);
        const QVariant out = kind == K::Int ? QVariant(qlonglong(g_value_get_int64(&wide)))
                           : kind == K::UInt ? QVariant(qulonglong(g_value_get_uint64(&wide)))
                                             : QVariant(g_value_get_double(&wide));
        g_value_unset(&wide);
        return out;
    }
    case K::String: {
        const gchar* s = g_value_get_string(v);
        return s ? QString::fromUtf8(s) : QString();
    }
    case K::Enum: return qlonglong(g_value_get_enum(v));
    case K::Text: break;
    }
    // Frames and buffers are not shown as text (their text form holds all
    // their data), and an empty boxed value is not handed to a serializer
    // that would read it.
    const GType type = G_VALUE_TYPE(v);
    if (g_type_is_a(type, GST_TYPE_SAMPLE) || g_type_is_a(type, GST_TYPE_BUFFER)
        || g_type_is_a(type, GST_TYPE_BUFFER_LIST))
        return {};
    if (G_VALUE_HOLDS_BOXED(v) && !g_value_get_boxed(v))
        return QStringLiteral("NULL");
    GCharRef text(gst_value_serialize(v));
    return text ? QVariant(QString::fromUtf8(text.get())) : QVariant();
}

// A value of the property's own type made from `value`; false when it does
// not fit (out of range, wrong form, unknown enum value).
bool fromVariant(GParamSpec* spec, PropertyInfo::Kind kind, const QVariant& value, GValue* out)
{
    using K = PropertyInfo::Kind;
    // `out` takes the property's own type before any check, so the caller's guard unsets it even
    // when the value is refused.
    g_value_init(out, spec->value_type);
    // Bounds come from a scratch record: an int property ranged 0..100 given 150 converts but
    // fails the range check.
    PropertyInfo range;
    describeRange(spec, range);
    bool ok = true;
    ValueGuard wide;
    switch (kind) {
    case K::Bool: g_value_set_boolean(out, value.toBool()); break;
    case K::Int: {
        const qlonglong n = value.toLongLong(&ok);
        ok = ok && n >= range.minimum.toLongLong() && n <= range.maximum.toLongLong();
        // The number waits in `wide` as int64 and reaches the property's own type through
        // g_value_transform after the switch, only when every check passed.
        g_value_init(&wide.value, G_TYPE_INT64);
        g_value_set_int64(&wide.value, n);
        break;
    }
    case K::UInt: {
        const qulonglong n = value.toULongLong(&ok);
        ok = ok && n >= range.minimum.toULongLong() && n <= range.maximum.toULongLong();
        g_value_init(&wide.value, G_TYPE_UINT64);
        g_value_set_uint64(&wide.value, n);
        break;
    }
    case K::Double: {
        const double x = value.toDouble(&ok);
        ok = ok && x >= range.minimum.toDouble() && x <= range.maximum.toDouble();
        g_value_init(&wide.value, G_TYPE_DOUBLE);
        g_value_set_double(&wide.value, x);
        break;
    }
    // A null QVariant sets a NULL string; the temporary QByteArray lives until the end of the
    // statement, and g_value_set_string copies it.
    case K::String: g_value_set_string(out, value.isNull() ? nullptr : value.toString().toUtf8().constData()); break;
    case K::Enum: {
        const qlonglong n = value.toLongLong(&ok);
        // The n == int(n) test rejects numbers outside int's range before the lookup, so
        // 4294967297 cannot wrap to 1 and pass as a known value.
        ok = ok && n == int(n) && g_enum_get_value(G_PARAM_SPEC_ENUM(spec)->enum_class, int(n));
        if (ok)
            g_value_set_enum(out, int(n));
        break;
    }
    case K::Text:
        // Any other type is parsed from its GStreamer text form, with the spec guiding the parse.
        ok = gst_value_deserialize_with_pspec(out, value.toString().toUtf8().constData(), spec);
        break;
    }
    // Only the Int, UInt and Double kinds initialise `wide`, so only they reach this transform.
    if (ok && G_IS_VALUE(&wide.value))
        ok = g_value_transform(&wide.value, out);
    // A value the property would have to change to accept is refused.
    return ok && !g_param_value_validate(spec, out);
}

// The record is a snapshot: writable and value reflect the element at this call.
PropertyInfo describe(GstElement* element, GParamSpec* spec)
{
    PropertyInfo info;
    info.name = QString::fromUtf8(g_param_spec_get_name(spec));
    info.nick = QString::fromUtf8(g_param_spec_get_nick(spec));
    info.blurb = QString::fromUtf8(g_param_spec_get_blurb(spec));
    info.typeName = QString::fromUtf8(g_type_name(spec->value_type));
    info.kind = kindOf(spec);
    info.readable = spec->flags & G_PARAM_READABLE;
    info.writable = writableNow(element, spec);
    describeRange(spec, info);
    if (info.kind == PropertyInfo::Kind::Enum)
        describeChoices(spec, info);
    // Write-only properties keep a null value.
    if (info.readable) {
        ValueGuard v;
        g_value_init(&v.value, spec->value_type);
        g_object_get_property(G_OBJECT(element), spec->name, &v.value);
        info.value = toVariant(&v.value, info.kind);
    }
    // A type with no text form cannot be written from text, nor can a value
    // too long to show whole (a frame held by a sink, say).
    if (info.kind == PropertyInfo::Kind::Text && info.readable) {
        const QString text = info.value.toString();
        // A null value means the type has no text form here (a sample, a buffer, or a failed
        // serialisation); the type name is shown in parentheses instead, such as "(GstSample)".
        if (info.value.isNull()) {
            info.writable = false;
            info.value = QStringLiteral("(%1)").arg(info.typeName);
        } else if (text.size() > kLongestTextShown) {
            info.writable = false;
            info.value = text.left(kLongestTextShown) + QStringLiteral("…");
        }
    }
    return info;
}

void collect(GstElement* element, QList<ElementHandle>& out)
{
    out.append(ElementHandle(element));
    if (!GST_IS_BIN(element))
        return;
    // Children are referenced while the lock is held and walked only after it is released, so the
    // list cannot change mid-walk and no two bins' locks are ever held at once.
    QList<GstElement*> children;
    GST_OBJECT_LOCK(element);
    // A bin keeps its newest child first.
    for (GList* c = GST_BIN_CHILDREN(GST_BIN(element)); c; c = c->next)
        children.prepend(GST_ELEMENT(gst_object_ref(c->data)));
    GST_OBJECT_UNLOCK(element);
    for (GstElement* child : children) {
        collect(child, out);
        gst_object_unref(child);
    }
}

}  // namespace

namespace {

// Adopts a reference the caller already took; a null element gives an empty pointer.
std::shared_ptr<GstElement> sharedRef(GstElement* element)
{
    return std::shared_ptr<GstElement>(element, [](GstElement* e) { if (e) gst_object_unref(e); });
}

// The outermost bin holding `element` (the element itself when none does), with a reference.
GstElement* outermostOf(GstElement* element)
{
    // gst_object_get_parent returns a new reference, and each step drops the previous one, so
    // exactly one reference, to the top, is left for the caller.
    GstObject* top = GST_OBJECT(gst_object_ref(element));
    while (GstObject* parent = gst_object_get_parent(top)) {
        gst_object_unref(top);
        top = parent;
    }
    return GST_ELEMENT(top);
}

}  // namespace

// A null element gives a null handle, on which every accessor returns empty, nullopt or false.
ElementHandle::ElementHandle(GstElement* element)
    : outermost_(sharedRef(element ? outermostOf(element) : nullptr)),
      element_(sharedRef(element ? GST_ELEMENT(gst_object_ref(element)) : nullptr))
{
}

QString ElementHandle::name() const
{
    if (!element_)
        return {};
    GCharRef name(gst_object_get_name(GST_OBJECT(element_.get())));
    return QString::fromUtf8(name.get());
}

QString ElementHandle::factoryName() const
{
    // An element made without a factory has none, and its factory name is empty.
    GstElementFactory* factory = element_ ? gst_element_get_factory(element_.get()) : nullptr;
    return factory ? QString::fromUtf8(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory))) : QString();
}

QList<PropertyInfo> ElementHandle::properties() const
{
    QList<PropertyInfo> out;
    if (!element_)
        return out;
    guint count = 0;
    // Only the returned array belongs to the caller and is freed; the specs in it do not.
    GParamSpec** specs = g_object_class_list_properties(G_OBJECT_GET_CLASS(element_.get()), &count);
    for (guint i = 0; i < count; ++i)
        out.append(describe(element_.get(), specs[i]));
    g_free(specs);
    return out;
}

std::optional<PropertyInfo> ElementHandle::property(const QString& name) const
{
    if (!element_)
        return std::nullopt;
    GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(element_.get()), name.toUtf8().constData());
    if (!spec)
        return std::nullopt;
    return describe(element_.get(), spec);
}

bool ElementHandle::setProperty(const QString& name, const QVariant& value) const
{
    if (!element_)
        return false;
    GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(element_.get()), name.toUtf8().constData());
    // Writability is checked again here rather than trusted from an earlier PropertyInfo, since
    // the element's state may have moved since then.
    if (!spec || !writableNow(element_.get(), spec))
        return false;
    ValueGuard v;
    if (!fromVariant(spec, kindOf(spec), value, &v.value)) {
        qCDebug(lcEngine) << "property" << name << "of" << this->name() << "refuses" << value;
        return false;
    }
    // The spec's canonical name is used, whatever spelling the caller gave.
    g_object_set_property(G_OBJECT(element_.get()), spec->name, &v.value);
    qCDebug(lcEngine) << "property" << name << "of" << this->name() << "set to" << value;
    return true;
}

// The callback is kept, not its result, so each elements() call follows whichever pipeline is
// current.
TGraphInspector::TGraphInspector(std::function<GstElement*()> pipeline) : pipeline_(std::move(pipeline)) {}

QList<ElementHandle> TGraphInspector::elements() const
{
    QList<ElementHandle> out;
    GstElement* pipeline = pipeline_ ? pipeline_() : nullptr;
    if (!pipeline)
        return out;
    // collect puts the pipeline itself at this index (0, since the list starts empty), so removing
    // it leaves only its descendants.
    const qsizetype self = out.size();
    collect(pipeline, out);
    out.removeAt(self);   // the pipeline itself is the graph, not one of its elements
    return out;
}

}  // namespace vindaro::engine

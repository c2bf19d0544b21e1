#pragma once
// TGraphInspector: the elements of the graph's live pipeline, for the codec
// information dialog. Each element comes as an ElementHandle that owns a
// reference to it, so a handle stays valid (and harmless to use) after the
// pipeline that held the element is gone. Properties travel as QVariants;
// this header includes nothing of GStreamer.
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

typedef struct _GstElement GstElement;

namespace vindaro::engine {

// One GObject property of an element, as the generic property page shows it.
struct PropertyInfo {
    enum class Kind {
        Bool,      // value: bool
        Int,       // value: qlonglong, with minimum and maximum
        UInt,      // value: qulonglong, with minimum and maximum
        Double,    // value: double, with minimum and maximum
        String,    // value: QString (null QString for a NULL string)
        Enum,      // value: qlonglong, one of `choices`
        Text,      // value: any other type in its GStreamer text form
    };
    QString name;
    QString nick;
    QString blurb;
    QString typeName;
    Kind kind = Kind::Text;
    bool readable = false;
    bool writable = false;   // writable now: not construct-only, and the element's state allows it
    QVariant value;
    QVariant minimum;
    QVariant maximum;
    QList<QPair<QString, qlonglong>> choices;   // Enum: each value's name and number
};

class ElementHandle {
public:
    ElementHandle() = default;
    // Takes a reference of its own to `element`, and one to the outermost
    // bin that holds it: an element's bins connect to its signals, so they
    // must live as long as it does.
    explicit ElementHandle(GstElement* element);

    bool isNull() const { return !element_; }
    QString name() const;         // the element's name in its pipeline
    QString factoryName() const;  // the kind of element ("volume", "qtdemux")

    QList<PropertyInfo> properties() const;
    std::optional<PropertyInfo> property(const QString& name) const;
    // Sets a writable property; false when the value does not fit the
    // property, the property is unknown or not writable now.
    bool setProperty(const QString& name, const QVariant& value) const;

private:
    // Declared first so that it goes last, after the element.
    std::shared_ptr<GstElement> outermost_;
    std::shared_ptr<GstElement> element_;
};

class TGraphInspector {
public:
    // `pipeline` answers the graph's pipeline at the time of the call (or null).
    explicit TGraphInspector(std::function<GstElement*()> pipeline);

    // Every element inside the pipeline, depth first: each bin's children in
    // the order they were added, each followed at once by its own children.
    QList<ElementHandle> elements() const;

private:
    std::function<GstElement*()> pipeline_;
};

}  // namespace vindaro::engine

#pragma once
// Counts the events of one type that reach the objects it filters.
#include <QEvent>
#include <QObject>

namespace vindaro::test {

class EventCounter : public QObject {
public:
    explicit EventCounter(QEvent::Type type) : type_(type) {}
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == type_)
            ++count;
        return false;
    }

private:
    QEvent::Type type_;
};

}  // namespace vindaro::test

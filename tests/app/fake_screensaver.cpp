// A fake of the desktop's org.freedesktop.ScreenSaver service for the
// screen-saver tests: no desktop runs where the tests run. It hands out
// cookies for Inhibit, drops them on UnInhibit, and answers Holders and
// Inhibits (not part of the real service) with the application names that
// hold an inhibit now and the number of Inhibit calls so far.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QMap>
#include <QObject>
#include <cstdio>

class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public Q_SLOTS:
    uint Inhibit(const QString& application, const QString&)
    {
        holders_.insert(++lastCookie_, application);
        return lastCookie_;
    }
    void UnInhibit(uint cookie) { holders_.remove(cookie); }
    QStringList Holders() const { return holders_.values(); }
    uint Inhibits() const { return lastCookie_; }

private:
    QMap<uint, QString> holders_;
    uint lastCookie_ = 0;
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    FakeScreenSaver service;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &service,
                            QDBusConnection::ExportAllSlots)
        || !bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver"))) {
        std::fprintf(stderr, "fake screen saver: cannot register on the session bus\n");
        return 1;
    }
    return app.exec();
}

#include "fake_screensaver.moc"

#pragma once
// Keeps the desktop's screen saver and monitor power-off away: an inhibit
// taken over the session bus from the freedesktop screen-saver service
// (org.freedesktop.ScreenSaver), released when no longer wanted. Calls never
// block: the service's answer (the inhibit's cookie) arrives later, and a
// release asked for meanwhile is made as soon as the cookie is known. With
// no session bus or no such service nothing happens.
#include <QObject>
#include <QString>
#include <optional>

namespace vindaro::platform {

class ScreenSaverInhibitor : public QObject {
    Q_OBJECT
public:
    explicit ScreenSaverInhibitor(QString applicationName, QObject* parent = nullptr);
    ~ScreenSaverInhibitor() override;

    // Asks for (true) or gives up (false) the inhibit; repeated calls with the
    // same value do nothing.
    void setInhibited(bool on, const QString& reason = QString());
    bool inhibited() const { return wanted_; }

private:
    void takeInhibit(const QString& reason);
    void releaseInhibit();

    QString application_;
    bool wanted_ = false;
    bool awaitingCookie_ = false;
    std::optional<uint> cookie_;
};

}  // namespace vindaro::platform

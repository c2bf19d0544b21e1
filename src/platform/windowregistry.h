#pragma once
// The registry of this user's live Vindaro main windows, shared by all
// processes. Each live window holds an exclusive flock() on a file of its own
// in the registry folder; the lock ends with the process, so a window whose
// player crashed no longer counts, and its file is cleared away when seen.
#include <QByteArray>

namespace vindaro::platform {

class WindowRegistry {
public:
    WindowRegistry();
    ~WindowRegistry();   // unregisters
    WindowRegistry(const WindowRegistry&) = delete;
    WindowRegistry& operator=(const WindowRegistry&) = delete;

    // Marks this process's main window as live; false when the registry
    // folder cannot be used (the window then simply is not seen by others).
    bool registerWindow();
    void unregisterWindow();
    bool isRegistered() const { return fd_ >= 0; }

    // Whether a live main window other than this one exists.
    bool otherWindowExists() const;

    // The registry folder; empty when no private runtime folder exists.
    static QByteArray folder();

private:
    int fd_ = -1;
    QByteArray file_;
};

}  // namespace vindaro::platform

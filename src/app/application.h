#pragma once
// The application object and the player's one error display. Errors inside
// Vindaro are C++ exceptions; they end the running handler and are shown in
// one message box here, never allowed to unwind through Qt or GStreamer code.
#include <QApplication>
#include <exception>
#include <functional>

namespace vindaro::app {

class VindaroApplication : public QApplication {
    Q_OBJECT
public:
    VindaroApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Shows the error of `error` in a message box (one at a time; an error that
// arrives while one is shown is logged only).
void showError(std::exception_ptr error);

// Logs the error of `error` now and shows it once the running work is done,
// for a fault that must not end the operation it happened in (a failed
// settings write during an open, a close or a command).
void showErrorLater(std::exception_ptr error);

// Runs `handler`, catching any error for the error display. Every handler that
// Qt calls through a signal goes through this.
void runGuarded(const std::function<void()>& handler);

}  // namespace vindaro::app

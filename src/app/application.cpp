/*
 * Catches C++ exceptions where Qt calls into the player and turns them into one error display.
 * notify wraps every event delivery and runGuarded wraps a handler; both pass the caught exception
 * to showError. showError and showErrorLater log the text through lcError and show a message box
 * unless VINDARO_NO_ERROR_DIALOG is set. showErrorLater defers the box to the event loop.
 */
#include "app/application.h"

#include <QLoggingCategory>
#include <QMessageBox>
#include <QTimer>

// The category logs at warning level and above by default, which covers the qCWarning calls below.
Q_LOGGING_CATEGORY(lcError, "vindaro.error", QtWarningMsg)

namespace vindaro::app {

VindaroApplication::VindaroApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

bool VindaroApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        showError(std::current_exception());
        // Returning true reports the event as handled once the error is shown, so the exception
        // goes no further into Qt's delivery code.
        return true;
    }
}

namespace {
QString describe(std::exception_ptr error)
{
    // Rethrowing is how the text is got out of an exception_ptr: std::exception types give what(),
    // and anything else gets a fixed text.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

// Tests and headless runs set VINDARO_NO_ERROR_DIALOG: errors are logged only.
bool dialogsWanted()
{
    return !qEnvironmentVariableIsSet("VINDARO_NO_ERROR_DIALOG");
}

void showErrorDialog(const QString& text)
{
    // A modal box runs its own event loop, so another error can reach here while one is open. The
    // flag drops that second box; the caller has already logged its text.
    static bool showing = false;
    if (showing)
        return;
    showing = true;
    QMessageBox::critical(nullptr, QStringLiteral("Vindaro"), text);
    showing = false;
}

}  // namespace

void showError(std::exception_ptr error)
{
    const QString text = describe(error);
    qCWarning(lcError).noquote() << text;
    if (dialogsWanted())
        showErrorDialog(text);
}

void showErrorLater(std::exception_ptr error)
{
    const QString text = describe(error);
    qCWarning(lcError).noquote() << text;
    // A zero-delay timer runs the dialog from the event loop after the current work returns, so
    // the work is not blocked by a modal box.
    if (dialogsWanted())
        QTimer::singleShot(0, qApp, [text] { showErrorDialog(text); });
}

void runGuarded(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (...) {
        showError(std::current_exception());
    }
}

}  // namespace vindaro::app

/*
 * Defines the three logging categories, each showing warnings and above unless configured
 * otherwise, and routes the Qt-free hand-off log into Qt logging: useQtLoggingForHandoff installs
 * toQtLogging as the sink, which picks a category, then writes each line only when that category
 * has the line's level enabled.
 */
#include "platform/platformlogging.h"

#include "platform/handofflog.h"

Q_LOGGING_CATEGORY(lcHandoff, "vindaro.handoff", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPlatform, "vindaro.platform", QtWarningMsg)
Q_LOGGING_CATEGORY(lcMpris, "vindaro.mpris", QtWarningMsg)

namespace vindaro::platform {

namespace {

void toQtLogging(handofflog::Category category, handofflog::Level level, const std::string& message)
{
    // Only Handoff lines go to vindaro.handoff; every other category lands in vindaro.platform.
    const QLoggingCategory& target = category == handofflog::Category::Handoff ? lcHandoff() : lcPlatform();
    const QString text = QString::fromStdString(message);
    switch (level) {
    case handofflog::Level::Debug:
        // The level is tested before a logger is built, and noquote keeps the text free of added
        // quotes.
        if (target.isDebugEnabled())
            QMessageLogger(nullptr, 0, nullptr, target.categoryName()).debug().noquote() << text;
        break;
    case handofflog::Level::Info:
        if (target.isInfoEnabled())
            QMessageLogger(nullptr, 0, nullptr, target.categoryName()).info().noquote() << text;
        break;
    case handofflog::Level::Warning:
        if (target.isWarningEnabled())
            QMessageLogger(nullptr, 0, nullptr, target.categoryName()).warning().noquote() << text;
        break;
    }
}

}  // namespace

void useQtLoggingForHandoff() { handofflog::setSink(toQtLogging); }

}  // namespace vindaro::platform

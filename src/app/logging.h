#pragma once
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcOpen)       // vindaro.open: names queued, opened, dropped
Q_DECLARE_LOGGING_CATEGORY(lcTransport)  // vindaro.transport: play, stop, seek, rate, volume
Q_DECLARE_LOGGING_CATEGORY(lcStatus)     // vindaro.status: every status-label text
Q_DECLARE_LOGGING_CATEGORY(lcWindow)     // vindaro.window: creation, show, hide, close

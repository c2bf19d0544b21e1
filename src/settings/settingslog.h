#pragma once
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSettings)  // vindaro.settings: settings file, history, recent list

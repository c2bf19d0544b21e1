#pragma once
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcShell)  // vindaro.shell: priority, folder opening, file-type association

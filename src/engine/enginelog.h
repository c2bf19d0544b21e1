#pragma once
#include <QLoggingCategory>

namespace vindaro::engine {
Q_DECLARE_LOGGING_CATEGORY(lcEngine)
}

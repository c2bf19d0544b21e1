/*
 * Defines the vindaro.settings category; messages below warning level are off unless logging rules
 * enable them.
 */
#include "settings/settingslog.h"

Q_LOGGING_CATEGORY(lcSettings, "vindaro.settings", QtWarningMsg)

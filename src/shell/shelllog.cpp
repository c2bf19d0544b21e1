/*
 * Defines the shell category, whose info and debug messages stay off unless enabled.
 */
#include "shell/shelllog.h"

Q_LOGGING_CATEGORY(lcShell, "vindaro.shell", QtWarningMsg)

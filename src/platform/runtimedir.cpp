/*
 * Thin Qt wrappers over the Qt-free folder functions, converting paths between QByteArray and
 * std::string.
 */
#include "platform/runtimedir.h"

#include "platform/platformlogging.h"
#include "platform/runtimefolder.h"

namespace vindaro::platform {

bool isUsersOwnFolder(const QByteArray& path)
{
    return folder::isUsersOwnFolder(path.toStdString());
}

bool ensurePrivateFolder(const QByteArray& path)
{
    // The sink is installed first so the folder code's warnings reach Qt logging.
    useQtLoggingForHandoff();
    return folder::ensurePrivateFolder(path.toStdString());
}

QByteArray runtimeDirectory()
{
    useQtLoggingForHandoff();
    return QByteArray::fromStdString(folder::runtimeDirectory());
}

}  // namespace vindaro::platform

#pragma once
// Starting further player processes.
#include <QByteArray>
#include <QList>

namespace vindaro::platform {

// Starts a new process of this program with `name` as its only argument,
// byte for byte, in this process's working directory and environment. The
// new process is not waited for; a failure is only logged.
void launchInstance(const QByteArray& name);

// Starts `program` (a path) with `arguments`, passed as bytes without any
// conversion, detached: it is not this process's child once started, and it
// inherits no descriptor beyond standard input, output and error. False when
// the program could not be started.
bool startDetachedBytes(const QByteArray& program, const QList<QByteArray>& arguments);

}  // namespace vindaro::platform

#pragma once
// Which names play through the RealMedia component, and the form in which
// the user's extension list is kept.
#include <QByteArray>

namespace vindaro::realmedia {

// The default extension list: each extension with its leading dot, the whole
// closed by a dot.
inline constexpr const char* kDefaultRealExtensions = ".ram.ra.rm.swf.smi.smil.";

// What a name looks for in the list: its extension with ASCII letters
// lower-cased, then one "." ("clip.RM" gives ".rm.", a name without an
// extension gives ".").
QByteArray realExtensionEntry(const QByteArray& name);

// Whether the name's entry occurs in `extensions` (a byte-wise substring, so
// the closing dot makes it match whole entries).
bool isRealExtension(const QByteArray& name, const QByteArray& extensions);

// The list as the user entered it, made storable: lower-cased after the
// locale's rules; unless empty, a leading and a trailing "." are added where
// missing ("RM.RA" gives ".rm.ra.", "." stays ".").
QByteArray normaliseRealExtensions(const QByteArray& entered);

}  // namespace vindaro::realmedia

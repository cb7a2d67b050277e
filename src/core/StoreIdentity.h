#pragma once

#include <QString>
#include <QStringList>

namespace joyra {

// The names of one settings file that hold however it is reached: through a relative path, "..", a symbolic link or
// a hard link. Every lock and every local server that stands for "this store" is derived from them, so two starts on
// one file always meet.
//
// The first is the file's canonical path (the links resolved, also for a link to a file not made yet). A file with
// more than one name (a hard link) also has the file system's own number for it, which every name shares: the store
// is saved through a new file, which gives it a new number and leaves the other names behind, so the number is a
// name of its own rather than the identity. Taken once, before the store is read.
//
// file: the settings file, or empty for a platform store that is no file.
QStringList storeIdentities(const QString& file);

// The lock file in the temporary folder that stands for the store under this identity, with the suffix that says
// what it locks.
QString storeLockPath(const QString& identity, const QString& suffix);

// The name a local server answers under for the store under this identity.
QString storeServerName(const QString& identity);

} // namespace joyra

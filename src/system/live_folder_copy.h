#pragma once

#include <string>

namespace vistrel {

// Copies the folder `from`, with everything under it, into `to` (made when missing), while
// another process may be writing there: each SQLite database through SQLite's online backup,
// which gives one committed state of it, what its write-ahead log holds included (its -wal,
// -shm and -journal files are not copied); every other file as it stands. Entries that vanish
// while the copy runs are left out, as are symbolic links, sockets and the like. Raises
// AppError (file access) when a file cannot be read or written.
void CopyFolderWhileInUse(const std::string& from, const std::string& to);

}  // namespace vistrel

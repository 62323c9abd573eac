// File-layer operations that only the tests use, made of the layer's own:
// a handle for reading and writing, and the backup step of a save alone.
#pragma once

namespace qv {

// As dos_open_write_trunc (create, truncate, a read-only file refused), the
// handle open for reading too; -1 on error.
int dos_open_readwrite_trunc(const char* name);

// The old content of name also under backup, replacing an older backup in
// one step (the save with backup of name's own content). 0 on success; on
// failure both as before.
int keep_old_as(const char* name, const char* backup);

} // namespace qv

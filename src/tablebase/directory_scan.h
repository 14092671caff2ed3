// Listing tablebase directories for both families: the "Reading directory" and "not found"
// lines, the files whose names start with a family's prefix, finding a file whose name may
// differ in case from the name the formats prescribe, opening files without waiting, and
// reading small files whole.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace tablebase {

// Writes "info string Reading directory <dir>", then calls `each` with the rest of the name of
// every plain file whose name starts with `prefix` or `lower_prefix` (exact case), in name
// order.  A directory that cannot be listed gets "info string Directory <dir> not found".
void scan_tablebase_directory(const std::string& directory, const char* prefix,
                              const char* lower_prefix,
                              const std::function<void(const std::string& rest)>& each);

// The path of `name` in the directory: the exact name when it exists, else a file whose name
// matches it without regard to case (a case-sensitive file system may hold "icomp.kqkr" for
// "iCOMP.KQKR"), else the exact name (which then fails to open).
std::string path_ignoring_case(const std::string& directory, const std::string& name);

// What stands at a path.  Only a regular file is ever opened: a FIFO would hold the engine at
// its open or its first read until some other program wrote to it, and a device may never
// end.
enum class FileKind { REGULAR, MISSING, NOT_REGULAR, UNREADABLE };

// The kind of the file at the path (without opening it) and, for a regular file, its size.
// UNREADABLE when it cannot be told (a directory on the way that may not be searched).
FileKind file_kind(const std::string& path, uint64_t& size);

// Opens a regular file for reading; the open itself never waits.  nullptr with the kind
// when the path names nothing (MISSING), something else (NOT_REGULAR), or a file that may
// not be opened (UNREADABLE).
FILE* open_regular_file(const std::string& path, FileKind& kind);

// The words that end a diagnostic line about a file of the kind, such as "is not a regular
// file"; "" for REGULAR.
const char* file_kind_problem(FileKind kind);

enum class FileRead { OK, MISSING, NOT_REGULAR, UNREADABLE, TOO_LARGE, FAILED };
// Reads a whole regular file of at most `max_bytes` bytes; a larger one is not read at all.
FileRead read_file_at_most(const std::string& path, uint64_t max_bytes, std::vector<uint8_t>& bytes);

}  // namespace tablebase

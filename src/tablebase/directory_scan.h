// Listing tablebase directories for both families: the "Reading directory" and "not found"
// lines, the files whose names start with a family's prefix, finding a file whose name may
// differ in case from the name the formats prescribe, and reading small files whole.
#pragma once

#include <cstdint>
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

// The size of a plain file; false when there is none at the path.
bool plain_file_size(const std::string& path, uint64_t& size);

enum class FileRead { OK, MISSING, TOO_LARGE, FAILED };
// Reads a whole plain file of at most `max_bytes` bytes; a larger one is not read at all.
FileRead read_file_at_most(const std::string& path, uint64_t max_bytes, std::vector<uint8_t>& bytes);

}  // namespace tablebase

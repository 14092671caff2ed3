// Listing tablebase directories for both families: the "Reading directory" and "not found"
// lines, the files whose names start with a family's prefix, and opening a file whose name may
// differ in case from the name the formats prescribe.
#pragma once

#include <functional>
#include <string>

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

}  // namespace tablebase

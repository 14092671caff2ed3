/*
 * Finds and reads table files on disk. The prefix scan and the case-blind lookup share one helper
 * that lists a directory in sorted order, so their results do not depend on the order the file
 * system returns. File system errors come back as return values or as a printed info line, and no
 * state is kept between calls.
 */
#include "tablebase/directory_scan.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "io/output.h"

namespace tablebase {

namespace {

// Names of the plain files of a directory, sorted; false when it cannot be listed.
bool plain_files(const std::string& directory, std::vector<std::string>& names) {
  std::error_code error;
  std::filesystem::directory_iterator it(directory, error);
  if (error) return false;
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    // An error part-way ends the loop; the names gathered so far are kept and the result is still
    // true.
    if (error) break;
    std::error_code type_error;
    if (it->is_directory(type_error)) continue;
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return true;
}

}  // namespace

void scan_tablebase_directory(const std::string& directory, const char* prefix,
                              const char* lower_prefix,
                              const std::function<void(const std::string& rest)>& each) {
  io::uci_print("info string Reading directory %s\n", directory.c_str());
  std::vector<std::string> names;
  if (!plain_files(directory, names)) {
    io::uci_print("info string Directory %s not found\n", directory.c_str());
    return;
  }
  // The length comes from prefix alone, so lower_prefix must be just as long. A name equal to the
  // prefix yields an empty rest.
  const size_t length = std::strlen(prefix);
  for (const std::string& name : names)
    if (name.compare(0, length, prefix) == 0 || name.compare(0, length, lower_prefix) == 0)
      each(name.substr(length));
}

std::string path_ignoring_case(const std::string& directory, const std::string& name) {
  const std::string exact = directory + "/" + name;
  std::error_code error;
  if (std::filesystem::exists(exact, error)) return exact;
  std::vector<std::string> names;
  // The names are sorted by byte value, so among several that differ only in case the one with the
  // earlier capital wins.
  if (plain_files(directory, names))
    for (const std::string& candidate : names)
      if (strcasecmp(candidate.c_str(), name.c_str()) == 0) return directory + "/" + candidate;
  return exact;
}

bool plain_file_size(const std::string& path, uint64_t& size) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  size = uint64_t(info.st_size);
  return true;
}

FileRead read_file_at_most(const std::string& path, uint64_t max_bytes, std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return FileRead::MISSING;
  // The size of the open file, so that a file replaced meanwhile cannot make us read more.
  struct stat info;
  FileRead result = FileRead::FAILED;
  if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode)) {
    if (uint64_t(info.st_size) > max_bytes) {
      result = FileRead::TOO_LARGE;
    } else {
      // An empty file reads zero of zero bytes and is OK. The buffer is resized before the read,
      // so its contents count only when the result is OK.
      bytes.resize(size_t(info.st_size));
      if (std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size()) result = FileRead::OK;
    }
  }
  std::fclose(file);
  return result;
}

}  // namespace tablebase

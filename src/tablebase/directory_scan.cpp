/*
 * Lists, finds, opens and reads files by path, reporting a missing path, something other than a
 * regular file and an unreadable file as different outcomes. Both name searches work from one
 * sorted directory listing, so their results do not depend on the order the file system returns
 * entries. The bounded reader gets its stream from the opener, which checks the descriptor before
 * wrapping it. No state is kept between calls.
 */
#include "tablebase/directory_scan.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
    if (error) break;
    std::error_code type_error;
    // Only directories, including links to them, are dropped here; a FIFO or an entry whose type
    // query fails stays in the list.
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
  // This length serves both prefixes, so lower_prefix must be equally long or it never matches.
  // With "COMP." the name "COMP.KQKR" passes on "KQKR".
  const size_t length = std::strlen(prefix);
  for (const std::string& name : names)
    if (name.compare(0, length, prefix) == 0 || name.compare(0, length, lower_prefix) == 0)
      each(name.substr(length));
}

// An exact match wins, then the first match in sorted order; with no match the exact path comes
// back, so the result is not proof that the file exists.
std::string path_ignoring_case(const std::string& directory, const std::string& name) {
  const std::string exact = directory + "/" + name;
  std::error_code error;
  if (std::filesystem::exists(exact, error)) return exact;
  std::vector<std::string> names;
  if (plain_files(directory, names))
    for (const std::string& candidate : names)
      if (strcasecmp(candidate.c_str(), name.c_str()) == 0) return directory + "/" + candidate;
  return exact;
}

// Sets `size` only for REGULAR.
FileKind file_kind(const std::string& path, uint64_t& size) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0)
    return errno == ENOENT || errno == ENOTDIR ? FileKind::MISSING : FileKind::UNREADABLE;
  if (!S_ISREG(info.st_mode)) return FileKind::NOT_REGULAR;
  size = uint64_t(info.st_size);
  return FileKind::REGULAR;
}

FILE* open_regular_file(const std::string& path, FileKind& kind) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    kind = errno == ENOENT || errno == ENOTDIR ? FileKind::MISSING : FileKind::UNREADABLE;
    return nullptr;
  }
  struct stat info;
  // Checking the descriptor instead of the path ensures that the object tested is the one later
  // read.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    kind = FileKind::NOT_REGULAR;
    return nullptr;
  }
  // Reads of a regular file wait for the disk, as they should.
  const int flags = fcntl(fd, F_GETFL);
  // On success the stream owns the descriptor and fclose releases both; on failure it must be
  // closed separately.
  FILE* file = flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 ? fdopen(fd, "rb") : nullptr;
  if (!file) {
    close(fd);
    kind = FileKind::UNREADABLE;
    return nullptr;
  }
  kind = FileKind::REGULAR;
  return file;
}

const char* file_kind_problem(FileKind kind) {
  switch (kind) {
    case FileKind::REGULAR: return "";
    case FileKind::MISSING: return "is missing";
    case FileKind::NOT_REGULAR: return "is not a regular file";
    case FileKind::UNREADABLE: return "cannot be read";
  }
  return "";
}

FileRead read_file_at_most(const std::string& path, uint64_t max_bytes, std::vector<uint8_t>& bytes) {
  FileKind kind;
  FILE* file = open_regular_file(path, kind);
  if (!file) {
    return kind == FileKind::MISSING       ? FileRead::MISSING
           : kind == FileKind::NOT_REGULAR ? FileRead::NOT_REGULAR
                                           : FileRead::UNREADABLE;
  }
  // The size of the open file, so that a file replaced meanwhile cannot make us read more.
  struct stat info;
  // Stays FAILED when fstat fails or the read comes up short; in the latter case `bytes` is
  // already resized.
  FileRead result = FileRead::FAILED;
  if (fstat(fileno(file), &info) == 0) {
    // A file of exactly max_bytes is accepted, and a larger one leaves `bytes` untouched.
    if (uint64_t(info.st_size) > max_bytes) {
      result = FileRead::TOO_LARGE;
    } else {
      bytes.resize(size_t(info.st_size));
      if (std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size()) result = FileRead::OK;
    }
  }
  std::fclose(file);
  return result;
}

}  // namespace tablebase

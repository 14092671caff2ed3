// Whole files in and out of memory, for the files the trainer writes: a file is written
// beside its name and renamed over it, so that a reader (or a run killed while writing)
// never sees half of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace training {

bool write_file_whole(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);
bool read_file_whole(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);

}  // namespace training

// Writing solved endings as tablebase files, numbered by the engine's own indexing: the
// TotalBase pair (index and data file) and the TripleBase file of each side to move, and the
// blocked-pair tables of the ending with one pawn on each side.
//
// Files go to <root>/<men>/ (or <root>/Z/ for blocked pairs), the places the engine's
// directory scans look at.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tablebase/generator/endgame_set.h"

namespace tablebase::gen {

struct WrittenFile {
  std::string path;
  uint64_t bytes = 0;
  std::string name;  // file-name form (KQKR) or TripleBase name
};

// The tables one solved material gives, by internal name: for each side to move "Qr" and
// "Rq", one of them for a symmetric material; "Z" for the blocked pair of KPKP.
std::vector<std::string> table_names(const Material& m);

// The TotalBase bytes of one table (index = position number; 0 where no position lies).
// False when two positions that number alike disagree (a generator fault).
bool totalbase_bytes(const EndgameSet& set, const SolvedTable& table, const std::string& name,
                     std::vector<uint8_t>& bytes);
// The TripleBase classes one table may store at each position number (triplebase_encoder.h).
bool triplebase_allowed(const EndgameSet& set, const SolvedTable& table,
                        const std::string& name, std::vector<uint8_t>& allowed);

// Writes the TotalBase files (index, data and check file) of one table of the material;
// block_unit 65536 or 1048576, or 0 for 1048576 when the table has more than sixteen blocks
// and 65536 otherwise.
bool write_totalbase_table(const EndgameSet& set, const SolvedTable& table, const std::string& name,
                           const std::string& root, uint32_t block_unit,
                           std::vector<WrittenFile>& written, std::string& error);
// Writes the TripleBase file of one table of the material (blocks of block_size bytes).
bool write_triplebase_table(const EndgameSet& set, const SolvedTable& table, const std::string& name,
                            const std::string& root, uint16_t block_size,
                            std::vector<WrittenFile>& written, std::string& error);

struct OutputOptions {
  std::string totalbase_root, triplebase_root;
  uint32_t block_unit = 0;          // 0: by size
  uint16_t triple_block_size = 64;  // bytes per TripleBase code block
};

// Writes the TotalBases of the first list and the TripleBases of the second, every table of
// each material, one file per job on `threads` workers.  False (with the first error) when a
// file could not be made.
bool write_endings(const EndgameSet& set, const std::vector<const SolvedTable*>& totalbases,
                   const std::vector<const SolvedTable*>& triplebases, const OutputOptions& options,
                   int threads, std::vector<WrittenFile>& written, std::string& error,
                   const ProgressSink& progress = nullptr);

// "Kwqbr" for the internal name Qr; the internal name itself when a letter has no colour
// pair (a blocked pair, "Z").
std::string triplebase_file_name(const std::string& internal_name);

}  // namespace tablebase::gen

/*
 * Converts positions and games to and from a compact binary form, appends games to a file and
 * reads them back. A game is a packed start position, whose byte 28 carries the result, then four
 * bytes for each move with its score, then an entry of zeros. Writers go through pack_position and
 * append_games; readers call GameReader::open and then next, which replays the moves and checks
 * that they are legal, or skip, which only counts them. A fault met by the reader stays: later
 * calls repeat it until open is called again.
 */
#include "nnue/training/game_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "board/legal_moves.h"
#include "board/make_move.h"
#include "board/move_text.h"
#include "board/setup.h"
#include "board/tables.h"
#include "io/whole_transfers.h"

namespace training {

using namespace board;

namespace {

// Packed piece kinds (the layout's, not the engine's codes).
constexpr int PACKED_PAWN = 0, PACKED_KNIGHT = 1, PACKED_BISHOP = 2, PACKED_ROOK = 3, PACKED_QUEEN = 4,
              PACKED_KING = 5, PACKED_CASTLING_ROOK = 6;
// Squares run from 0 to 63, so 64 is free to mean none.
constexpr int NO_EP_SQUARE = 64;
// Bytes 0 to 7 hold the occupancy and bytes 8 to 23 the 32 four-bit piece codes; these fields
// follow.
constexpr int SIDE_BYTE = 24, RULE50_BYTE = 25, FULLMOVE_BYTE = 26, RESULT_BYTE = 28;
constexpr int MOVE_BYTES = 4;

// By engine kind (types.h): empty, pawn, knight, king, light bishop, dark bishop, rook, queen.
constexpr int packed_kind_of[8] = {-1, PACKED_PAWN, PACKED_KNIGHT, PACKED_KING, PACKED_BISHOP, PACKED_BISHOP,
                                   PACKED_ROOK, PACKED_QUEEN};

// Stored byte by byte, lowest first, so that the file does not depend on the processor's byte
// order: 0x1234 becomes 34 12.
void store16(uint8_t* at, uint16_t v) {
  at[0] = uint8_t(v);
  at[1] = uint8_t(v >> 8);
}
void store32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
}
void store64(uint8_t* at, uint64_t v) {
  for (int i = 0; i < 8; ++i) at[i] = uint8_t(v >> (8 * i));
}
uint16_t load16(const uint8_t* at) { return uint16_t(at[0] | at[1] << 8); }
uint32_t load32(const uint8_t* at) { return uint32_t(load16(at)) | uint32_t(load16(at + 2)) << 16; }
uint64_t load64(const uint8_t* at) { return uint64_t(load32(at)) | uint64_t(load32(at + 4)) << 32; }

std::string square_name(Square s) { return {char('a' + file_of(s)), char('1' + rank_of(s))}; }

// Whether a piece of colour `by` attacks square s of a board given as engine codes, walking
// the lines square by square: the position is not set up yet when this is asked.
bool attacked(const uint8_t (&codes)[64], Square s, Color by) {
  const int f = file_of(s), r = rank_of(s);
  const auto piece_at = [&](int file, int rank) {
    // -1 means off the board and 0 an empty square; the line walks below stop at the first and
    // pass over the second.
    return file < 0 || file > 7 || rank < 0 || rank > 7 ? -1 : int(codes[make_square(file, rank)]);
  };
  const auto is = [&](int code, int kind) { return code > 0 && color_of(code) == by && kind_of(code) == kind; };
  // A white pawn attacks upwards, so one that attacks s stands a rank below it; a black one stands
  // a rank above.
  const int pawn_rank = by == WHITE ? r - 1 : r + 1;
  if (is(piece_at(f - 1, pawn_rank), PAWN) || is(piece_at(f + 1, pawn_rank), PAWN)) return true;
  static constexpr int knight_steps[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
  for (const auto& step : knight_steps)
    if (is(piece_at(f + step[0], r + step[1]), KNIGHT)) return true;
  for (int df = -1; df <= 1; ++df)
    for (int dr = -1; dr <= 1; ++dr) {
      if (!df && !dr) continue;
      const bool diagonal = df && dr;
      for (int distance = 1;; ++distance) {
        const int code = piece_at(f + distance * df, r + distance * dr);
        if (code < 0) break;
        if (!code) continue;
        if (distance == 1 && is(code, KING)) return true;
        const int kind = kind_of(code);
        const bool slides_here = kind == QUEEN || (diagonal ? kind == LIGHT_BISHOP || kind == DARK_BISHOP : kind == ROOK);
        if (color_of(code) == by && slides_here) return true;
        // The first piece on a line ends the walk whether it attacks or not, since it hides what
        // stands behind it.
        break;
      }
    }
  return false;
}

// The piece counts the engine's set-up accepts for one side (it ends the program on any
// other); checked first, so that no file can make the reader stop the program.
const char* count_error(const uint8_t (&codes)[64], Color c) {
  int n[8] = {}, pieces = 0;
  for (const uint8_t code : codes)
    if (code && color_of(code) == c) ++n[kind_of(code)], ++pieces;
  if (n[KING] != 1) return "a side without exactly one king";
  if (n[PAWN] > 8 || pieces > 16) return "more than 8 pawns or 16 pieces of one side";
  // Eight promotions added to the starting pieces give at most 1 + 8 = 9 queens and 2 + 8 = 10
  // rooks or knights. Bishops of one square colour reach 1 + 8 = 9, and both colours together 10.
  if (n[QUEEN] > 9 || n[ROOK] > 10 || n[KNIGHT] > 10 || n[LIGHT_BISHOP] > 9 || n[DARK_BISHOP] > 9 ||
      n[LIGHT_BISHOP] + n[DARK_BISHOP] > 10)
    return "more pieces of one kind than promotions can give";
  return nullptr;
}

// Fills codes, the castling rooks by right and the rights from the packed pieces.
bool unpack_pieces(const PackedPosition& packed, uint8_t (&codes)[64], uint8_t (&rooks)[CASTLING_RIGHTS],
                   int& rights, std::string& error) {
  const Bitboard occupancy = load64(packed.bytes);
  // There is room for 32 piece codes; a 33rd would be read from the byte that holds the side to
  // move.
  if (std::popcount(occupancy) > 32) {
    error = "more than 32 pieces";
    return false;
  }
  std::memset(codes, 0, sizeof codes);
  Square castling_rook_squares[2][8];
  int castling_rook_count[2] = {0, 0};
  int n = 0;
  for (Bitboard b = occupancy; b; ++n) {
    const Square s = pop_lowest(b);
    // Two codes share a byte, the earlier piece in the low half: piece n = 5 is the high half of
    // byte 8 + 2 = 10. Bit 3 is the colour and the low three bits are the kind, so 13 is a black
    // king.
    const int nibble = (packed.bytes[8 + n / 2] >> (4 * (n & 1))) & 15;
    const Color c = Color(nibble >> 3);
    const int kind = nibble & 7;
    if (kind > PACKED_CASTLING_ROOK) {
      error = "piece code " + std::to_string(nibble) + " on " + square_name(s);
      return false;
    }
    static constexpr int engine_kind[7] = {PAWN, KNIGHT, LIGHT_BISHOP, ROOK, QUEEN, KING, ROOK};
    int code = engine_kind[kind];
    // The packed form has a single bishop kind; the colour of the square picks which of the
    // engine's two it becomes.
    if (code == LIGHT_BISHOP && is_dark(s)) code = DARK_BISHOP;
    codes[s] = uint8_t(code_of(c, code));
    if (kind == PACKED_PAWN && (rank_of(s) == 0 || rank_of(s) == 7)) {
      error = "a pawn on " + square_name(s);
      return false;
    }
    if (kind == PACKED_CASTLING_ROOK) castling_rook_squares[c][castling_rook_count[c]++] = s;
  }
  // Codes past the last piece must be zero, so that an occupancy that does not match its codes is
  // refused instead of losing pieces silently.
  for (int i = n; i < 32; ++i)
    if ((packed.bytes[8 + i / 2] >> (4 * (i & 1))) & 15) {
      error = "piece codes beyond the occupied squares";
      return false;
    }
  for (const Color c : {WHITE, BLACK})
    if (const char* reason = count_error(codes, c)) {
      error = reason;
      return false;
    }

  rights = 0;
  for (int i = 0; i < CASTLING_RIGHTS; ++i) rooks[i] = NO_ROOK;
  for (const Color c : {WHITE, BLACK}) {
    const int first_rank = c == WHITE ? 0 : 7;
    for (int k = 0; k < castling_rook_count[c]; ++k) {
      const Square rook = castling_rook_squares[c][k];
      Square king = -1;
      // Looks for the king on its first rank only; king stays -1 when it has moved off, and then
      // no rook can hold a right.
      for (int file = 0; file < 8; ++file)
        if (codes[make_square(file, first_rank)] == code_of(c, KING)) king = make_square(file, first_rank);
      if (rank_of(rook) != first_rank || king < 0) {
        error = "a castling rook on " + square_name(rook) + " without its king on the first rank";
        return false;
      }
      // The rook's side of the king decides the right, not a fixed file, so Chess960 layouts fit
      // as well.
      const int index = castling_index(c, file_of(rook) > file_of(king));
      // A right has room for one rook square, so a second rook on the same side would leave it
      // open which one castles.
      if (rights & castling_bit(index)) {
        error = "two castling rooks on one side of a king";
        return false;
      }
      rights |= castling_bit(index);
      rooks[index] = uint8_t(rook);
    }
  }
  return true;
}

// The en-passant square must be the one a double step of the side that just moved skipped,
// with a pawn of the side to move beside the pawn that made it, as make_move keeps it.
bool ep_square_fits(const uint8_t (&codes)[64], Color us, Square ep) {
  const int sign = us == WHITE ? 1 : -1;
  if (rank_of(ep) != (us == WHITE ? 5 : 2)) return false;
  // With White to move and ep on e6 (44), the black pawn must stand on e5 (36) and have come from
  // e7 (52), which must now be empty.
  const Square pushed = ep - 8 * sign, origin = ep + 8 * sign;
  if (codes[ep] || codes[origin] || codes[pushed] != code_of(~us, PAWN)) return false;
  const int our_pawn = code_of(us, PAWN);
  // The file tests keep the neighbour on the same rank: one square below a5 is h4.
  return (file_of(pushed) > 0 && codes[pushed - 1] == our_pawn) || (file_of(pushed) < 7 && codes[pushed + 1] == our_pawn);
}

// Compares only the rights that are held; a side without rights passes with its king and rooks
// anywhere.
bool standard_castling_layout(const uint8_t (&rooks)[CASTLING_RIGHTS], Square white_king, Square black_king) {
  static constexpr uint8_t standard_rooks[CASTLING_RIGHTS] = {sq::H1, sq::A1, sq::H8, sq::A8};
  for (int i = 0; i < CASTLING_RIGHTS; ++i) {
    if (rooks[i] == NO_ROOK) continue;
    if (rooks[i] != standard_rooks[i] || (castling_color(i) == WHITE ? white_king != sq::E1 : black_king != sq::E8))
      return false;
  }
  return true;
}

void append_game_bytes(std::vector<uint8_t>& bytes, const Game& game) {
  const size_t start = bytes.size();
  bytes.insert(bytes.end(), game.start.bytes, game.start.bytes + sizeof game.start.bytes);
  // The result is set in the written copy only; game.start itself is not changed.
  bytes[start + RESULT_BYTE] = uint8_t(game.result);
  for (const RecordedMove& m : game.moves) {
    uint8_t entry[MOVE_BYTES];
    store16(entry, m.move);
    // The cast keeps the sign in two's complement, so -1 is stored as FF FF and read_move casts it
    // back.
    store16(entry + 2, uint16_t(m.score));
    bytes.insert(bytes.end(), entry, entry + MOVE_BYTES);
  }
  // The end mark is an entry with move 0 and score 0, which is why append_games refuses a move
  // code of 0.
  bytes.insert(bytes.end(), MOVE_BYTES, 0);
}

// The header's fault, or an empty text when it is a game file's header this program reads.
std::string header_fault(const uint8_t* header) {
  // The magic is compared first, so that a file of another kind is not reported as a wrong
  // version.
  if (std::memcmp(header, GAME_FILE_MAGIC, sizeof GAME_FILE_MAGIC) != 0) return "not a game file (wrong magic)";
  const uint32_t version = load32(header + 8);
  if (version != GAME_FILE_VERSION)
    return "game file format version " + std::to_string(version) + ", this program reads version " +
           std::to_string(GAME_FILE_VERSION);
  if (load32(header + 12) != 0) return "not a game file (reserved header bytes set)";
  return {};
}

}  // namespace

// Castling rights have no field of their own: a rook that may still castle is packed as a separate
// kind, and unpack_pieces derives the rights from it. The result byte stays 0 here and is filled
// in when the game is written.
PackedPosition pack_position(const Position& p, int fullmove_number) {
  PackedPosition packed{};
  bool castling_rook[64] = {};
  for (int i = 0; i < CASTLING_RIGHTS; ++i)
    if (p.state->castling & castling_bit(i)) castling_rook[p.castling_rules.rook_from[i]] = true;
  Bitboard occupancy = 0;
  int n = 0;
  // Squares are visited in ascending order, and the nth occupied one gets the nth code. Unpacking
  // relies on this order, because the codes do not name their squares.
  for (Square s = 0; s < 64; ++s) {
    const int code = p.board[s];
    if (!code) continue;
    occupancy |= Bitboard(1) << s;
    const int kind = castling_rook[s] ? PACKED_CASTLING_ROOK : packed_kind_of[kind_of(code)];
    packed.bytes[8 + n / 2] |= uint8_t((color_of(code) * 8 + kind) << (4 * (n & 1)));
    ++n;
  }
  store64(packed.bytes, occupancy);
  // The low seven bits are the en-passant square and the top bit is set for Black to move, so
  // Black to move without en passant gives 0x80 | 64 = 0xC0. The engine's state uses 0 for none,
  // which works because a1 is never an en-passant square.
  packed.bytes[SIDE_BYTE] = uint8_t((p.white_to_move ? 0 : 0x80) | (p.state->ep_square ? p.state->ep_square : NO_EP_SQUARE));
  packed.bytes[RULE50_BYTE] = p.state->rule50;
  // The field has 16 bits, so move numbers up to 65535 survive.
  store16(packed.bytes + FULLMOVE_BYTE, uint16_t(fullmove_number));
  return packed;
}

int packed_fullmove_number(const PackedPosition& packed) { return load16(packed.bytes + FULLMOVE_BYTE); }

// The checks all come before clear_position, so a refused record leaves p as it was. The callers
// attach a state stack to p beforehand, and the state is filled in through p.state. The move
// number is not carried into p; packed_fullmove_number reads it.
bool unpack_position(const PackedPosition& packed, Position& p, std::string& error) {
  uint8_t codes[64];
  uint8_t rooks[CASTLING_RIGHTS];
  int rights = 0;
  if (!unpack_pieces(packed, codes, rooks, rights, error)) return false;
  if (packed.bytes[29] || packed.bytes[30] || packed.bytes[31]) {
    error = "reserved bytes of the position set";
    return false;
  }
  const Color us = packed.bytes[SIDE_BYTE] & 0x80 ? BLACK : WHITE;
  const int ep = packed.bytes[SIDE_BYTE] & 0x7F;
  // Values 65 to 127 fit the seven bits but are no squares; they are refused before ep_square_fits
  // uses ep as an index.
  if (ep != NO_EP_SQUARE && (ep > NO_EP_SQUARE || !ep_square_fits(codes, us, ep))) {
    error = "an en-passant square no pawn can take on";
    return false;
  }
  Square kings[2] = {0, 0};
  for (Square s = 0; s < 64; ++s)
    if (kind_of(codes[s]) == KING && codes[s]) kings[color_of(codes[s])] = s;
  // The side that just moved cannot have left its king attacked, so such a position cannot come
  // from a legal game.
  if (attacked(codes, kings[~us], us)) {
    error = "the side not to move is in check";
    return false;
  }

  clear_position(p);
  std::memcpy(p.board, codes, sizeof codes);
  p.white_to_move = us == WHITE;
  if (rights) {
    // A side without a right needs no king square; the standard one stands in.
    const Square white_king = rooks[0] != NO_ROOK || rooks[1] != NO_ROOK ? kings[WHITE] : Square(sq::E1);
    const Square black_king = rooks[2] != NO_ROOK || rooks[3] != NO_ROOK ? kings[BLACK] : Square(sq::E8);
    // Only a layout off the standard squares gets castling rules of its own and the chess960 flag.
    if (!standard_castling_layout(rooks, white_king, black_king)) {
      p.castling_rules = make_castling_rules(white_king, black_king, rooks);
      p.castling_rules.chess960 = true;
    }
  }
  p.state->castling = uint8_t(rights);
  p.state->ep_square = uint8_t(ep == NO_EP_SQUARE ? 0 : ep);
  p.state->rule50 = packed.bytes[RULE50_BYTE];
  // Comes last, once the board, side to move, rights, en-passant square and half-move counter are
  // in place.
  setup_position(p);
  return true;
}

// The games are checked and turned into bytes before the file is opened, so a bad move code in any
// of them leaves the file untouched and none of the games written.
bool append_games(const std::string& path, const std::vector<Game>& games, std::string& error) {
  std::vector<uint8_t> bytes;
  for (size_t g = 0; g < games.size(); ++g) {
    for (const RecordedMove& m : games[g].moves)
      if ((m.move & MOVE_MASK) == 0 || m.move != (m.move & MOVE_MASK)) {
        error = "game " + std::to_string(g) + " holds " + std::to_string(m.move) + ", which is no move code";
        return false;
      }
    append_game_bytes(bytes, games[g]);
  }

  // O_APPEND puts the bytes at the end of the file; read access is needed as well, to check the
  // header of an existing file.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "cannot open " + path + " for appending: " + std::strerror(errno);
    return false;
  }
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0;
  // A new or empty file gets its header in front of the games, in the same buffer.
  if (ok && info.st_size == 0) {
    uint8_t header[GAME_FILE_HEADER_BYTES] = {};
    std::memcpy(header, GAME_FILE_MAGIC, sizeof GAME_FILE_MAGIC);
    store32(header + 8, GAME_FILE_VERSION);
    bytes.insert(bytes.begin(), header, header + GAME_FILE_HEADER_BYTES);
  } else if (ok) {
    // Appending to a file of another kind would ruin it for both.
    uint8_t header[GAME_FILE_HEADER_BYTES];
    const std::string fault = ::pread(fd, header, sizeof header, 0) == GAME_FILE_HEADER_BYTES
                                  ? header_fault(header)
                                  : "not a game file (shorter than its header)";
    if (!fault.empty()) {
      ::close(fd);
      error = path + ": " + fault;
      return false;
    }
  }
  ok = ok && io::write_fully(fd, bytes.data(), bytes.size());
  // close may change errno, so the value is kept for the message.
  const int saved_errno = errno;
  if (::close(fd) != 0) ok = false;
  if (!ok) error = "cannot write " + path + ": " + std::strerror(saved_errno ? saved_errno : errno);
  return ok;
}

// The reader owns the position and state stack on which next replays the games, so the caller
// needs neither.
GameReader::GameReader()
    : position_(std::make_unique<Position>()), stack_(STATE_STACK_SIZE) {
  attach_state_stack(*position_, stack_.data());
}

GameReader::~GameReader() {
  if (file_) std::fclose(file_);
}

// Can be called again on the same reader: the previous file is closed, and the offset, game count
// and fault start afresh.
bool GameReader::open(const std::string& path, std::string& error) {
  if (file_) std::fclose(file_);
  offset_ = games_read_ = 0;
  fault_.clear();
  cut_short_ = false;
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  uint8_t header[GAME_FILE_HEADER_BYTES];
  const std::string fault = std::fread(header, 1, sizeof header, file_) == sizeof header
                                ? header_fault(header)
                                : "not a game file (shorter than its header)";
  if (!fault.empty()) {
    // Kept in fault_ too, so that next and skip refuse to read on behind a bad header.
    fault_ = error = path + ": " + fault;
    return false;
  }
  offset_ = GAME_FILE_HEADER_BYTES;
  return true;
}

namespace {

// Reading a game's bytes from a file, with the reader's fault texts.
struct GameBytes {
  std::FILE* file;
  // The start position: 0 at the end of the file, 1 when read, -1 when the file ends inside it.
  int read_start(PackedPosition& start) {
    const size_t got = std::fread(start.bytes, 1, sizeof start.bytes, file);
    // A file may end only between games: no bytes at the end of the file is the normal end, while
    // part of a start position, or a read error, gives -1.
    if (got == 0 && std::feof(file)) return 0;
    return got == sizeof start.bytes ? 1 : -1;
  }
  bool read_move(RecordedMove& m) {
    uint8_t entry[MOVE_BYTES];
    if (std::fread(entry, 1, MOVE_BYTES, file) != MOVE_BYTES) return false;
    m = {load16(entry), int16_t(load16(entry + 2))};
    return true;
  }
};

const char* const ENDS_INSIDE_START = "the file ends inside its start position";
std::string ends_after(uint64_t moves) {
  return "the file ends after " + std::to_string(moves) + " moves, before the game's end";
}

}  // namespace

// Sets error either way and empties it when there is no fault. A caller that gets false can
// therefore take an empty text as the end of the file.
bool GameReader::start_reading(std::string& error) {
  if (!file_ && fault_.empty()) fault_ = "no game file open";
  error = fault_;
  return fault_.empty();
}

// offset_ moves on only after a whole game, so the text names the byte where the failing game
// starts, and the game's number counts from 1. cut_short tells a file that ends too early from one
// with wrong content.
bool GameReader::fail(const std::string& reason, bool cut_short, std::string& error) {
  fault_ = error = "game " + std::to_string(games_read_ + 1) + " at byte " + std::to_string(offset_) + ": " + reason;
  cut_short_ = cut_short;
  return false;
}

// Walks over one game without setting up its position or checking its moves, so a bad start
// position or an illegal move goes unnoticed here. moves ends as the number of moves without the
// end mark.
bool GameReader::skip(uint64_t& moves, std::string& error) {
  if (!start_reading(error)) return false;
  GameBytes in{file_};
  PackedPosition start;
  const int got = in.read_start(start);
  if (got == 0) return false;
  if (got < 0) return fail(ENDS_INSIDE_START, true, error);
  if (start.bytes[RESULT_BYTE] > uint8_t(GameResult::WHITE_WINS))
    return fail("result code " + std::to_string(start.bytes[RESULT_BYTE]), false, error);
  RecordedMove m{};
  for (moves = 0;; ++moves) {
    if (!in.read_move(m)) return fail(ends_after(moves), true, error);
    if (m.move == 0) break;
  }
  if (m.score != 0) return fail("an end mark with a score", false, error);
  // The end mark counts as one more entry: 80 moves take 4 * 81 = 324 bytes after the start
  // position.
  offset_ += sizeof start.bytes + MOVE_BYTES * (moves + 1);
  ++games_read_;
  return true;
}

bool GameReader::next(Game& game, std::string& error) {
  if (!start_reading(error)) return false;
  GameBytes in{file_};
  const int got = in.read_start(game.start);
  if (got == 0) return false;
  if (got < 0) return fail(ENDS_INSIDE_START, true, error);
  const uint8_t result = game.start.bytes[RESULT_BYTE];
  if (result > uint8_t(GameResult::WHITE_WINS)) return fail("result code " + std::to_string(result), false, error);
  game.result = GameResult(result);
  // Cleared so that game.start matches what pack_position makes; append_game_bytes sets the byte
  // again from game.result.
  game.start.bytes[RESULT_BYTE] = 0;
  Position& p = *position_;
  std::string reason;
  if (!unpack_position(game.start, p, reason)) return fail("start position: " + reason, false, error);

  game.moves.clear();
  for (;;) {
    RecordedMove m{};
    if (!in.read_move(m)) return fail(ends_after(game.moves.size()), true, error);
    if (m.move == 0) {
      if (m.score != 0) return fail("an end mark with a score", false, error);
      break;
    }
    // The code is compared with the legal moves of the position reached so far before it is made,
    // so one wrong move stops the replay at its own number.
    if (!legal_moves(p).contains(m.move)) {
      char text[MOVE_TEXT_SIZE];
      return fail("move " + std::to_string(game.moves.size() + 1) + " (" + move_to_text(p, m.move, text) +
                      ", code " + std::to_string(m.move) + ") is not legal in its position",
                  false, error);
    }
    // Only the current position matters here: a game longer than the stack starts over at
    // its second entry.
    if (p.state - p.state_stack >= STATE_STACK_SIZE - 2) {
      // The current state moves to entry 1 and the older ones are given up; finding legal moves
      // needs no history.
      stack_[1] = *p.state;
      p.state = p.state_stack + 1;
      p.key_count = 0;
    }
    make_move_uncounted(p, m.move);
    game.moves.push_back(m);
  }
  // Reached only when the whole game was read, which keeps offset_ at a game's first byte for
  // fail.
  offset_ += sizeof game.start.bytes + MOVE_BYTES * (game.moves.size() + 1);
  ++games_read_;
  return true;
}

}  // namespace training

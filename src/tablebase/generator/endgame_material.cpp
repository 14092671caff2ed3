/*
 * Describes an ending by its sorted piece codes and works out which other endings it can turn
 * into. Sorting makes equal piece sets compare equal, and choosing one of the two colourings makes
 * a combination and its mirror share one entry. Boards are brought into the same form by the same
 * ordering, so their piece indices line up with the material's codes. The dependency functions
 * follow captures and promotions and list an ending only after those it leads to.
 */
#include "tablebase/generator/endgame_material.h"

#include <algorithm>
#include <cctype>
#include <functional>

namespace tablebase::gen {

namespace {

// White before Black, then the higher kind first.
bool comes_before(uint8_t a, uint8_t b) {
  if (gen_colour(a) != gen_colour(b)) return gen_colour(a) < gen_colour(b);
  return gen_kind(a) > gen_kind(b);
}

// Depends on the sorted order made by make_material; is_canonical compares these lists from the
// strongest piece down.
std::vector<int> kinds_of(const Material& m, int side) {
  std::vector<int> kinds;
  for (int i = 0; i < m.count; ++i)
    if (gen_colour(m.code[i]) == side) kinds.push_back(gen_kind(m.code[i]));
  return kinds;  // already descending
}

char letter(int kind) {
  switch (kind) {
    case GEN_PAWN: return 'P';
    case GEN_KNIGHT: return 'N';
    case GEN_BISHOP: return 'B';
    case GEN_ROOK: return 'R';
    case GEN_QUEEN: return 'Q';
    default: return '?';
  }
}

int kind_of_letter(char c) {
  switch (std::toupper(static_cast<unsigned char>(c))) {
    case 'P': return GEN_PAWN;
    case 'N': return GEN_KNIGHT;
    case 'B': return GEN_BISHOP;
    case 'R': return GEN_ROOK;
    case 'Q': return GEN_QUEEN;
    default: return 0;
  }
}

Material canonical(const Material& m) { return is_canonical(m) ? m : colour_flipped(m); }

}  // namespace

// The count must not exceed MAX_GEN_PIECES. Unused slots keep their zero, which matters because
// equality compares the whole array.
Material make_material(const uint8_t* codes, int count) {
  Material m;
  m.count = uint8_t(count);
  std::copy(codes, codes + count, m.code);
  std::stable_sort(m.code, m.code + count, comes_before);
  return m;
}

Material material_of(const EndgameBoard& b) { return make_material(b.code, b.count); }

Material colour_flipped(const Material& m) {
  uint8_t codes[MAX_GEN_PIECES];
  // Flipping bit 3 swaps the colour and keeps the kind. The codes are then sorted again, since
  // White's must come first.
  for (int i = 0; i < m.count; ++i) codes[i] = uint8_t(m.code[i] ^ 8);
  return make_material(codes, m.count);
}

bool is_canonical(const Material& m) {
  const std::vector<int> white = kinds_of(m, WHITE_SIDE), black = kinds_of(m, BLACK_SIDE);
  // The number of pieces decides first, and only equal numbers go on to the kinds. KQKR compares
  // {7} with {6} and is canonical, KRKQ is not, and KRKR compares equal and is.
  if (white.size() != black.size()) return white.size() > black.size();
  return white >= black;
}

bool has_pawns(const Material& m) { return pawn_count(m) > 0; }

int pawn_count(const Material& m) {
  int n = 0;
  for (int i = 0; i < m.count; ++i) n += gen_kind(m.code[i]) == GEN_PAWN;
  return n;
}

int men(const Material& m) { return m.count + 2; }

EndgameBoard canonical_material_board(const EndgameBoard& b) {
  EndgameBoard c = b;
  if (!is_canonical(material_of(b))) {
    c.side = uint8_t(b.side ^ 1);
    // XOR with 56 mirrors the rank and keeps the file: 12 (e2) becomes 52 (e7). Pawns then still
    // advance the right way for their new colour, and ep_file, copied with the board, stays valid.
    c.king[WHITE_SIDE] = uint8_t(b.king[BLACK_SIDE] ^ 56);
    c.king[BLACK_SIDE] = uint8_t(b.king[WHITE_SIDE] ^ 56);
    for (int i = 0; i < b.count; ++i) {
      c.code[i] = uint8_t(b.code[i] ^ 8);
      c.square[i] = uint8_t(b.square[i] ^ 56);
    }
  }
  // Stable: identical pieces keep their order, so a board and its image stay labelled alike.
  int order[MAX_GEN_PIECES] = {0, 1, 2};
  std::stable_sort(order, order + c.count,
                   [&](int x, int y) { return comes_before(c.code[x], c.code[y]); });
  // The reordering reads from a copy, because writing in place would overwrite codes and squares
  // still to be moved.
  const EndgameBoard unsorted = c;
  for (int i = 0; i < c.count; ++i) {
    c.code[i] = unsorted.code[order[i]];
    c.square[i] = unsorted.square[order[i]];
  }
  return c;
}

std::string material_name(const Material& m) {
  std::string name = "K";
  for (int kind : kinds_of(m, WHITE_SIDE)) name += letter(kind);
  name += "K";
  for (int kind : kinds_of(m, BLACK_SIDE)) name += letter(kind);
  return name;
}

bool parse_material(const std::string& name, Material& m) {
  if (name.size() < 2 || std::toupper(static_cast<unsigned char>(name[0])) != 'K') return false;
  uint8_t codes[MAX_GEN_PIECES];
  int count = 0, side = WHITE_SIDE;
  for (size_t i = 1; i < name.size(); ++i) {
    // Only the second K switches sides; a third one reaches kind_of_letter, gets 0 and is refused.
    // KQKR becomes codes 7 and 14.
    if (side == WHITE_SIDE && std::toupper(static_cast<unsigned char>(name[i])) == 'K') {
      side = BLACK_SIDE;
      continue;
    }
    const int kind = kind_of_letter(name[i]);
    if (!kind || count >= MAX_GEN_PIECES) return false;
    codes[count++] = uint8_t(kind | (side << 3));
  }
  // Refuses a name without a second K and the bare kings. The result is sorted but not made
  // canonical, and m is written only on success.
  if (side != BLACK_SIDE || count == 0) return false;
  m = make_material(codes, count);
  return true;
}

namespace {

// The codes without the one at index `gone`.  (Written as a copy rather than an erase, which
// g++ 12 cannot prove in range once inlined and warns about.)
std::vector<uint8_t> without(const std::vector<uint8_t>& codes, size_t gone) {
  std::vector<uint8_t> rest;
  rest.reserve(codes.size());
  for (size_t k = 0; k < codes.size(); ++k)
    if (k != gone) rest.push_back(codes[k]);
  return rest;
}

}  // namespace

std::vector<Material> successor_materials(const Material& m) {
  std::vector<Material> next;
  // Skips the bare kings, and drops repeats after bringing the codes into canonical form, so
  // mirrored results merge.
  auto add = [&](const std::vector<uint8_t>& codes) {
    if (codes.empty()) return;
    const Material s = canonical(make_material(codes.data(), int(codes.size())));
    if (std::find(next.begin(), next.end(), s) == next.end()) next.push_back(s);
  };
  const std::vector<uint8_t> all(m.code, m.code + m.count);
  for (int i = 0; i < m.count; ++i) {
    // Dropping any piece covers captures by either side. For KPKR this gives KRK and KPK.
    add(without(all, size_t(i)));
    if (gen_kind(m.code[i]) != GEN_PAWN) continue;
    for (int kind : {GEN_QUEEN, GEN_ROOK, GEN_BISHOP, GEN_KNIGHT}) {
      std::vector<uint8_t> promoted = all;
      promoted[i] = uint8_t(kind | (m.code[i] & 8));
      add(promoted);
      // A pawn may promote while capturing, which changes two things in one move. KPKR thus leads
      // to KQKR by promotion and straight to KQK by a capturing one.
      for (int j = 0; j < m.count; ++j) {
        if (gen_colour(m.code[j]) == gen_colour(m.code[i])) continue;
        add(without(promoted, size_t(j)));
      }
    }
  }
  return next;
}

std::vector<Material> all_materials(int max_men) {
  std::vector<Material> result;
  const uint8_t pieces[10] = {7, 6, 4, 2, 1, 15, 14, 12, 10, 9};
  std::vector<uint8_t> chosen;
  std::function<void(int)> extend = [&](int first) {
    if (!chosen.empty()) {
      const Material m = make_material(chosen.data(), int(chosen.size()));
      if (is_canonical(m) && std::find(result.begin(), result.end(), m) == result.end())
        result.push_back(m);
    }
    if (int(chosen.size()) + 2 == max_men || int(chosen.size()) == MAX_GEN_PIECES) return;
    for (int p = first; p < 10; ++p) {
      chosen.push_back(pieces[p]);
      // Passing p rather than p + 1 allows the same piece again, while never going back to earlier
      // entries avoids trying one set in several orders.
      extend(p);
      chosen.pop_back();
    }
  };
  extend(0);
  return with_dependencies(result);
}

std::vector<Material> with_dependencies(const std::vector<Material>& wanted) {
  std::vector<Material> ordered;
  std::function<void(const Material&)> visit = [&](const Material& m) {
    if (std::find(ordered.begin(), ordered.end(), m) != ordered.end()) return;
    // Successors are visited before m is appended, which puts dependencies first. The recursion
    // ends because a successor has either fewer men or the same number with fewer pawns.
    for (const Material& s : successor_materials(m)) visit(s);
    ordered.push_back(m);
  };
  for (const Material& m : wanted) visit(canonical(m));
  return ordered;
}

}  // namespace tablebase::gen

// Input the engine cannot use ends it with status 1 after a header line and the message.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "../support/engine_process.h"

namespace {

using test_support::EngineProcess;

// The start-up text a case expects ahead of its own message. QUARNEL_VERSION_LABEL must expand to
// a string literal, because the compiler joins it to the literals that follow. The whole output is
// compared character by character, so any change in the engine's start-up lines, even the blank
// before the first line feed, makes every case here fail until this text follows it.
constexpr const char* BANNER = QUARNEL_VERSION_LABEL
    " \n"
    "compiled with PREFETCH\n"
    "Capitalist multicore mode compiled\n"
    "MINIMAL Mode compiled\n"
    "LurraBases enabled by compile\n"
    "TURBO mode enabled by compile\n"
    "TotalBaseCache is 1mb + (1mb)\n";

// One bad input and the exact text it must produce. The members are plain pointers to string
// literals, which live as long as the program, so copies of a case stay valid. The table fills
// them by position, so their order matters.
struct FatalCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits or underscores, as GoogleTest demands.
  const char* name;
  // Sent in one call, yet it may hold several lines: the cases that begin with CHESS960 carry a
  // line feed in the middle.
  const char* command;
  const char* output;  // everything after the banner
};
// Test names, not bytes, in the test listing.
void PrintTo(const FatalCase& c, std::ostream* out) { *out << c.name; }

// Header of the errors found while reading FEN fields. In the placement messages "tra" runs from 7
// for the first rank in the text down to 0, "col" is the file reached and "pez" the character's
// code. For "45/8/..." the digits add up to 4 + 5 = 9 on the first rank, hence "col: 9 tra: 7";
// for "ppppxppp" the x comes after four pawns on the second rank, hence "col:4 tra:6 pez:120".
// Some messages have a blank after the colon and some do not; both forms are compared as written.
#define FEN_ERR "*** FEN ERR ***\n"
// Header shared by refused moves and, through POSITIONAL, by boards that can be read but fail
// validation.
#define ERRORE "*** ERRORE ***\n"
// Ends in a blank and not in a line feed, so that each case completes the line with its own
// reason.
#define POSITIONAL ERRORE "errore posizionale: "
// The placement field alone. Cases add the faulty part directly behind it: "/8" makes a ninth
// rank, "xyz" junk in the same word, and a leading blank starts the next field.
#define START_BOARD "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR"
// Ends in a line feed, so the option reaches the engine as a line of its own before the position
// line that depends on it.
#define CHESS960 "setoption name UCI_Chess960 value true\n"

// The validation boards must pass each test that comes before the one they name.
// SeventeenWhiteMen, for example, has 9 queens and 7 rooks, both within their limits, and only
// with the king reaches 17 men. The ten light bishops likewise stay within the limit of 10 bishops
// in all while breaking the limit of 9 on one colour. Keep this in mind when changing a board or
// adding a case.
const FatalCase fatal_cases[] = {
    // The FEN reader, field by field.
    {"SideToMove", "position fen " START_BOARD " x KQkq - 0 1", FEN_ERR "FEN wb x\n"},
    {"SideToMoveMissing", "position fen " START_BOARD, FEN_ERR "FEN wb \n"},
    {"CastlingOrder", "position fen " START_BOARD " w KkQq - 0 1", FEN_ERR "FEN oo KkQq\n"},
    {"CastlingRepeated", "position fen " START_BOARD " w KK - 0 1", FEN_ERR "FEN oo KK\n"},
    {"EnPassantOffTheBoard", "position fen " START_BOARD " w KQkq e9 0 1", FEN_ERR "FEN ep e9\n"},
    {"EnPassantMissingRank", "position fen " START_BOARD " w KQkq e 0 1", FEN_ERR "FEN ep e\n"},
    {"FileBeyondEight", "position fen 45/8/8/8/8/8/8/K6k w - - 0 1",
     FEN_ERR "FEN 45/8/8/8/8/8/8/K6k col: 9 tra: 7\n"},
    {"RankTooLong", "position fen 8p/8/8/8/8/8/8/K6k w - - 0 1",
     FEN_ERR "FEN 8p/8/8/8/8/8/8/K6k col: 8 tra: 7 pez: 112\n"},
    {"SlashBelowTheFirstRank", "position fen 8/8/8/8/8/8/8/7/K w - - 0 1",
     FEN_ERR "FEN 8/8/8/8/8/8/8/7/K col: 7 tra: 0\n"},
    {"UnknownPieceLetter", "position fen rnbqkbnr/ppppxppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
     FEN_ERR "FEN rnbqkbnr/ppppxppp/8/8/8/8/PPPPPPPP/RNBQKBNR col:4 tra:6 pez:120\n"},
    {"NineIsNoDigit", "position fen 9/8/8/8/8/8/8/K6k w - - 0 1",
     FEN_ERR "FEN 9/8/8/8/8/8/8/K6k col:0 tra:7 pez:57\n"},
    // Chess960 castling fields: with UCI_Chess960 off they are today's errors (the field, or
    // for "KQkq" with the king off e1 the set-up's castling test); with it on, a letter
    // naming no rook of its colour on its first rank, or a king off that rank, is the
    // field's error.
    {"Chess960FieldWithTheOptionOff",
     "position fen bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1",
     FEN_ERR "FEN oo HFhf\n"},
    {"Chess960KQkqWithTheOptionOff",
     "position fen bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w KQkq - 0 1",
     POSITIONAL "arrocco illegale\n"},
    {"Chess960FieldNamingNoRook", CHESS960 "position fen " START_BOARD " w HBhb - 0 1",
     FEN_ERR "FEN oo HBhb\n"},
    {"Chess960KingOffItsFirstRank", CHESS960 "position fen 4k3/8/8/8/8/8/4K3/R6R w A - 0 1",
     FEN_ERR "FEN oo A\n"},
    {"Chess960SideNamedTwice", CHESS960 "position fen " START_BOARD " w KHkq - 0 1",
     FEN_ERR "FEN oo KHkq\n"},
    {"Chess960TwoFileKingMoveIsNoCastling",
     CHESS960 "position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1g1",
     ERRORE "moves? e1g1\n"},
    // Records that were once read as something else: every field must be whole.
    {"NineRanks", "position fen " START_BOARD "/8 w KQkq - 0 1",
     FEN_ERR "FEN " START_BOARD "/8 col: 8 tra: 0\n"},
    {"SevenRanks", "position fen rnbqkbnr/pppppppp/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
     FEN_ERR "FEN rnbqkbnr/pppppppp/8/8/8/PPPPPPPP/RNBQKBNR col: 8 tra: 1\n"},
    {"RankOfSevenSquares", "position fen rnbqkbnr/ppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
     FEN_ERR "FEN rnbqkbnr/ppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR col: 7 tra: 6\n"},
    {"LastRankOfSevenSquares",
     "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN w Qkq - 0 1",
     FEN_ERR "FEN rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN col: 7 tra: 0\n"},
    {"JunkAfterThePlacement", "position fen " START_BOARD "xyz w KQkq - 0 1",
     FEN_ERR "FEN " START_BOARD "xyz col: 8 tra: 0 pez: 120\n"},
    {"EmptyPlacement", "position fen", FEN_ERR "FEN  col: 0 tra: 7\n"},
    {"SideToMoveAsAWord", "position fen " START_BOARD " white KQkq - 0 1",
     FEN_ERR "FEN wb white\n"},
    {"EnPassantBeyondTheFiles", "position fen " START_BOARD " w KQkq i5 0 1",
     FEN_ERR "FEN ep i5\n"},
    {"EnPassantNoFile", "position fen " START_BOARD " w KQkq z3 0 1", FEN_ERR "FEN ep z3\n"},
    {"EnPassantWithJunk", "position fen " START_BOARD " w KQkq e3junk 0 1",
     FEN_ERR "FEN ep e3junk\n"},
    {"HalfmoveNegative", "position fen " START_BOARD " w KQkq - -1 1", FEN_ERR "FEN halfmove -1\n"},
    {"HalfmoveNoNumber", "position fen " START_BOARD " w KQkq - 5x 1", FEN_ERR "FEN halfmove 5x\n"},
    {"FullmoveBeyond32Bits", "position fen " START_BOARD " w KQkq - 0 4294967297",
     FEN_ERR "FEN fullmove 4294967297\n"},
    // The move list.
    {"UnplayableMove", "position startpos moves e2e4 e7e5 e4e5", ERRORE "moves? e4e5\n"},
    {"UpperCasePromotionNeedsAPromotion", "position startpos moves e2e4Q",
     ERRORE "moves? e2e4Q\n"},
    {"RookSquareIsNoCastling", "position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1h1",
     ERRORE "moves? e1h1\n"},
    {"NullMoveInCheck", "position startpos moves e2e4 f7f6 d1h5 0000", ERRORE "moves? 0000\n"},
    {"PinnedPieceLeavesItsKingInCheck", "position fen 4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1 moves e2c3",
     ERRORE "moves? e2c3\n"},
    // A move word is four characters, or five with a promotion letter.
    {"JunkAfterAMove", "position startpos moves e2e4x", ERRORE "moves? e2e4x\n"},
    {"TwoMovesRunTogether", "position startpos moves e2e4e7e5", ERRORE "moves? e2e4e7e5\n"},
    // Position validation, in the order of its tests: each board fails only the named one.
    {"NoKings", "position fen 8/8/8/8/8/8/8/8 w - - 0 1", POSITIONAL "re bianco != 1\n"},
    {"NoBlackKing", "position fen 8/8/8/8/8/8/8/K7 w - - 0 1", POSITIONAL "re nero != 1\n"},
    {"TenWhiteQueens", "position fen QQQQQQQQ/QQ6/8/8/8/8/8/K6k w - - 0 1",
     POSITIONAL "donna bianca > 9\n"},
    {"TenBlackQueens", "position fen qqqqqqqq/qq6/8/8/8/8/8/K6k w - - 0 1",
     POSITIONAL "donna nera > 9\n"},
    {"ElevenWhiteRooks", "position fen RRRRRRRR/RRR5/8/8/8/8/8/K6k w - - 0 1",
     POSITIONAL "torre bianco > 10\n"},
    {"ElevenBlackRooks", "position fen rrrrrrrr/rrr5/8/8/8/8/8/K6k w - - 0 1",
     POSITIONAL "torre nero > 10\n"},
    {"TenWhiteLightBishops", "position fen B1B1B1B1/1B1B1B1B/B1B5/8/8/8/8/K6k w - - 0 1",
     POSITIONAL "chiaro bianco > 9\n"},
    {"TenBlackLightBishops", "position fen b1b1b1b1/1b1b1b1b/b1b5/8/8/8/8/K6k w - - 0 1",
     POSITIONAL "chiaro nero > 9\n"},
    {"TenWhiteDarkBishops", "position fen 1B1B1B1B/B1B1B1B1/1B1B4/8/8/8/8/K6k w - - 0 1",
     POSITIONAL "scuro bianco > 9\n"},
    {"TenBlackDarkBishops", "position fen 1b1b1b1b/b1b1b1b1/1b1b4/8/8/8/8/K6k w - - 0 1",
     POSITIONAL "scuro nero > 9\n"},
    {"ElevenWhiteBishops", "position fen BBBBBBBB/BBB5/8/8/8/8/8/K6k w - - 0 1",
     POSITIONAL "alfiere bianco > 10\n"},
    {"ElevenBlackBishops", "position fen bbbbbbbb/bbb5/8/8/8/8/8/K6k w - - 0 1",
     POSITIONAL "alfiere nero > 10\n"},
    {"ElevenWhiteKnights", "position fen NNNNNNNN/NNN5/8/8/8/8/8/K6k w - - 0 1",
     POSITIONAL "cavallo bianco > 10\n"},
    {"ElevenBlackKnights", "position fen nnnnnnnn/nnn5/8/8/8/8/8/K6k w - - 0 1",
     POSITIONAL "cavallo nero > 10\n"},
    {"NineWhitePawns", "position fen 8/8/8/8/8/P7/PPPPPPPP/K6k w - - 0 1",
     POSITIONAL "pedone bianco > 8\n"},
    {"NineBlackPawns", "position fen K6k/pppppppp/p7/8/8/8/8/8 w - - 0 1",
     POSITIONAL "pedone nero > 8\n"},
    {"SeventeenWhiteMen", "position fen QQQQQQQQ/QRRRRRRR/8/8/8/8/8/K6k w - - 0 1",
     POSITIONAL "pezzo bianco > 16\n"},
    {"SeventeenBlackMen", "position fen qqqqqqqq/qrrrrrrr/8/8/8/8/8/K6k w - - 0 1",
     POSITIONAL "pezzo nero > 16\n"},
    {"PawnOnTheLastRank", "position fen P7/8/8/8/8/8/8/K6k w - - 0 1",
     POSITIONAL "pedone traversa prima o ottava\n"},
    {"CastlingWithoutItsRook", "position fen k7/8/8/8/8/8/8/4K1R1 w K - 0 1",
     POSITIONAL "arrocco illegale\n"},
    {"WhiteCanTakeTheKing", "position fen k7/8/8/8/8/8/8/R3K3 w - - 0 1",
     POSITIONAL "bianco cattura re\n"},
    {"BlackCanTakeTheKing", "position fen r3k3/8/8/8/8/8/8/K7 b - - 0 1",
     POSITIONAL "nero catture re\n"},
};

// Holds no state of its own; it only hands a FatalCase to the test body.
class FatalInput : public ::testing::TestWithParam<FatalCase> {};

TEST_P(FatalInput, PrintsHeaderAndMessageAndExitsWithOne) {
  // Each case needs a new process, since the bad input ends it. An option set by one case
  // therefore cannot reach the next.
  EngineProcess engine;
  engine.send(GetParam().command);
  // An engine that took the command would answer readyok, which the expected text has no place
  // for.
  engine.send("isready");  // never answered: the process has ended
  // The output is read to its end before the exit is waited for, so the process cannot hang on a
  // full pipe. One operand must be a std::string, as two character pointers cannot be added. A
  // mismatch does not stop the test, so the status is checked as well.
  EXPECT_EQ(engine.read_to_end(), std::string(BANNER) + GetParam().output);
  EXPECT_EQ(engine.wait_exit(), 1);
}

// The full name reads Shell/FatalInput.PrintsHeaderAndMessageAndExitsWithOne/SideToMove, which
// lets a filter pick out a single case.
INSTANTIATE_TEST_SUITE_P(Shell, FatalInput, ::testing::ValuesIn(fatal_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

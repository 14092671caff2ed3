// Whole sessions with the real engine over pipes: start-up, the command loop's matching
// rules, the position command as d shows it, and go perft.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "../support/engine_process.h"

namespace {

using test_support::EngineProcess;

// The lines are listed in the order the engine prints them, and skip_banner compares them whole,
// so a changed word, an added line or a lost trailing blank after the version label fails nearly
// every test here.
const std::vector<std::string> BANNER = {
    std::string(QUARNEL_VERSION_LABEL) + " ", "compiled with PREFETCH",
    "Capitalist multicore mode compiled",     "MINIMAL Mode compiled",
    "LurraBases enabled by compile",          "TURBO mode enabled by compile",
    "TotalBaseCache is 1mb + (1mb)",
};

// ASSERT_EQ returns from this function only: after a wrong line the test is marked failed, but the
// caller still goes on with its own reads.
void skip_banner(EngineProcess& engine) {
  for (const std::string& expected : BANNER) ASSERT_EQ(engine.read_line(), expected);
}

// Flushes the banner out with a readyok and reads past both.
void start(EngineProcess& engine) {
  engine.send("isready");
  skip_banner(engine);
  ASSERT_EQ(engine.read_line(), "readyok");
}

// Both strings stay empty if the engine's output ends before the matching line, so a comparison
// with a real FEN then fails instead of hanging.
struct Shown {
  std::string fen, key;
};

// The FEN and key lines of the d command.
Shown show(EngineProcess& engine) {
  engine.send("d");
  Shown shown;
  // The diagram and other lines are passed over. The Key line ends the loop, so Fen has to come
  // before it; a blank line is still a line and does not stop the reading, only the end of output
  // does.
  while (auto line = engine.read_line()) {
    if (line->rfind("Fen: ", 0) == 0) shown.fen = line->substr(5);
    if (line->rfind("Key: ", 0) == 0) {
      shown.key = line->substr(5);
      break;
    }
  }
  return shown;
}

// An engine past its banner: the banner comes out with the first flushed line.
struct Session : ::testing::Test {
  void SetUp() override { start(engine); }
  // Each Session test thus also checks that quit ends the engine with status 0. A test built on
  // this fixture must leave the engine running and must not send quit itself.
  void TearDown() override {
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(), 0);
  }
  // GoogleTest builds a new fixture object for each test, so each one gets its own process and an
  // option set in one test does not reach the next.
  EngineProcess engine;
};

// The engine run with arguments and no input through the shell: its exit status and one of
// its output streams (the other goes to /dev/null).
struct ProgramRun {
  // The exit status, or -1 when the pipe could not be opened or the command did not end by a
  // normal exit.
  int status;
  std::string text;
};
enum class Stream { OUT, ERR };
ProgramRun run_with_arguments(const std::string& arguments, Stream kept) {
  // popen hands over standard output only. For ERR the order matters: 2>&1 first points standard
  // error at the pipe, then standard output goes to /dev/null. The other way round both would end
  // in /dev/null.
  const std::string redirect = kept == Stream::OUT ? " 2>/dev/null" : " 2>&1 >/dev/null";
  // The arguments go in unquoted, so the shell splits them: "--help extra" reaches the engine as
  // two arguments. With /dev/null as input, a run that wrongly enters the command loop meets end
  // of input at once instead of waiting.
  const std::string command =
      std::string(QUARNEL_BINARY) + " " + arguments + " </dev/null" + redirect;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return {-1, ""};
  std::string text;
  char buffer[4096];
  // Reads until fread returns 0, that is until the output is closed, before pclose waits for the
  // child. Appending with a length keeps the bytes exactly as they came.
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  const int status = ::pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

TEST(CommandLine, HelpAndVersionAnswerAndExit) {
  const ProgramRun help = run_with_arguments("--help", Stream::OUT);
  EXPECT_EQ(help.status, 0);
  // The first part is joined from two adjacent literals, so QUARNEL_VERSION_LABEL must be a macro
  // for a string literal, not a variable.
  for (const char* part : {QUARNEL_VERSION_LABEL " is a chess engine", "UCI", "standard input",
                           "quarnel bench", "README.md"})
    EXPECT_NE(help.text.find(part), std::string::npos) << part;
  EXPECT_EQ(help.text.find("compiled with"), std::string::npos) << "no banner";
  // One run keeps one stream, so checking that standard error stays empty takes a second run.
  EXPECT_EQ(run_with_arguments("--help", Stream::ERR).text, "");
  const ProgramRun version = run_with_arguments("--version", Stream::OUT);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.text, std::string(QUARNEL_VERSION_LABEL) + "\n");
}

// A script must see a mistyped argument in the exit status, and the usage on standard error.
// So must a benchmark whose searches would not end by themselves: it reads no input.
TEST(CommandLine, AnyOtherArgumentIsAMistake) {
  // The expected text comes from the engine's own --help, so rewording the usage needs no change
  // here, but the mistake path must print the very same bytes.
  const std::string usage = run_with_arguments("--help", Stream::OUT).text;
  for (const char* arguments :
       {"-h", "--bogus", "uci", "--help extra", "--version --help", "bench infinite",
        "bench ponder", "bench mate 1", "bench go", "bench wtime 1000", "bench 16 1 13",
        "bench depth", "bench depth x"}) {
    // Names the argument string in each failure message, since all cases share the same checks.
    SCOPED_TRACE(arguments);
    const ProgramRun out = run_with_arguments(arguments, Stream::OUT);
    EXPECT_EQ(out.status, 2);
    EXPECT_EQ(out.text, "");
    EXPECT_EQ(run_with_arguments(arguments, Stream::ERR).text, usage);
  }
}

// Does without the Session fixture because it reads the output to its end: after quit nothing may
// follow readyok, which TearDown does not check.
TEST(StartUp, BannerThenReadyok) {
  EngineProcess engine;
  engine.send("isready");
  skip_banner(engine);
  EXPECT_EQ(engine.read_line(), "readyok");
  engine.send("quit");
  EXPECT_EQ(engine.read_to_end(), "");
  EXPECT_EQ(engine.wait_exit(), 0);
}

TEST(StartUp, EndOfInputExitsWithZero) {
  EngineProcess engine;
  engine.close_input();
  EXPECT_EQ(engine.wait_exit(), 0);
}

TEST(StartUp, LastLineWithoutLineFeedStillRuns) {
  EngineProcess engine;
  engine.send_raw("isready");
  // Closing the input before any read is what ends the unfinished line: the engine gets "isready"
  // followed by end of input, must answer it, and must then exit with 0 without a quit.
  engine.close_input();
  skip_banner(engine);
  EXPECT_EQ(engine.read_line(), "readyok");
  EXPECT_EQ(engine.wait_exit(), 0);
}

TEST_F(Session, LinesLongerThanTheCommandBufferAreReadWhole) {
  engine.send(std::string(200000, 'x'));
  engine.send("isready");
  EXPECT_EQ(engine.read_line(), "readyok");
  // The blanks push e7e5 some 70000 characters into the line. If the tail were cut off, the FEN
  // would show the black pawn still on e7 and Black to move.
  engine.send("position startpos moves e2e4" + std::string(70000, ' ') + "e7e5");
  EXPECT_EQ(show(engine).fen, "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2");
}

TEST_F(Session, ExactCommandsMustMatchTheWholeLine) {
  // None of these may print anything or stop the engine: an error text would be read below in
  // place of readyok, and "quit " taken as quit would end the process before the last isready.
  for (const char* ignored : {"isready ", " isready", "isreadyx", "ISREADY", "ponderhit", "stop",
                              "stop ", "ucinewgame ", "quit ", "xyzzy", ""})
    engine.send(ignored);
  engine.send("isready\r");  // a carriage return before the line feed is not part of the line
  EXPECT_EQ(engine.read_line(), "readyok");
}

TEST_F(Session, PositionWithMovesAsDShowsIt) {
  engine.send("position startpos moves e2e4 e7e5 g1f3");
  const Shown played = show(engine);
  EXPECT_EQ(played.fen, "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2");
  // The key is shown as exactly 16 upper-case hexadecimal digits, leading zeros included.
  EXPECT_TRUE(std::regex_match(played.key, std::regex("[0-9A-F]{16}"))) << played.key;
  engine.send("position fen " + played.fen);
  EXPECT_EQ(show(engine).key, played.key);
  // The same position by another move order has the same key.
  engine.send("position startpos moves g1f3 e7e5 e2e4");
  // This order ends with a pawn move, so its half-move clock is 0 where the first order left 1.
  // Equal keys therefore also require that the clock does not enter the key.
  EXPECT_EQ(show(engine).key, played.key);
  // ucinewgame goes back to the start position.
  engine.send("ucinewgame");
  EXPECT_EQ(show(engine).fen, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
}

TEST_F(Session, DiagramShowsPieceLetters) {
  engine.send("position fen 4k3/8/8/8/8/8/8/R3K2B w Q - 0 1");
  engine.send("d");
  // Reads line by line instead of calling show, which would pass over the diagram. This fixes the
  // whole output order of d: file letters, ranks 8 down to 1, Fen, Key.
  EXPECT_EQ(engine.read_line(), "   a b c d e f g h");
  for (int rank = 8; rank >= 2; --rank) {
    const std::string row =
        rank == 8 ? " 8 . . . . k . . ." : " " + std::to_string(rank) + " . . . . . . . .";
    EXPECT_EQ(engine.read_line(), row);
  }
  EXPECT_EQ(engine.read_line(), " 1 R . . . K . . B");
  EXPECT_EQ(engine.read_line(), "Fen: 4k3/8/8/8/8/8/8/R3K2B w Q - 0 1");
  EXPECT_TRUE(engine.read_line()->starts_with("Key: "));
}

// A macro rather than a constant, so that it can be joined to a neighbouring literal, as the first
// perft case does to put two commands in one string.
#define CHESS960 "setoption name UCI_Chess960 value true"

// Commands that set a position up, and the FEN d must show afterwards.
struct PositionCase {
  // Also becomes the last part of the GoogleTest name, so it must be unique in the table and hold
  // only letters, digits and underscores.
  const char* name;
  std::vector<std::string> commands;
  const char* fen;
};
// Test names, not bytes, in the test listing.
void PrintTo(const PositionCase& c, std::ostream* out) { *out << c.name; }

// The counters in the expected FENs follow from the moves. Two castlings from "0 1" give "2 2":
// neither is a capture or pawn move, and Black's move raises the move number.
// ExtraBlanksEverywhere starts at "7 12" and ends at "0 13", since both moves are pawn moves.
// Missing counters count as 0 and 1, so "- 5" and g1f3 give "6 1". An en passant square is
// expected only where an enemy pawn stands ready to take.
const PositionCase position_cases[] = {
    {"StartposAlone",
     {"position startpos"},
     "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
    {"PositionAloneChangesNothing",
     {"position startpos moves d2d4", "position"},
     "rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq - 0 1"},
    {"MovesAloneContinueTheGame",
     {"position startpos moves d2d4", "position moves d7d5"},
     "rnbqkbnr/ppp1pppp/8/3p4/3P4/8/PPP1PPPP/RNBQKBNR w KQkq - 0 2"},
    {"CastlingKingSideAndQueenSide",
     {"position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1g1 e8c8"},
     "2kr3r/8/8/8/8/8/8/R4RK1 w - - 2 2"},
    {"CastlingQueenSideAndKingSide",
     {"position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1c1 e8g8"},
     "r4rk1/8/8/8/8/8/8/2KR3R w - - 2 2"},
    {"RookMoveLosesOneRight",
     {"position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves h1h2"},
     "r3k2r/8/8/8/8/8/7R/R3K3 b Qkq - 1 1"},
    {"DoublePushBesideAPawnSetsEnPassant",
     {"position startpos moves e2e4 a7a6 e4e5 d7d5"},
     "rnbqkbnr/1pp1pppp/p7/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3"},
    {"EnPassantCapture",
     {"position startpos moves e2e4 a7a6 e4e5 d7d5 e5d6"},
     "rnbqkbnr/1pp1pppp/p2P4/8/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 3"},
    {"DoublePushAloneSetsNoEnPassant",
     {"position startpos moves e2e4"},
     "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"},
    {"FenEnPassantKeptWhenAPawnCanTake",
     {"position fen rnbqkbnr/pppp1ppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 3"},
     "rnbqkbnr/pppp1ppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 3"},
    {"FenEnPassantDroppedWhenNoPawnCanTake",
     {"position fen rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"},
     "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"},
    {"PromotionToQueen",
     {"position fen 7k/P7/8/8/8/8/8/K7 w - - 0 1 moves a7a8q"},
     "Q6k/8/8/8/8/8/8/K7 b - - 0 1"},
    {"PromotionToKnight",
     {"position fen 7k/P7/8/8/8/8/8/K7 w - - 0 1 moves a7a8n"},
     "N6k/8/8/8/8/8/8/K7 b - - 0 1"},
    {"PromotionToRook",
     {"position fen 7k/P7/8/8/8/8/8/K7 w - - 0 1 moves a7a8r"},
     "R6k/8/8/8/8/8/8/K7 b - - 0 1"},
    {"PromotionToBishop",
     {"position fen 7k/P7/8/8/8/8/8/K7 w - - 0 1 moves a7a8b"},
     "B6k/8/8/8/8/8/8/K7 b - - 0 1"},
    {"CapturePromotion",
     {"position fen 1r5k/P7/8/8/8/8/8/K7 w - - 0 1 moves a7b8n"},
     "1N5k/8/8/8/8/8/8/K7 b - - 0 1"},
    {"BlackPromotion",
     {"position fen k7/8/8/8/8/8/p7/7K b - - 0 1 moves a2a1q"},
     "k7/8/8/8/8/8/8/q6K w - - 0 2"},
    {"MissingCounters",
     {"position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"},
     "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
    {"MissingCountersBeforeMoves",
     {"position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - moves e2e4 e7e5"},
     "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2"},
    {"MissingFullmoveBeforeMoves",
     {"position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 5 moves g1f3"},
     "rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R b KQkq - 6 1"},
    // UCI_Chess960: FEN in Shredder-FEN, castling as the king taking its rook.
    {"Chess960ShredderFen",
     {CHESS960, "position fen bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1"},
     "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1"},
    {"Chess960Startpos",
     {CHESS960, "position startpos"},
     "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1"},
    {"Chess960CastlingInTheStartPosition",
     {CHESS960, "position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1h1"},
     "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 b ha - 5 4"},
    {"Chess960KingAndRookSwap",
     {CHESS960, "position fen 2rk4/2pp4/8/8/8/8/2PP4/2RK4 w Cc - 0 1 moves d1c1 d8c8"},
     "2kr4/2pp4/8/8/8/8/2PP4/2KR4 w - - 2 2"},
    {"Chess960KingsStayOnTheirSquares",
     {CHESS960, "position fen 1r4kr/6pp/8/8/8/8/6PP/1R4KR w HBhb - 0 1 moves g1h1 g8h8"},
     "1r3rk1/6pp/8/8/8/8/6PP/1R3RK1 w - - 2 2"},
    {"ExtraBlanksEverywhere",
     {"position   fen   rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR   w   KQkq   -   7   12   "
      "moves   e2e4    e7e5  "},
     "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 13"},
};

class PositionCommand : public ::testing::TestWithParam<PositionCase> {};

// Each case starts its own engine, so UCI_Chess960 set by one case cannot change how the next one
// reads or prints castling rights.
TEST_P(PositionCommand, DShowsTheFenAndTheKeyOfAFreshSetUp) {
  EngineProcess engine;
  start(engine);
  for (const std::string& command : GetParam().commands) engine.send(command);
  const Shown shown = show(engine);
  EXPECT_EQ(shown.fen, GetParam().fen);
  // The expected FEN is fed back as input, so it must be one the engine accepts. Options from the
  // case are still set here, which the Chess960 rights such as HFhf rely on.
  engine.send(std::string("position fen ") + GetParam().fen);
  EXPECT_EQ(show(engine).key, shown.key) << "incremental and from-scratch keys differ";
  engine.send("quit");
  EXPECT_EQ(engine.wait_exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Shell, PositionCommand, ::testing::ValuesIn(position_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A game of 662 moves, far longer than the state stack: knight shuffles with a pawn move of
// each side every hundred plies, then a hundred plies more.
TEST_F(Session, LongGameIsAcceptedAndShownRight) {
  const char* white_pawns[] = {"a2a3", "a3a4", "d2d3", "d3d4", "e2e3", "e3e4",
                               "f2f3", "f3f4", "g2g3", "g3g4", "h2h3", "h3h4"};
  const char* black_pawns[] = {"a7a6", "a6a5", "d7d6", "d6d5", "e7e6", "e6e5",
                               "f7f6", "f6f5", "g7g6", "g6g5", "h7h6", "h6h5"};
  // Four plies that bring both knights home, so 25 repeats make 100 plies without a lasting change
  // on the board. The leading blank lets blocks be appended directly.
  const std::string shuffle = " b1c3 b8c6 c3b1 c6b8";
  std::string command = "position startpos moves";
  int plies = 0;
  // Twelve rounds of 100 + 2 plies and a last one of 100 make 12 * 102 + 100 = 1324 plies, or 662
  // full moves, hence move number 663 in the FEN.
  for (int pair = 0; pair <= 12; ++pair) {
    for (int block = 0; block < 25; ++block) command += shuffle;
    plies += 100;
    // Leaves before the pawn arrays, which hold 12 moves each, are indexed with 12. It also leaves
    // the half-move clock at 100, since no pawn move follows to reset it.
    if (pair == 12) break;
    command += std::string(" ") + white_pawns[pair] + " " + black_pawns[pair];
    plies += 2;
  }
  ASSERT_EQ(plies, 1324);
  engine.send(command);
  const Shown shown = show(engine);
  const std::string fen = "rnbqkbnr/1pp5/8/p2ppppp/P2PPPPP/8/1PP5/RNBQKBNR w KQkq - 100 663";
  EXPECT_EQ(shown.fen, fen);
  engine.send("position fen " + fen);
  EXPECT_EQ(show(engine).key, shown.key);
  // The engine still plays on from there.
  engine.send(command + " e1e2");
  // The half-move clock stays at its ceiling of 100, where the draw can be claimed.
  EXPECT_EQ(show(engine).fen, "rnbqkbnr/1pp5/8/p2ppppp/P2PPPPP/8/1PP1K3/RNBQ1BNR b kq - 100 663");
}

struct PerftCase {
  const char* name;
  // May hold several commands separated by line feeds; they are sent to the engine in one piece.
  const char* position;
  int depth;
  // The number of lines expected before the blank line, one for each legal move; nodes is the sum
  // of their counts. At depth 1 each move counts 1, so both are 20 from the start position.
  int root_moves;
  long long nodes;
};
// Test names, not bytes, in the test listing.
void PrintTo(const PerftCase& c, std::ostream* out) { *out << c.name; }

const PerftCase perft_cases[] = {
    {"Chess960Depth3",
     CHESS960 "\nposition fen n1nb1rbr/Npkp1ppp/8/p3p3/P1pqPP2/1PPQ4/4B1PP/N3RK1R w E - 2 16", 3,
     32, 33570},
    {"StartDepth1", "position startpos", 1, 20, 20},
    {"StartDepth3", "position startpos", 3, 20, 8902},
    {"KiwipeteDepth2",
     "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 2, 48,
     2039},
    {"EndgameDepth3", "position fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 3, 14, 2812},
    {"PromotionsDepth2", "position fen n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1", 2, 24, 496},
};

class GoPerft : public ::testing::TestWithParam<PerftCase> {};

TEST_P(GoPerft, OneLinePerRootMoveThenTheTotal) {
  const PerftCase& c = GetParam();
  EngineProcess engine;
  // No isready is needed first: the banner comes out ahead of the perft lines, so it is skipped
  // only after both commands are sent.
  engine.send(c.position);
  engine.send("go perft " + std::to_string(c.depth));
  skip_banner(engine);
  const std::regex move_line("([a-h][1-8][a-h][1-8][nbrq]?): ([0-9]+)");
  long long sum = 0;
  int lines = 0;
  std::vector<std::string> seen;
  // A blank line separates the moves from the total. The loop also stops at the end of output, and
  // the checks on the line count and the sum then fail.
  for (auto line = engine.read_line(); line && !line->empty(); line = engine.read_line()) {
    std::smatch m;
    // Has to be an ASSERT: the code below uses the two groups, the move with its optional
    // promotion letter and the count, which exist only after a match.
    ASSERT_TRUE(std::regex_match(*line, m, move_line)) << *line;
    const std::string move = m[1].str();
    // A move listed twice could make up for a missing one in both the line count and the sum, so
    // repeats are looked for separately.
    EXPECT_EQ(std::find(seen.begin(), seen.end(), move), seen.end()) << "repeated " << move;
    seen.push_back(move);
    sum += std::stoll(m[2]);
    ++lines;
  }
  EXPECT_EQ(lines, c.root_moves);
  EXPECT_EQ(sum, c.nodes);
  EXPECT_EQ(engine.read_line(), "Nodes searched: " + std::to_string(c.nodes));
  engine.send("quit");  // sent during the count, it would end it
  EXPECT_EQ(engine.wait_exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Shell, GoPerft, ::testing::ValuesIn(perft_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The root moves of go perft 1, in the order listed.
std::vector<std::string> root_moves(EngineProcess& engine, const std::string& position) {
  engine.send(position);
  engine.send("go perft 1");
  std::vector<std::string> moves;
  // Keeps the text before the colon, so "e1g1: 1" gives "e1g1".
  for (auto line = engine.read_line(); line && !line->empty(); line = engine.read_line())
    moves.push_back(line->substr(0, line->find(':')));
  // Takes the total off the pipe as well, so that the caller's next read starts with the answer to
  // its next command.
  engine.read_line();  // Nodes searched
  return moves;
}

bool lists(const std::vector<std::string>& moves, const char* move) {
  return std::find(moves.begin(), moves.end(), move) != moves.end();
}

// Castling texts follow UCI_Chess960: the king's two-square move, or the king taking its rook;
// the best move of a search too.
TEST_F(Session, CastlingTextFollowsTheChess960Option) {
  const std::string position = "position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
  auto moves = root_moves(engine, position);
  EXPECT_TRUE(lists(moves, "e1g1") && lists(moves, "e1c1"));
  EXPECT_FALSE(lists(moves, "e1h1") || lists(moves, "e1a1"));
  engine.send(CHESS960);
  moves = root_moves(engine, position);
  // 5 king moves, 10 moves of the a1 rook, 9 of the h1 rook and 2 castlings make 26, so each
  // castling is listed once, in one form only.
  EXPECT_EQ(moves.size(), 26u);
  EXPECT_TRUE(lists(moves, "e1h1") && lists(moves, "e1a1"));
  EXPECT_FALSE(lists(moves, "e1g1") || lists(moves, "e1c1"));

  // Castling puts the king on c1 and the rook on d1, which is mate: the black king on d8 is shut
  // in by its own rooks and pawns, and the rook covers d7. It is the only mate in one, so a short
  // search must choose it. Written as b1c1 it would look like the plain king move.
  engine.send("position fen 2rkr3/2p1p3/8/8/8/8/8/RK6 w A - 0 1");
  engine.send("go depth 4");
  std::optional<std::string> line;
  // Passes over the search's other output. At the end of output line is empty, and the comparison
  // below fails.
  while ((line = engine.read_line()) && !line->starts_with("bestmove")) {
  }
  EXPECT_EQ(line, "bestmove b1a1");
}

}  // namespace

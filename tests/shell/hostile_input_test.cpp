// Odd and hostile input through the real binary: each case is a short dialogue of lines sent
// and answers expected, for the inputs a controller or a script may send that once were read
// as something else, answered too early or not at all.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "../support/engine_process.h"

namespace {

using namespace std::chrono_literals;
using test_support::EngineProcess;
using Clock = std::chrono::steady_clock;

// One step of a dialogue.
struct Step {
  enum Kind {
    SEND,    // write the line
    PART,    // write the text without a line feed: a line arriving in pieces
    LINE,    // the very next line matches the pattern
    ANSWER,  // after any info lines, the next line matches the pattern
    INFO,    // an info line matching the pattern comes before any line that is not info
    UNTIL,   // a line matching the pattern comes, whatever comes before it
    QUIET,   // nothing but info lines for the time
    CLOSE,   // end the engine's input
    THREADS_NOTED,  // note how many threads the process runs
    SAME_THREADS,   // the process runs as many threads as noted
    EXITS,   // the process ends with the status
  } kind;
  std::string text;
  int value = 0;  // QUIET: milliseconds; EXITS: the status
};

Step send(std::string line) { return {Step::SEND, std::move(line)}; }
Step part(std::string text) { return {Step::PART, std::move(text)}; }
Step line(std::string pattern) { return {Step::LINE, std::move(pattern)}; }
Step answer(std::string pattern) { return {Step::ANSWER, std::move(pattern)}; }
Step info(std::string pattern) { return {Step::INFO, std::move(pattern)}; }
Step until(std::string pattern) { return {Step::UNTIL, std::move(pattern)}; }
Step quiet(int ms) { return {Step::QUIET, "", ms}; }
Step close_input() { return {Step::CLOSE, ""}; }
Step exits(int status) { return {Step::EXITS, "", status}; }
Step threads_noted() { return {Step::THREADS_NOTED, ""}; }
Step same_threads() { return {Step::SAME_THREADS, ""}; }

// Any bestmove line, with or without a ponder move; and one that plays a real move.
const std::string BESTMOVE = "bestmove \\S+( ponder \\S+)?";
const std::string PLAYS_A_MOVE = "bestmove [a-h][1-8][a-h][1-8][nbrq]?( ponder \\S+)?";

struct DialogueCase {
  const char* name;
  std::vector<Step> steps;
};
void PrintTo(const DialogueCase& c, std::ostream* out) { *out << c.name; }

bool is_info(const std::string& l) { return l.rfind("info", 0) == 0; }

// noted_threads: what the last THREADS_NOTED step saw.
void run_step(EngineProcess& engine, const Step& step, long& noted_threads) {
  if (step.kind == Step::SEND) return engine.send(step.text);
  if (step.kind == Step::PART) return engine.send_raw(step.text);
  if (step.kind == Step::CLOSE) return engine.close_input();
  if (step.kind == Step::THREADS_NOTED) {
    noted_threads = engine.thread_count();
    return;
  }
  if (step.kind == Step::SAME_THREADS) {
    EXPECT_EQ(engine.thread_count(), noted_threads);
    return;
  }
  const std::regex pattern(step.text);
  switch (step.kind) {
    case Step::SEND:
    case Step::PART:
    case Step::CLOSE:
    case Step::THREADS_NOTED:
    case Step::SAME_THREADS:
      return;
    case Step::LINE: {
      const auto l = engine.read_line();
      ASSERT_TRUE(l) << "no line; wanted " << step.text;
      EXPECT_TRUE(std::regex_match(*l, pattern)) << *l << "\nwanted " << step.text;
      return;
    }
    case Step::ANSWER:
    case Step::INFO:
    case Step::UNTIL:
      for (;;) {
        const auto l = engine.read_line();
        ASSERT_TRUE(l) << "no line; wanted " << step.text;
        if (std::regex_match(*l, pattern) && (step.kind != Step::INFO || is_info(*l))) return;
        if (step.kind == Step::UNTIL || (is_info(*l) && step.kind != Step::LINE)) continue;
        FAIL() << *l << "\nwanted " << step.text;
      }
    case Step::QUIET: {
      const auto deadline = Clock::now() + std::chrono::milliseconds(step.value);
      for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left <= 0ms) return;
        const auto l = engine.read_line(left);
        if (!l) return;
        ASSERT_TRUE(is_info(*l)) << *l << "\nwanted nothing for " << step.value << " ms";
      }
    }
    case Step::EXITS:
      EXPECT_EQ(engine.wait_exit(60s), step.value);
      return;
  }
}

const std::string MATE_IN_ONE = "position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1";
// The same with the mating move as the hundredth half-move without a capture or pawn move.
const std::string MATE_ON_THE_HUNDREDTH = "position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 99 80";

// Knight moves out and back for both sides: four reversible plies per round.
std::string knight_rounds(int rounds) {
  std::string moves;
  for (int i = 0; i < rounds; ++i) moves += " g1f3 g8f6 f3g1 f6g8";
  return moves;
}

// Both sides passing, ply after ply.
std::string null_moves(int plies) {
  std::string moves;
  for (int i = 0; i < plies; ++i) moves += " 0000";
  return moves;
}

const DialogueCase dialogue_cases[] = {
    // A search with a limit in go infinite or go ponder ends there, but answers only when
    // the protocol allows it; meanwhile commands are served.  (On a loaded machine the search
    // may still be under way when isready comes: its info lines may come first.)
    {"InfiniteWithDepthWaitsForStop",
     {send("position startpos"), send("go infinite depth 2"), quiet(500), send("isready"),
      answer("readyok"), send("stop"), answer(PLAYS_A_MOVE)}},
    {"InfiniteWithNodesWaitsForStop",
     {send("position startpos"), send("go infinite nodes 2000"), quiet(500), send("stop"),
      answer(PLAYS_A_MOVE)}},
    {"InfiniteWithMateWaitsForStop",
     {send(MATE_IN_ONE), send("go mate 1 infinite"), quiet(500), send("stop"),
      answer("bestmove d1d8")}},
    {"PonderWithDepthWaitsForPonderhit",
     {send("position startpos moves e2e4"), send("go ponder wtime 10000 btime 10000 depth 3"),
      quiet(500), send("isready"), answer("readyok"), send("ponderhit"), answer(PLAYS_A_MOVE)}},
    {"PonderWithDepthEndsOnStop",
     {send("position startpos moves e2e4"), send("go ponder depth 2"), quiet(300), send("stop"),
      answer(PLAYS_A_MOVE)}},

    // A line that has come only in part waits for its end; the search keeps its limits
    // meanwhile (the rest of the line is sent only after the bestmove).
    {"LineInPiecesLeavesTheSearchItsLimits",
     {send("position startpos"), send("go movetime 300"), info("info depth .*"), part("isre"),
      answer(PLAYS_A_MOVE), part("ady\n"), line("readyok")}},

    // readyok comes once the start-up's work is done: the first search has nothing left to
    // start (no helper thread, no table still being cleared).
    {"ReadyokOnceTheFirstSearchCanStartAtOnce",
     {send("setoption name Threads value 2"), send("isready"), line("readyok"), threads_noted(),
      send("position startpos"), send("go depth 1"), answer(PLAYS_A_MOVE), same_threads()}},

    // A checkmate given with the hundredth half-move ends the game before the fifty-move rule.
    {"MateOnTheHundredthHalfMoveIsMate",
     {send(MATE_ON_THE_HUNDREDTH), send("go depth 8"), info("info multipv 1 .* score mate 1 .*"),
      answer("bestmove d1d8")}},
    {"GoMateFindsTheMateOnTheHundredthHalfMove",
     {send(MATE_ON_THE_HUNDREDTH), send("go mate 1"), answer("bestmove d1d8")}},
    {"MatedOnTheHundredthHalfMove",
     {send("position fen 3R2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 100 80"), send("go depth 4"),
      answer("bestmove 0000")}},

    // The half-move clock: a range-checked number, held at a ceiling that still means a
    // claimable fifty-move draw, and never turning the evaluation's sign.
    {"HalfmoveClockAboveTheCeiling",
     {send("position fen 4k3/8/8/8/8/8/8/2Q1K3 w - - 300 80"), send("d"),
      until("Fen: 4k3/8/8/8/8/8/8/2Q1K3 w - - 100 80")}},
    {"EvaluationKeepsItsSignAtAHighClock",
     {send("position fen 4k3/8/8/8/8/8/8/2Q1K3 w - - 200 80"), send("eval"),
      until("static eval \\d+ \\(side to move\\)")}},
    {"LongGameHoldsTheClockAtItsCeiling",
     {send("position startpos moves" + knight_rounds(500)), send("d"),
      until("Fen: rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 100 1001")}},
    {"NullMovesHoldTheClockAtItsCeiling",
     {send("position startpos moves" + null_moves(300)), send("d"),
      until("Fen: rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 100 151")}},

    // go is a command only as a word of its own; its words are separated by any blanks.
    {"WordsThatBeginWithGoAreNoCommand",
     {send("position startpos"), send("good"), send("gofast"), send("go\x01 depth 1"),
      send("isready"), line("readyok")}},
    {"GoWordsSeparatedByTabs",
     {send("position startpos"), send("go\tdepth\t1"), info("info multipv 1 .* depth 1 (.* )?pv .*"),
      answer(PLAYS_A_MOVE)}},
    {"GoPerftAfterATab",
     {send("position startpos"), send("go\tperft \t1"), until("Nodes searched: 20")}},

    // A searchmoves list without a legal move searches every move, and says so.
    {"SearchmovesWithoutALegalMove",
     {send("position startpos"), send("go depth 5 searchmoves e2e5"),
      info("info string .*searchmoves.*"), answer(PLAYS_A_MOVE)}},
    {"EmptySearchmoves",
     {send("position startpos"), send("go depth 3 searchmoves"),
      info("info string .*searchmoves.*"), answer(PLAYS_A_MOVE)}},

    // go perft serves isready, stops on stop with its count marked partial, and quits.
    {"PerftAnswersIsreadyAndStops",
     {send("position startpos"), send("go perft 8"), send("isready"), line("readyok"), send("stop"),
      until("Nodes searched: \\d+ \\(partial\\)"), send("isready"), line("readyok")}},
    {"QuitEndsAPerft", {send("position startpos"), send("go perft 8"), send("quit"), exits(0)}},
    {"EndOfInputLetsAPerftAnswer",
     {send("position startpos"), send("go perft 4"), close_input(), until("Nodes searched: 197281"),
      exits(0)}},
    {"CommandsAfterAStoppedPerftAreServed",
     {send("position startpos"), send("go perft 8"), send("stop"),
      send("position startpos moves e2e4"), send("go perft 1"),
      until("Nodes searched: \\d+ \\(partial\\)"), until("Nodes searched: 20")}},

    // A position line longer than the command buffer is read whole; a line too long to hold
    // is refused whole, never cut into another command.
    {"MoveListLongerThanTheCommandBuffer",
     {send("position startpos moves" + knight_rounds(3500) + " e2e4"), send("d"),
      until("Fen: rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 7001")}},
    {"LineTooLongToHoldIsRefusedWhole",
     {send("position startpos moves d2d4"),
      send("position startpos moves e2e4" + std::string(size_t(1) << 24, ' ') + "e7e5"),
      line("info string line longer than 16777216 characters ignored"), send("d"),
      until("Fen: rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq - 0 1")}},

    // An empty tablebase directory (a front end sends one at every start) means none: no
    // directory is read, and one line says so.
    {"EmptyTablebaseDirectoriesReadNothing",
     {send("setoption name LurraTotalBaseDir value <empty>"), line("Optional LurraTotalBaseDir "),
      line("info string No TotalBase directory: no LurraTotalBases registered"),
      send("setoption name LurraTripleBaseDir value <empty>"), line("Optional LurraTripleBaseDir "),
      line("info string No TripleBase directory: no LurraTripleBases loaded"), send("isready"),
      line("readyok")}},

    // A bishop alone cannot win: the shares behind the search's score say a sure draw.
    {"DeadDrawShowsASureDraw",
     {send("setoption name UCI_ShowWDL value true"), send("position fen 8/8/4k3/8/8/3BK3/8/8 w - - 0 1"),
      send("go depth 6"), info("info multipv 1 .* wdl 0 1000 0 depth 6 .*"), answer(PLAYS_A_MOVE)}},

    // The benchmark's totals come out when it ends, without another command.
    {"BenchmarkTotalsAreFlushed",
     {send("benchmark go depth 1"), until("Total Nodes: \\d+ Time: \\d+ms"),
      line("Total NPS: \\d+")}},
    {"InputDuringABenchmarkKeepsItsGoLine",
     {send("benchmark go depth 4"), send("setoption name Hash value 128"),
      until("Position 16: Nodes: \\d+ Time: \\d+ms"), line("Total Nodes: \\d+ Time: \\d+ms")}},
};

class HostileInput : public ::testing::TestWithParam<DialogueCase> {};

TEST_P(HostileInput, DialogueGoesAsExpected) {
  EngineProcess engine;
  long noted_threads = -1;
  engine.send("isready");  // the banner comes out with the first flushed line
  run_step(engine, until("readyok"), noted_threads);
  bool exited = false;
  for (const Step& step : GetParam().steps) {
    run_step(engine, step, noted_threads);
    if (::testing::Test::HasFatalFailure()) return;
    exited |= step.kind == Step::EXITS;
  }
  if (exited) return;
  // Still alive and serving.
  engine.send("isready");
  run_step(engine, until("readyok"), noted_threads);
  engine.send("quit");
  EXPECT_EQ(engine.wait_exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Shell, HostileInput, ::testing::ValuesIn(dialogue_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

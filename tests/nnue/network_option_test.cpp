// Use NNUE and EvalFile through the engine itself: advertised as front ends know them; with
// no network to load the engine says so once and plays on classically; every damaged file
// is refused with its reason while the engine stays alive and keeps its network; and the
// benchmark with the network on gives the second signature (tests/data).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "../support/engine_process.h"
#include "damaged_files.h"
#include "random_network.h"

namespace nnue_test {
namespace {

using test_support::EngineProcess;
using namespace std::chrono_literals;

std::vector<std::string> info_strings(const std::vector<std::string>& lines) {
  std::vector<std::string> found;
  for (const std::string& line : lines)
    if (line.rfind("info string", 0) == 0) found.push_back(line);
  return found;
}

// The "network eval" line of the eval command, "" when it has none.
std::string network_line(EngineProcess& engine) {
  engine.send("eval");
  std::string found;
  for (const std::string& line : engine.read_until_prefix("static eval"))
    if (line.rfind("network eval", 0) == 0) found = line;
  // The network's lines come after the static eval's.
  if (auto next = engine.read_line(2s); next && next->rfind("network eval", 0) == 0) found = *next;
  engine.sync();
  return found;
}

TEST(NetworkOptions, AreAdvertisedAsFrontEndsKnowThem) {
  EngineProcess engine;
  engine.send("uci");
  const std::vector<std::string> lines = engine.read_until("uciok");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "option name Use NNUE type check default false"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "option name EvalFile type string default <empty>"), lines.end());
}

// Without a file chosen the embedded network is used, and a build without one says so in
// one line and searches with the classical evaluation.
TEST(NetworkOptions, UseNnueWithoutAFileTakesTheEmbeddedNetworkOrSaysThereIsNone) {
  EngineProcess engine;
  engine.send("setoption name Use NNUE value true");
  engine.sync();
  engine.send("setoption name Use NNUE value true");  // already on: nothing more to say
  engine.send("position startpos moves e2e4");
  engine.send("go depth 6");
  const std::vector<std::string> lines = engine.read_until_prefix("bestmove");
  const std::vector<std::string> infos = info_strings(lines);
  ASSERT_EQ(infos.size(), 1u);
  const bool embedded = infos[0].find("evaluating with the network quarnel-") != std::string::npos;
  if (!embedded) {
    EXPECT_NE(infos[0].find("no network is embedded in this build"), std::string::npos) << infos[0];
  }
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(std::regex_match(lines.back(), std::regex("bestmove [a-h][1-8][a-h][1-8].*"))) << lines.back();
  EXPECT_EQ(network_line(engine).empty(), !embedded);
}

TEST(NetworkOptions, DamagedFilesAreRefusedAndTheEngineKeepsItsNetwork) {
  const std::string dir = scratch_path("network-options");
  std::filesystem::create_directories(dir);
  const std::string good = dir + "/good.nnue";
  const std::vector<uint8_t> good_bytes = encoded(*material_network(41));
  write_file(good, good_bytes);

  EngineProcess engine;
  engine.send("setoption name EvalFile value " + good);
  engine.send("setoption name Use NNUE value true");
  engine.send("position fen r4rk1/ppqbbppp/2nppn2/8/4PP2/1NN1B3/PPP1B1PP/R2Q1RK1 w - - 1 11");
  const std::string kept = network_line(engine);
  ASSERT_NE(kept.find(good), std::string::npos) << kept;

  auto refused = [&](const std::string& path, const std::string& reason) {
    engine.send("setoption name EvalFile value " + path);
    const std::vector<std::string> infos = info_strings(engine.read_until_prefix("info string"));
    ASSERT_EQ(infos.size(), 1u) << path;
    EXPECT_NE(infos[0].find("EvalFile " + path + " refused: "), std::string::npos) << infos[0];
    EXPECT_NE(infos[0].find(reason), std::string::npos) << infos[0];
    EXPECT_NE(infos[0].find("the network stays " + good), std::string::npos) << infos[0];
    EXPECT_TRUE(engine.sync()) << "alive after " << path;
    EXPECT_EQ(network_line(engine), kept) << "the same network, the same score, after " << path;
  };
  for (const Damage& d : damages) {
    std::vector<uint8_t> bytes = good_bytes;
    d.apply(bytes);
    const std::string path = dir + "/" + d.name + ".nnue";
    write_file(path, bytes);
    refused(path, d.reason);
  }
  refused(dir + "/missing.nnue", "cannot open the file");
  refused(dir, "");  // a directory

  engine.send("go depth 8");
  const std::vector<std::string> lines = engine.read_until_prefix("bestmove");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("bestmove ", 0), 0u);
  engine.close_input();
  EXPECT_EQ(engine.wait_exit(), 0);
  std::filesystem::remove_all(dir);
}

// tests/data/bench_signature_nnue.txt holds "<embedded network's file name> <node total>", or
// "none" while no network is embedded.  A new network changes the total: record it there.
TEST(NetworkBench, NodeTotalIsTheSecondSignature) {
  std::ifstream file(QUARNEL_DATA_DIR "/bench_signature_nnue.txt");
  std::string recorded_network, recorded_total;
  ASSERT_TRUE(file >> recorded_network);
  file >> recorded_total;
  EngineProcess engine({"bench", "--nnue"});
  engine.close_input();
  const std::string output = engine.read_to_end(900s);
  EXPECT_EQ(engine.wait_exit(), 0);
  std::smatch network, total;
  ASSERT_TRUE(std::regex_search(output, total, std::regex("Total Nodes: (\\d+) Time")));
  if (!std::regex_search(output, network, std::regex("evaluating with the network (quarnel-[0-9a-f]{12}\\.nnue)"))) {
    ASSERT_NE(output.find("no network is embedded in this build"), std::string::npos) << output;
    EXPECT_EQ(recorded_network, "none") << "the signature file names a network this build does not embed";
    GTEST_SKIP() << "no network is embedded in this build (nets/ is empty): the second signature is pinned "
                    "in tests/data/bench_signature_nnue.txt once one is";
  }
  EXPECT_EQ(recorded_network + " " + recorded_total, network[1].str() + " " + total[1].str())
      << "tests/data/bench_signature_nnue.txt must hold the embedded network's name and its node total";
}

}  // namespace
}  // namespace nnue_test

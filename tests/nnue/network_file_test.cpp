// The network file: what the writer writes the reader reads back weight for weight; every
// kind of damaged or foreign file is refused with its reason and leaves the network that
// was there; the writer refuses weights the integer arithmetic could overflow with.
#include "nnue/network_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "damaged_files.h"
#include "random_network.h"

namespace nnue_test {
namespace {

using nnue::Network;

// The weight members are plain integer arrays, so sizeof covers each whole array and equal bytes
// mean equal weights.
bool same_weights(const Network& a, const Network& b) {
  return std::memcmp(a.ft_weight, b.ft_weight, sizeof a.ft_weight) == 0 &&
         std::memcmp(a.ft_bias, b.ft_bias, sizeof a.ft_bias) == 0 &&
         std::memcmp(a.out_weight, b.out_weight, sizeof a.out_weight) == 0 && a.out_bias == b.out_bias;
}

// The checksum is taken in one go, in two pieces and over nothing; 0xCBF43926 is the standard
// check value of CRC-32 for these nine digits.
TEST(NetworkFile, Crc32IsZlibsChecksum) {
  const std::string check = "123456789";
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(check.data()), check.size());
  EXPECT_EQ(nnue::crc32(bytes), 0xCBF43926u);
  // The second argument carries the checksum of "1234" on into "56789", so a caller can sum a file
  // in parts.
  EXPECT_EQ(nnue::crc32(bytes.subspan(4), nnue::crc32(bytes.first(4))), 0xCBF43926u) << "summed in pieces";
  EXPECT_EQ(nnue::crc32({}), 0u);
}

TEST(NetworkFile, WrittenFileReadsBackWeightForWeight) {
  const auto net = random_network(1);
  const std::vector<uint8_t> bytes = encoded(*net);
  // An assertion that stops the test, because the lines below index into the bytes.
  ASSERT_EQ(bytes.size(), nnue::FILE_HEADER_BYTES + nnue::PAYLOAD_BYTES);
  EXPECT_EQ(std::memcmp(bytes.data(), "QRNLNNUE", 8), 0);
  // Little-endian payload: the first weight's low byte comes first.
  EXPECT_EQ(bytes[48] | bytes[49] << 8, uint16_t(net->ft_weight[0][0]));

  auto back = std::make_unique<Network>();
  std::string why;
  ASSERT_TRUE(nnue::read_network(bytes, *back, why)) << why;
  EXPECT_TRUE(same_weights(*net, *back));

  const std::string path = scratch_path("written.nnue");
  ASSERT_TRUE(nnue::write_network(*net, path, why)) << why;
  // Read into a fresh network, not into back, which already holds the right weights and would hide
  // a reader that stored nothing.
  auto from_disk = std::make_unique<Network>();
  ASSERT_TRUE(nnue::read_network_file(path, *from_disk, why)) << why;
  EXPECT_TRUE(same_weights(*net, *from_disk));
  std::filesystem::remove(path);
}

// A network at the very edge of the bounds is accepted: the bounds are not one too tight.
TEST(NetworkFile, WeightsAtTheirBoundsAreAccepted) {
  auto net = random_network(2);
  constexpr int widest = nnue::MAX_ACCUMULATOR / nnue::MAX_ACTIVE_FEATURES;  // 1023
  // Each neuron gets one weight at the edge; the others stay within 40. Weight signs alternate and
  // bias signs follow j % 3, so every pairing of signs occurs: j = 0 has both negative, j = 1 both
  // positive.
  for (int j = 0; j < nnue::HIDDEN; ++j) {
    net->ft_weight[j % nnue::INPUTS][j] = int16_t(j % 2 ? widest : -widest);
    // The bias takes what the weights leave over: 32767 - 32 * 1023 = 31, so the neuron's reach is
    // exactly 32767.
    net->ft_bias[j] = int16_t((j % 3 ? 1 : -1) * (nnue::MAX_ACCUMULATOR - nnue::MAX_ACTIVE_FEATURES * widest));
  }
  net->out_weight[0] = nnue::MAX_OUT_WEIGHT;
  net->out_weight[1] = -nnue::MAX_OUT_WEIGHT;
  auto back = std::make_unique<Network>();
  std::string why;
  EXPECT_TRUE(nnue::read_network(encoded(*net), *back, why)) << why;
}

class DamagedNetworkFile : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedNetworkFile, IsRefusedWithItsReasonAndTheNetworkStays) {
  const Damage& d = GetParam();
  // The damaged file and the network in place come from different seeds, so weights that leaked in
  // from the file would show in the comparison.
  std::vector<uint8_t> bytes = encoded(*random_network(3, 100));
  d.apply(bytes);
  const auto kept = random_network(4);
  auto net = std::make_unique<Network>(*kept);
  std::string why;
  EXPECT_FALSE(nnue::read_network(bytes, *net, why));
  EXPECT_NE(why.find(d.reason), std::string::npos) << why;
  EXPECT_TRUE(same_weights(*net, *kept)) << "the network that was there stays";

  // The same through a file on disk.
  const std::string path = scratch_path("damaged.nnue");
  write_file(path, bytes);
  std::string file_why;
  EXPECT_FALSE(nnue::read_network_file(path, *net, file_why));
  // Both readers must give the identical text, not merely the same reason within it.
  EXPECT_EQ(file_why, why);
  EXPECT_TRUE(same_weights(*net, *kept));
  std::filesystem::remove(path);
}

// Each damage's name becomes part of a test name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Nnue, DamagedNetworkFile, ::testing::ValuesIn(damages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NetworkFile, MissingFileIsRefusedWithTheSystemsReason) {
  auto net = std::make_unique<Network>();
  std::string why;
  EXPECT_FALSE(nnue::read_network_file(scratch_path("no-such.nnue"), *net, why));
  EXPECT_NE(why.find("cannot open the file: No such file"), std::string::npos) << why;
  // Only the refusal is checked for a directory, not its wording.
  EXPECT_FALSE(nnue::read_network_file(::testing::TempDir(), *net, why)) << "a directory";
}

TEST(NetworkFile, WriterRefusesWeightsBeyondTheirBounds) {
  const std::string path = scratch_path("refused.nnue");
  // A file left by an earlier run would make the check that nothing was written fail.
  std::filesystem::remove(path);
  // Each breach is by the smallest step. In the third, 40 is the neuron's largest weight, since
  // random_network stays within 40 by default, and the bias is 32767 - 1280 + 1 = 31488, so the
  // reach is 32768.
  const std::function<void(Network&)> breaches[] = {
      [](Network& n) { n.out_weight[2 * nnue::HIDDEN - 1] = -128; },
      [](Network& n) { n.ft_weight[100][5] = 1024, n.ft_bias[5] = 0; },  // 32 * 1024 > 32767
      [](Network& n) { n.ft_weight[0][9] = 40, n.ft_bias[9] = int16_t(nnue::MAX_ACCUMULATOR - nnue::MAX_ACTIVE_FEATURES * 40 + 1); },
  };
  for (const auto& breach : breaches) {
    // A new network for each breach, so that one refusal cannot be owed to the breach before it.
    auto net = random_network(5);
    breach(*net);
    std::vector<uint8_t> bytes;
    std::string why;
    EXPECT_FALSE(nnue::encode_network(*net, bytes, why));
    EXPECT_NE(why.find("beyond"), std::string::npos) << why;
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(nnue::write_network(*net, path, why));
    EXPECT_FALSE(std::filesystem::exists(path)) << "nothing is written";
  }
}

}  // namespace
}  // namespace nnue_test

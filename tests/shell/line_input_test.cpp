// The line reader on a pipe put in place of standard input.  One test: the reader's buffer
// is process-wide and the end of input is final.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "io/input.h"

namespace {

TEST(LineInput, LinesCarriageReturnsCutsAndTheEndOfInput) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::dup2(fds[0], 0), 0);
  ::close(fds[0]);
  const int writer = fds[1];
  auto put = [&](const std::string& bytes) {
    ASSERT_EQ(::write(writer, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  };

  char line[16];
  std::memset(line, 'z', sizeof line);
  EXPECT_FALSE(io::input_pending());

  put("isready\r\nabcdefghijklmnopqrstuvwxyz\nkeep\rcr\n\r\nlast");
  EXPECT_TRUE(io::input_pending());
  ASSERT_TRUE(io::read_line(line, sizeof line));
  EXPECT_STREQ(line, "isready");
  EXPECT_EQ(line[8], '\0') << "a second NUL follows the line";

  // A line longer than the buffer keeps what fits with its two NULs; the rest is dropped.
  ASSERT_TRUE(io::read_line(line, 10));
  EXPECT_STREQ(line, "abcdefgh");
  EXPECT_EQ(line[9], '\0');

  EXPECT_TRUE(io::input_pending()) << "complete lines are still buffered";
  ASSERT_TRUE(io::read_line(line, sizeof line));
  EXPECT_STREQ(line, "keep\rcr") << "only the carriage return before the line feed goes";
  ASSERT_TRUE(io::read_line(line, sizeof line));
  EXPECT_STREQ(line, "");

  EXPECT_FALSE(io::input_pending()) << "a partial line alone is not a line";
  put("ing");
  ::close(writer);
  EXPECT_TRUE(io::input_pending()) << "the end of input does not block";
  ASSERT_TRUE(io::read_line(line, sizeof line));
  EXPECT_STREQ(line, "lasting") << "the last line needs no line feed";
  EXPECT_FALSE(io::read_line(line, sizeof line));
  EXPECT_FALSE(io::read_line(line, sizeof line));
}

}  // namespace

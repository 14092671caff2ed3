// The line reader on a pipe put in place of standard input.  One test: the reader's buffer
// is process-wide and the end of input is final.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "io/input.h"

namespace {

using io::LineRead;

TEST(LineInput, LinesCarriageReturnsLongLinesAndTheEndOfInput) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::dup2(fds[0], 0), 0);
  ::close(fds[0]);
  const int writer = fds[1];
  // Room for the long line below, which is written before anything reads it.
  ASSERT_GE(::fcntl(writer, F_SETPIPE_SZ, 1 << 20), 1 << 18);
  auto put = [&](const std::string& bytes) {
    ASSERT_EQ(::write(writer, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  };
  auto text = [](const std::vector<char>& line) { return std::string(line.data()); };

  std::vector<char> line(4, 'z');
  EXPECT_FALSE(io::input_pending(64));

  put("isready\r\nabcdefghijklmnopqrstuvwxyz\nkeep\rcr\n\r\nlast");
  EXPECT_TRUE(io::input_pending(64));
  ASSERT_EQ(io::read_line(line, 64), LineRead::LINE);
  EXPECT_EQ(text(line), "isready");
  EXPECT_EQ(line[8], '\0') << "a second NUL follows the line";

  // A line longer than the limit is refused whole, never cut into a shorter command.
  ASSERT_EQ(io::read_line(line, 25), LineRead::TOO_LONG);
  EXPECT_EQ(text(line), "");

  EXPECT_TRUE(io::input_pending(64)) << "complete lines are still buffered";
  ASSERT_EQ(io::read_line(line, 64), LineRead::LINE);
  EXPECT_EQ(text(line), "keep\rcr") << "only the carriage return before the line feed goes";
  ASSERT_EQ(io::read_line(line, 64), LineRead::LINE);
  EXPECT_EQ(text(line), "");

  // A line longer than the reader's own buffer arrives whole: the buffer grows for it.
  const std::string long_line(200000, 'm');
  EXPECT_FALSE(io::input_pending(64)) << "a partial line alone is not a line";
  put("ing\n" + long_line.substr(0, 30000));
  ASSERT_EQ(io::read_line(line, 1 << 20), LineRead::LINE);
  EXPECT_EQ(text(line), "lasting");
  put(long_line.substr(30000) + "\nmore ");
  ASSERT_EQ(io::read_line(line, 1 << 20), LineRead::LINE);
  EXPECT_EQ(text(line), long_line);
  EXPECT_EQ(line[long_line.size() + 1], '\0');

  // A line that comes in pieces is pending only once it is whole, also when it outgrows the
  // reader's buffer meanwhile; one that outgrows the limit is refused whole at its end.
  put("than");
  EXPECT_FALSE(io::input_pending(64)) << "the start of a line is no line";
  put(" one\n" + std::string(100, 'x'));
  EXPECT_TRUE(io::input_pending(64));
  ASSERT_EQ(io::read_line(line, 64), LineRead::LINE);
  EXPECT_EQ(text(line), "more than one");
  put(std::string(50, 'y'));
  EXPECT_FALSE(io::input_pending(64));
  put("y\n" + long_line.substr(0, 100000));
  EXPECT_TRUE(io::input_pending(64));
  EXPECT_EQ(io::read_line(line, 64), LineRead::TOO_LONG);
  EXPECT_FALSE(io::input_pending(1 << 20));
  put("\n");
  EXPECT_TRUE(io::input_pending(1 << 20));
  ASSERT_EQ(io::read_line(line, 1 << 20), LineRead::LINE);
  EXPECT_EQ(text(line), long_line.substr(0, 100000));

  put("the last");
  ::close(writer);
  EXPECT_TRUE(io::input_pending(64)) << "the end of input does not block";
  ASSERT_EQ(io::read_line(line, 64), LineRead::LINE);
  EXPECT_EQ(text(line), "the last") << "the last line needs no line feed";
  EXPECT_EQ(io::read_line(line, 64), LineRead::END);
  EXPECT_EQ(io::read_line(line, 64), LineRead::END);
}

}  // namespace

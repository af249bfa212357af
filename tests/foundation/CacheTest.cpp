#include "Cache.h"

#include "childProcess.h"
#include "temporaryFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file with the given bytes in a fresh temporary directory, removed with
// the fixture.
class CacheFile : public temporaryFiles {
protected:
  CacheFile() : temporaryFiles("cacheTest") {}
};

std::string pattern(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + (i * 7) % 26));
  return s;
}

} // namespace

TEST(CacheDeath, WindowSizeMustBePositive) {
  EXPECT_DEATH({ Cache c(0); }, "0 < Size");
  EXPECT_DEATH({ Cache c(-3); }, "0 < Size");
}

TEST(Cache, TextModeReadsThenAnswersZeroWithoutAdvancing) {
  Cache c(1024);
  ASSERT_EQ(c.setText("ab"), 1);
  EXPECT_EQ(c.nextChar(), 'a');
  EXPECT_EQ(c.nextChar(), 'b');
  EXPECT_EQ(c.nextChar(), 0);
  EXPECT_EQ(c.nextChar(), 0);
  EXPECT_EQ(c.getPosition(), 2);
  c.setPosition(1);
  EXPECT_EQ(c.nextChar(), 'b');
}

TEST(Cache, NullTextChangesNothing) {
  Cache c(1024);
  ASSERT_EQ(c.setText("xy"), 1);
  c.nextChar();
  EXPECT_EQ(c.setText(nullptr), 0);
  EXPECT_EQ(c.getPosition(), 1);
  EXPECT_EQ(c.nextChar(), 'y');
}

TEST(Cache, WithoutTextOrFileEverythingIsTheEnd) {
  Cache c(1024);
  EXPECT_EQ(c.nextChar(), 0);
  EXPECT_EQ(c.lineOf(), 1);
  // A detached text keeps position and size but is no longer read.
  c.setText("a\nb\nc");
  c.setPosition(3);
  c.detachText();
  EXPECT_EQ(c.getPosition(), 3);
  EXPECT_EQ(c.nextChar(), 0);
  EXPECT_EQ(c.lineOf(), 1);
  EXPECT_EQ(c.getPosition(), 3);
}

TEST(Cache, GetTextClampsAndTerminates) {
  Cache c(1024);
  c.setText("abcdef");
  char buffer[128];
  c.getText(-5, 3, buffer);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(c.getPosition(), 3);
  c.getText(4, 100, buffer);
  EXPECT_STREQ(buffer, "ef");
  EXPECT_EQ(c.getPosition(), 6);
  c.getText(2, 2, buffer);
  EXPECT_STREQ(buffer, "");
}

TEST(Cache, LineOfCountsLineFeedsBeforeThePosition) {
  Cache c(1024);
  c.setText("a\nb");
  EXPECT_EQ(c.lineOf(), 1);
  c.setPosition(2);
  EXPECT_EQ(c.lineOf(), 2);
  EXPECT_EQ(c.getPosition(), 2);
  c.setPosition(1);
  EXPECT_EQ(c.lineOf(), 1);
}

TEST_F(CacheFile, MissingFileDoesNotOpen) {
  Cache c(1024);
  EXPECT_EQ(c.open((dir_ / "none.txt").string().c_str()), 0);
  EXPECT_EQ(c.open(nullptr), 0);
  EXPECT_EQ(c.nextChar(), 0);
}

// Only a regular file opens: a FIFO, a pipe, a device or a directory gives 0
// at once, whether a writer is there or not, reads nothing from it and
// leaves nothing open.
TEST_F(CacheFile, OnlyARegularFileOpens) {
  const std::string fifo = (dir_ / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::symlink("fifo", (dir_ / "link").c_str()), 0);
  const std::string text = "held";

  // No process has the FIFO open: an open that waited for a writer would
  // wait for ever, so it is tried in a child, which the test kills when it
  // does not answer (a guard against a hang).
  childProcess::child c = childProcess::startChild([&] {
    Cache source(1024);
    const int before = childProcess::openDescriptors();
    const int opened = source.open(fifo.c_str());
    return std::to_string(opened) + " " +
           std::to_string(childProcess::openDescriptors() - before);
  });
  ASSERT_GE(c.pid, 0);
  pollfd answer = {c.fd, POLLIN, 0};
  if (::poll(&answer, 1, 120000) != 1) ::kill(c.pid, SIGKILL);
  const std::unique_ptr<std::string> writerless = childProcess::finishChild(c);
  ASSERT_NE(writerless, nullptr) << "the open waited for a writer";
  EXPECT_EQ(*writerless, "0 0");

  // With a writer whose bytes wait in the FIFO, and through other names.
  const int held = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::write(held, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const std::string pipeName = "/dev/fd/" + std::to_string(ends[0]);
  ASSERT_EQ(::mkdir((dir_ / "directory").c_str(), 0700), 0);
  const int before = childProcess::openDescriptors();
  for (const std::string& name : {fifo, (dir_ / "link").string(), pipeName,
                                  (dir_ / "directory").string(), std::string("/dev/null")}) {
    SCOPED_TRACE(name);
    Cache source(1024);
    EXPECT_EQ(source.open(name.c_str()), 0);
    EXPECT_EQ(source.nextChar(), 0);
    EXPECT_EQ(source.getSize(), 0);
    EXPECT_EQ(childProcess::openDescriptors(), before);
  }
  char back[16] = {};
  EXPECT_EQ(::read(held, back, sizeof back), static_cast<ssize_t>(text.size()));
  EXPECT_EQ(std::string(back), text);
  ::close(held);
  ::close(ends[0]);
  ::close(ends[1]);
}

TEST_F(CacheFile, EmptyFileOpensAndEndsAtOnce) {
  Cache c(1024);
  ASSERT_EQ(c.open(write("empty", "").c_str()), 1);
  EXPECT_EQ(c.getSize(), 0);
  EXPECT_EQ(c.nextChar(), 0);
  EXPECT_EQ(c.getPosition(), 0);
  c.close();
}

TEST_F(CacheFile, ThreeBytesThenZeroAndRereadAfterSetPosition) {
  Cache c(1024);
  ASSERT_EQ(c.open(write("three", "xyz").c_str()), 1);
  EXPECT_EQ(c.nextChar(), 'x');
  EXPECT_EQ(c.nextChar(), 'y');
  EXPECT_EQ(c.nextChar(), 'z');
  for (int i = 0; i < 3; ++i) EXPECT_EQ(c.nextChar(), 0);
  EXPECT_EQ(c.getPosition(), 3);
  c.setPosition(0);
  EXPECT_EQ(c.nextChar(), 'x');
  c.close();
  // A closed file is never read again.
  EXPECT_EQ(c.getPosition(), 0);
  EXPECT_EQ(c.nextChar(), 0);
  EXPECT_EQ(c.lineOf(), 1);
}

TEST_F(CacheFile, ReadsAcrossWindowsAndBackWithSmallAndStandardWindows) {
  const std::string bytes = pattern(5000);
  const std::string path = write("long", bytes);
  for (int size : {1, 7, 1024}) {
    Cache c(size);
    ASSERT_EQ(c.open(path.c_str()), 1);
    std::string read;
    for (char ch = c.nextChar(); ch != 0; ch = c.nextChar()) read.push_back(ch);
    EXPECT_EQ(read, bytes) << "window " << size;
    // Back across a window boundary: the earlier block is read again.
    c.setPosition(1000);
    EXPECT_EQ(c.nextChar(), bytes[1000]);
    c.setPosition(1030);
    EXPECT_EQ(c.nextChar(), bytes[1030]);
    c.setPosition(3);
    EXPECT_EQ(c.nextChar(), bytes[3]);
    // Reading on from there passes block after block without a gap.
    std::string again;
    for (char ch = c.nextChar(); ch != 0; ch = c.nextChar()) again.push_back(ch);
    EXPECT_EQ(again, bytes.substr(4)) << "window " << size;
    std::string part;
    c.appendText(1020, 1040, part);
    EXPECT_EQ(part, bytes.substr(1020, 20));
    EXPECT_EQ(c.getPosition(), 1040);
    char buffer[64];
    c.getText(4990, 5100, buffer);
    EXPECT_EQ(std::string(buffer), bytes.substr(4990));
    c.close();
  }
}

TEST_F(CacheFile, LineOfInFileModeRestoresThePosition) {
  std::string bytes;
  for (int i = 0; i < 300; ++i) bytes += "line\n";
  Cache c(1024);
  ASSERT_EQ(c.open(write("lines", bytes).c_str()), 1);
  c.setPosition(5 * 250 + 2);
  EXPECT_EQ(c.lineOf(), 251);
  EXPECT_EQ(c.getPosition(), 5 * 250 + 2);
  EXPECT_EQ(c.nextChar(), 'n');
  c.close();
}

TEST_F(CacheFile, ZeroByteReadsLikeTheEndButIsPassed) {
  Cache c(1024);
  ASSERT_EQ(c.open(write("zero", std::string("a\0b", 3)).c_str()), 1);
  EXPECT_EQ(c.nextChar(), 'a');
  EXPECT_EQ(c.nextChar(), 0);
  EXPECT_EQ(c.getPosition(), 2);
  EXPECT_EQ(c.nextChar(), 'b');
  char buffer[8];
  c.getText(0, 3, buffer);
  EXPECT_STREQ(buffer, "a");
  c.close();
}

TEST_F(CacheFile, ReopeningAndSwitchingBetweenTextAndFile) {
  Cache c(4);
  ASSERT_EQ(c.open(write("one", "first file").c_str()), 1);
  ASSERT_EQ(c.open(write("two", "second").c_str()), 1);
  EXPECT_EQ(c.nextChar(), 's');
  c.setText("T");
  EXPECT_EQ(c.nextChar(), 'T');
  c.detachText();
  // The file is still open after the text is detached (the size stays that
  // of the text), and the freed window is made again.
  c.setPosition(0);
  EXPECT_EQ(c.nextChar(), 's');
  EXPECT_EQ(c.nextChar(), 0);
  c.close();
}

TEST_F(CacheFile, FileOpenedWhileATextIsSetNeverReadsBeyondTheText) {
  // The source stays in text mode and takes the file's size; reading must
  // still stop at the end of the text, which is no longer than its bytes.
  std::unique_ptr<char[]> text(new char[3]{'a', '\n', 0});
  Cache c(1024);
  ASSERT_EQ(c.setText(text.get()), 1);
  ASSERT_EQ(c.open(write("long", pattern(3000)).c_str()), 1);
  EXPECT_EQ(c.getSize(), 3000);
  EXPECT_EQ(c.nextChar(), 'a');
  EXPECT_EQ(c.nextChar(), '\n');
  EXPECT_EQ(c.nextChar(), 0);
  EXPECT_EQ(c.getPosition(), 2);
  c.setPosition(2500);
  EXPECT_EQ(c.nextChar(), 0);
  EXPECT_EQ(c.lineOf(), 2);
  char buffer[16];
  c.getText(0, 10, buffer);
  EXPECT_STREQ(buffer, "a\n");
  std::string part;
  c.appendText(0, 10, part);
  EXPECT_EQ(part, "a\n");
  c.detachText();
  c.close();
}

TEST_F(CacheFile, FileWhoseSizeIsGivenAsZeroIsReadToItsEnd) {
  // A file under /proc holds bytes although the system gives its length as
  // 0: here the name of this thread, which the test sets.
  ASSERT_EQ(::pthread_setname_np(::pthread_self(), "cacheZeroSize"), 0);
  const char* name = "/proc/thread-self/comm";
  struct stat info;
  ASSERT_EQ(::stat(name, &info), 0);
  ASSERT_TRUE(S_ISREG(info.st_mode));
  ASSERT_EQ(info.st_size, 0);

  Cache c(4);
  ASSERT_EQ(c.open(name), 1);
  EXPECT_EQ(c.getSize(), 14);
  std::string text;
  c.appendText(0, c.getSize(), text);
  EXPECT_EQ(text, "cacheZeroSize\n");
  c.setPosition(5);
  EXPECT_EQ(c.nextChar(), 'Z');
  EXPECT_EQ(c.lineOf(), 1);
  c.setPosition(14);
  EXPECT_EQ(c.nextChar(), 0);
  EXPECT_EQ(c.getPosition(), 14);
  // A longer text set and detached meanwhile leaves a size beyond the bytes.
  c.setText("a text longer than the file");
  c.detachText();
  c.setPosition(20);
  EXPECT_EQ(c.nextChar(), 0);
  c.setPosition(0);
  EXPECT_EQ(c.nextChar(), 'c');

  // A file that is really empty still opens as empty.
  ASSERT_EQ(c.open(write("empty", "").c_str()), 1);
  EXPECT_EQ(c.getSize(), 0);
  EXPECT_EQ(c.nextChar(), 0);
  c.close();
  ::pthread_setname_np(::pthread_self(), "test");
}

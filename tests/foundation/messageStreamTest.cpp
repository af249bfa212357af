/*
 * Tests what messageStream does with text. Each insertion appends formatted text to a pending line
 * that line() exposes. A lone '\n' character hands that line to the virtual flushLine and starts
 * an empty one. The base stream drops every line without printing it. recordingMessageStream
 * collects the flushed lines in its lines vector, and forwardingStream copies each line out before
 * calling the base flushLine. The file also checks that test programs route zeltoMessages to
 * zeltoTestMessages, and that eventListener's base notify ignores every code while an override
 * receives each one.
 */
#include "eventListener.h"
#include "messageStream.h"
#include "recordingMessageStream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The empty textString has a null text, so its length is tested first and std::string is never
// built from a null pointer.
std::string str(const textString& s) {
  return s.length() == 0 ? std::string() : std::string(s.text(), static_cast<std::size_t>(s.length()));
}

using Lines = std::vector<std::string>;

}  // namespace

TEST(MessageStream, NewlineHandsTheLineToFlushLine) {
  recordingMessageStream out;
  out << "abc" << 12 << '\n';
  EXPECT_EQ(out.lines, Lines{"abc12"});
  EXPECT_EQ(out.line().length(), 0);

  out << "two\nparts" << '\n';  // a newline inside a text does not end the line
  // A newline on a line that is still empty flushes an empty line, which is the "" in the expected
  // list.
  out << '\n';
  out << "x" << '\n' << "y" << '\n';
  EXPECT_EQ(out.lines, (Lines{"abc12", "two\nparts", "", "x", "y"}));
}

TEST(MessageStream, InsertionsAppendFormattedValues) {
  struct Case { void (*write)(messageStream&); const char* text; };
  // Each writer runs on a fresh stream. Floating values print with six decimals and 1e20 is
  // written out in full. A null const char*, an empty text, an empty textString and '\0' add
  // nothing.
  const Case cases[] = {
      {[](messageStream& s) { s << 1.5; }, "1.500000"},
      {[](messageStream& s) { s << static_cast<short>(-3); }, "-3"},
      {[](messageStream& s) { s << -7L; }, "-7"},
      {[](messageStream& s) { s << 0.25f; }, "0.250000"},
      {[](messageStream& s) { s << 1e20; }, "100000000000000000000.000000"},
      {[](messageStream& s) { s << textString("name") << textString() << 'c'; }, "namec"},
      {[](messageStream& s) { s << static_cast<const char*>(nullptr) << "" << '\0'; }, ""},
  };
  for (const Case& c : cases) {
    recordingMessageStream out;
    c.write(out);
    EXPECT_EQ(str(out.line()), c.text);
    // Without a '\n' nothing is flushed, so lines stays empty.
    EXPECT_TRUE(out.lines.empty());
  }
}

// A long line written in pieces of every kind, read while it grows, is the
// concatenation of the pieces; the next line starts empty.
TEST(MessageStream, ALineWrittenPieceByPieceHoldsEveryPiece) {
  recordingMessageStream out;
  std::string plain;
  for (int i = 0; i < 3000; ++i) {
    const char c = static_cast<char>('a' + i % 26);
    out << c;
    plain += c;
    // On i = 0, 100, …, 2900 a number, a slash, "t" and a zero character are added. plain skips
    // the zero because it adds nothing to the line.
    if (i % 100 == 0) {
      out << i << "/" << textString("t") << '\0';
      plain += std::to_string(i) + "/t";
      ASSERT_EQ(str(out.line()), plain) << i;
    }
  }
  // The long line is flushed whole, then "z" becomes a line of its own.
  out << '\n' << 'z' << '\n';
  EXPECT_EQ(out.lines, (Lines{plain, "z"}));
  EXPECT_EQ(out.line().length(), 0);
}

namespace {

// Hands each line to a list that outlives the stream.
struct forwardingStream : messageStream {
  explicit forwardingStream(Lines& sink) : sink(sink) {}
  // The line is copied before the base flushLine runs, so the base behaviour for the line still
  // applies afterwards.
  void flushLine() override {
    sink.push_back(str(line()));
    messageStream::flushLine();
  }
  // A reference, so the sink must outlive the stream.
  Lines& sink;
};

}  // namespace

TEST(MessageStream, UnfinishedLineIsDroppedOnDestruction) {
  Lines sink;
  std::unique_ptr<messageStream> out = std::make_unique<forwardingStream>(sink);
  *out << "done" << '\n' << "abc";
  out.reset();  // destroyed through the base class
  // "abc" had no '\n', so destruction never passes it to flushLine.
  EXPECT_EQ(sink, Lines{"done"});
}

TEST(MessageStream, BaseStreamDropsEveryLineSilently) {
  // Output is captured to show that the base stream prints nothing on either channel.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  messageStream plain;
  plain << "lost" << 3 << '\n';
  EXPECT_EQ(plain.line().length(), 0);
  plain << "unfinished";
  EXPECT_EQ(str(plain.line()), "unfinished");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(MessageStream, TestProgramsRecordTheLibraryMessages) {
  // In test programs the library's global zeltoMessages points at zeltoTestMessages.
  ASSERT_EQ(zeltoMessages, &zeltoTestMessages);
  zeltoTestMessages.clear();
  *zeltoMessages << "Error in line " << 3 << '\n';
  *zeltoMessages << "pending";
  // "pending" has no newline yet, so only the first line is recorded.
  EXPECT_EQ(zeltoTestMessages.lines, Lines{"Error in line 3"});
  // clear empties both the recorded lines and the pending line.
  zeltoTestMessages.clear();
  EXPECT_TRUE(zeltoTestMessages.lines.empty());
  EXPECT_EQ(zeltoTestMessages.line().length(), 0);
}

namespace {

// Records every code it receives, and keeps the first pointer argument of the most recent call
// only.
struct countingListener : eventListener {
  std::vector<int> codes;
  void notify(int code, void* p1, void*, void*, void*) override {
    codes.push_back(code);
    last = p1;
  }
  void* last = nullptr;
};

}  // namespace

TEST(EventListener, BaseIgnoresEveryCodeAndOverridesReceiveThem) {
  // The base notify accepts known, unknown and negative codes with no visible effect.
  eventListener base;
  int graph = 0;
  for (int code : {2000, 2001, 2002, 4000, 6000, 6001, 6002, 8000, 12345, -1})
    base.notify(code, &graph, nullptr, nullptr, nullptr);

  countingListener counting;
  eventListener* listener = &counting;
  listener->notify(6002, &graph, nullptr, nullptr, nullptr);
  listener->notify(8001, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(counting.codes, (std::vector<int>{6002, 8001}));
  // The second call passed null, which replaced the graph pointer from the first call.
  EXPECT_EQ(counting.last, nullptr);
}

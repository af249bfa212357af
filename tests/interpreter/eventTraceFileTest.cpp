#include "eventTraceFile.h"
#include "temporaryDirectory.h"
#include "zeltoDebugInfo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string contentsOf(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class eventTraceFileTest : public ::testing::Test {
protected:
  temporaryDirectory scratch{"zeltoTrace"};
  fs::path file = fs::path(scratch.path()) / "trace.txt";
};

TEST_F(eventTraceFileTest, WritesOneExactLinePerEvent) {
  zeltoDebugInfo record("APPLY", 4001, 12, 230, 234, "modules/a.mod");
  int graph = 0;
  {
    eventTraceFile trace(file.c_str());
    ASSERT_EQ(trace.isOpen(), 1);
    trace.notify(4000, &record, nullptr, nullptr, nullptr);
    trace.notify(2000, &graph, &graph, nullptr, nullptr);
    trace.notify(2002, nullptr, nullptr, nullptr, nullptr);
    trace.notify(2001, nullptr, nullptr, nullptr, nullptr);
    trace.notify(6002, &graph, nullptr, nullptr, nullptr);
    trace.notify(8000, nullptr, nullptr, nullptr, nullptr);
    trace.notify(8123, &graph, nullptr, &graph, &graph);
    trace.notify(7999, nullptr, &graph, nullptr, nullptr);
    // Lines are flushed at once.
    EXPECT_NE(contentsOf(file).find("Rule executed...\n"), std::string::npos);
  }
  EXPECT_EQ(contentsOf(file),
            "\tName: APPLY, Line: 12, Start: 230, End: 234, File: modules/a.mod\n"
            "Rule matched...\n"
            "Intermediate step of rule execution...\n"
            "Rule executed...\n"
            "Event: 6002, P1, [P2], [P3], [P4]== >Unkown event...\n"
            "Event: 8000, [P1], [P2], [P3], [P4]==> User defined event...\n"
            "Event: 8123, P1, [P2], P3, P4==> User defined event...\n"
            "Event: 7999, [P1], P2, [P3], [P4]== >Unkown event...\n");
}

TEST_F(eventTraceFileTest, ReplacesAnExistingFileAndCreatesWith0644) {
  { std::ofstream(file) << "old contents that are longer than the new ones\n"; }
  { eventTraceFile trace(file.c_str()); trace.notify(2000, nullptr, nullptr, nullptr, nullptr); }
  EXPECT_EQ(contentsOf(file), "Rule matched...\n");
  fs::remove(file);
  mode_t previous = ::umask(0);
  { eventTraceFile trace(file.c_str()); }
  ::umask(previous);
  struct stat info;
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST_F(eventTraceFileTest, UnopenableFileDropsEvents) {
  eventTraceFile trace((file / "no" / "such" / "dir").c_str());
  EXPECT_EQ(trace.isOpen(), 0);
  trace.notify(2000, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

// The console program ZELTOcpu, run as a child process on small modules:
// its exact output lines and exit statuses, the saved graph, the spinner,
// standard input that is no terminal, and aborting by a key typed on a
// pseudo-terminal.

#include "temporaryDirectory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <regex>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

const char* const program = ZELTO_TEST_CPU_PROGRAM;

// What a run of the program left behind.
struct result {
  int status = -1;  // exit status, or -1 when it did not exit normally
  std::string out;  // standard output as written
  std::string err;  // standard error
};

// How the child's standard input is set up.
enum class input { devNull, closed };

// The output without the spinner's characters and their carriage returns,
// split into lines.
std::vector<std::string> linesOf(const std::string& out) {
  const std::string text =
      std::regex_replace(out, std::regex("[|/\\\\-]\r"), "");
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// The spinner characters in the order written.
std::string spinnerOf(const std::string& out) {
  std::string spun;
  for (std::size_t i = 0; i + 1 < out.size(); ++i) {
    if (out[i + 1] == '\r' && std::strchr("|/-\\", out[i])) spun += out[i];
  }
  return spun;
}

// Compares output lines with expected ones, in which "<time>" stands for
// the elapsed seconds of a "READY '" line.
void expectLines(const std::vector<std::string>& actual,
                 const std::vector<std::string>& expected,
                 const std::string& out) {
  ASSERT_EQ(actual.size(), expected.size()) << out;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const std::size_t at = expected[i].find("<time>");
    if (at == std::string::npos) {
      EXPECT_EQ(actual[i], expected[i]) << "line " << i;
    } else {
      const std::string prefix = expected[i].substr(0, at);
      const std::string suffix = expected[i].substr(at + 6);
      EXPECT_EQ(actual[i].substr(0, prefix.size()), prefix) << "line " << i;
      ASSERT_GE(actual[i].size(), prefix.size() + suffix.size());
      const std::string number = actual[i].substr(
          prefix.size(), actual[i].size() - prefix.size() - suffix.size());
      EXPECT_TRUE(std::regex_match(number, std::regex("[0-9]+\\.[0-9]{6}")))
          << actual[i];
      EXPECT_EQ(actual[i].substr(actual[i].size() - suffix.size()), suffix);
    }
  }
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

// The fields of /proc/<pid>/stat after the command name (which may hold
// blanks): [0] is the state, "Z" for a process that has ended and was not
// waited for yet, and [49] its exit status as waitpid gives it. Empty for a
// process that is gone.
std::vector<std::string> processFields(pid_t pid) {
  const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  std::vector<std::string> fields;
  const std::size_t name = stat.rfind(')');
  if (name == std::string::npos) return fields;
  std::istringstream in(stat.substr(name + 1));
  std::string field;
  while (in >> field) fields.push_back(field);
  return fields;
}

bool hasEnded(pid_t pid) {
  const std::vector<std::string> fields = processFields(pid);
  return fields.empty() || fields[0] == "Z";
}

// Whether signal is pending for the process: sent to it, and blocked by
// every thread that could take it.
bool signalPending(pid_t pid, int signal) {
  std::istringstream in(readFile("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("ShdPnd:", 0) != 0 && line.rfind("SigPnd:", 0) != 0) continue;
    const unsigned long long set = std::stoull(line.substr(7), nullptr, 16);
    if (set & (1ULL << (signal - 1))) return true;
  }
  return false;
}

// Whether the process runs on one thread at most: the console program's
// worker has ended (after clearing its running flag), or the program has.
bool singleThreaded(pid_t pid) {
  std::istringstream in(readFile("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8)) <= 1;
  }
  return true;
}

// Waits until condition holds, for ten seconds at most; whether it holds.
bool waitFor(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    usleep(5000);
  }
  return true;
}

class consoleProgramTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::filesystem::create_directory(dir + "/empty");
    write("start.fg", "fake 3\n");
    write("inc.frule", "inc Fake 1 1000\n");
    write("spin.frule", "spin Fake 0 1000\n");
    write("foreign.frule", "foreign Other 1 1000\n");
    write("run.mod",
          "module run\ngraph class : Fake\n"
          "exports transformation unit Main;\n"
          "        transformation unit Forever;\n"
          "        transformation unit Slow;\n"
          "        transformation unit Failing;\n"
          "        transformation unit Violated;\n"
          "        transformation unit Refused\n"
          "realized by\n"
          "transformation unit Main\n  initial :\n"
          "  body : apply once inc\n  terminal :\nend;\n"
          "transformation unit Forever\n  initial :\n"
          "  body : apply as long as possible spin\n  terminal :\nend;\n"
          "transformation unit Slow\n  initial :\n"
          "  body : call zeltoConsoleCallLib.linger; apply once inc\n"
          "  terminal :\nend;\n"
          "transformation unit Inner\n  initial :\n"
          "  body : apply once inc; apply once foreign\n  terminal :\nend;\n"
          "transformation unit Failing\n  initial :\n"
          "  body : apply once Inner\n  terminal :\nend;\n"
          "transformation unit Violated\n  initial :\n"
          "  body : apply once inc\n  terminal : (no)\nend;\n"
          "transformation unit Refused\n  initial :\n"
          "  body : apply once inc; call zeltoCallLib.refuse\n"
          "  terminal :\nend\n"
          "end.\n");
    variables = {
        {"zeltoGraphClasses",
         std::string(ZELTO_TEST_CONSOLE_GC_DIR) + ";" + ZELTO_TEST_GC_DIR},
        {"zeltoModules", dir},
        {"zeltoGraphRules", dir},
        {"VanonetEXTGRAPH", "fg"},
        {"FakeEXTRULE", "frule"},
        {"LD_LIBRARY_PATH", ZELTO_TEST_CALLLIB_DIR},
    };
  }

  void write(const std::string& name, const std::string& contents) {
    std::ofstream(dir + "/" + name, std::ios::binary) << contents;
  }
  // Sets a variable of the child's environment; empty removes it.
  void set(const std::string& name, const std::string& value) {
    for (auto& [key, old] : variables) {
      if (key == name) old = value;
    }
  }
  bool exists(const std::string& name) {
    return std::filesystem::exists(dir + "/" + name);
  }

  // The child's environment: this process's, with the test's variables set
  // (an empty value removes the variable).
  std::vector<std::string> environment() const {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      bool replaced = false;
      for (const auto& [key, value] : variables) replaced |= key == name;
      if (!replaced) env.push_back(entry);
    }
    for (const auto& [key, value] : variables) {
      if (!value.empty()) env.push_back(key + "=" + value);
    }
    return env;
  }

  // Prepares argument and environment vectors for execve.
  struct commandLine {
    std::vector<std::string> strings;
    std::vector<char*> argv;
    std::vector<std::string> envStrings;
    std::vector<char*> envp;
  };
  commandLine prepare(const std::vector<std::string>& args) const {
    commandLine c;
    c.strings.push_back(program);
    for (const std::string& a : args) c.strings.push_back(a);
    for (std::string& s : c.strings) c.argv.push_back(s.data());
    c.argv.push_back(nullptr);
    c.envStrings = environment();
    for (std::string& s : c.envStrings) c.envp.push_back(s.data());
    c.envp.push_back(nullptr);
    return c;
  }

  // Runs the program in the test directory with standard output and error
  // on pipes; kills it after two minutes (a guard against a hang: a
  // sanitized run on a loaded machine may take well over thirty seconds).
  // A "call zeltoConsoleCallLib.linger" of the run goes on only once
  // letGo, asked whenever output has come, holds for the output so far
  // (when the run ends, at the latest).
  result run(const std::vector<std::string>& args,
             input in = input::devNull,
             const std::function<bool(const std::string&)>& letGo = nullptr) {
    int release[2];
    if (pipe(release) != 0) return {};
    const auto saved = variables;
    variables.push_back({"ZELTO_TEST_LINGER_RELEASE", std::to_string(release[0])});
    commandLine c = prepare(args);
    variables = saved;
    if (!letGo) {
      close(release[1]);
      release[1] = -1;
    }
    int outPipe[2];
    int errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) {
      close(release[0]);
      if (release[1] >= 0) close(release[1]);
      return {};
    }
    const pid_t pid = fork();
    if (pid == 0) {
      if (release[1] >= 0) close(release[1]);
      if (chdir(dir.c_str()) != 0) _exit(127);
      if (in == input::closed) {
        close(STDIN_FILENO);
      } else {
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
        close(null);
      }
      dup2(outPipe[1], STDOUT_FILENO);
      dup2(errPipe[1], STDERR_FILENO);
      close(outPipe[0]);
      close(outPipe[1]);
      close(errPipe[0]);
      close(errPipe[1]);
      execve(program, c.argv.data(), c.envp.data());
      _exit(127);
    }
    close(release[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    result r;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(120);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    while (open > 0 && std::chrono::steady_clock::now() < deadline) {
      if (poll(fds, 2, 100) <= 0) continue;
      for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
        char buffer[4096];
        const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        if (n <= 0) {
          close(fds[i].fd);
          fds[i].fd = -1;
          --open;
        } else {
          (i == 0 ? r.out : r.err).append(buffer, static_cast<size_t>(n));
          if (release[1] >= 0 && letGo(r.out)) {
            close(release[1]);
            release[1] = -1;
          }
        }
      }
    }
    if (release[1] >= 0) close(release[1]);
    if (open > 0) kill(pid, SIGKILL);
    for (pollfd& f : fds) {
      if (f.fd >= 0) close(f.fd);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
  }

#ifdef ZELTO_TEST_HOLD_SYNC_FILE
  // What a run that was held in its save and then sent a signal left.
  struct heldRun {
    bool held = false;  // the save reached the point where it is held
    // The names in the test directory that begin with "." while it was held.
    std::vector<std::string> hiddenWhileHeld;
    int signal = 0;         // the signal that ended the program, or 0
    int status = -1;        // its exit status, or -1
    bool restored = false;  // on a terminal: canonical input and echo are back
  };

  // The names in the test directory that begin with ".".
  std::vector<std::string> hiddenNames() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      const std::string name = e.path().filename().string();
      if (name[0] == '.') names.push_back(name);
    }
    return names;
  }

  // The program while it is held: its process, what the hold library wrote
  // after its byte, and how to let it go on (else it stays held until it
  // ends).
  struct holding {
    pid_t program = -1;
    std::string note;
    int release = -1;
    void letGo() {
      if (release >= 0) close(release);
      release = -1;
    }
  };

  // Runs the program with zeltoHoldSync preloaded, set by holdVariables, so
  // that its save stops where that library holds it; calls atHold then and
  // waits for the end. The program starts with the default dispositions of
  // the terminating signals whatever the test's own are, and dumps no core.
  // On a terminal, its standard streams are a pseudo-terminal that it
  // controls; else standard input is empty and the output goes to
  // output.txt.
  heldRun runHeld(const std::vector<std::string>& args,
                  const std::vector<std::pair<std::string, std::string>>& holdVariables,
                  const std::function<void(holding&)>& atHold, bool onTerminal) {
    heldRun h;
    int notify[2];
    int release[2];
    if (pipe(notify) != 0) return h;
    if (pipe(release) != 0) return h;
    int master = -1;
    int slave = -1;
    if (onTerminal && openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
      return h;
    }
    const auto saved = variables;
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    variables.push_back({"LD_PRELOAD", ZELTO_TEST_HOLD_SYNC_FILE});
    variables.push_back({"ZELTO_TEST_HOLD_NOTIFY", std::to_string(notify[1])});
    variables.push_back({"ZELTO_TEST_HOLD_RELEASE", std::to_string(release[0])});
    for (const auto& v : holdVariables) variables.push_back(v);
    // The sanitizer's runtime would insist on being loaded ahead of it.
    variables.push_back(
        {"ASAN_OPTIONS", std::string(sanitizer ? sanitizer : "") +
                             ":verify_asan_link_order=0"});
    commandLine c = prepare(args);
    variables = saved;
    const std::string output = dir + "/output.txt";
    const pid_t pid = fork();
    if (pid == 0) {
      sigset_t terminating;
      sigemptyset(&terminating);
      for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
        std::signal(s, SIG_DFL);
        sigaddset(&terminating, s);
      }
      sigprocmask(SIG_UNBLOCK, &terminating, nullptr);
      // SIGQUIT dumps core by default; the test does not want the core.
      const struct rlimit noCore = {0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      close(notify[0]);
      close(release[1]);
      if (chdir(dir.c_str()) != 0) _exit(127);
      if (onTerminal) {
        close(master);
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        dup2(slave, STDERR_FILENO);
        if (slave > STDERR_FILENO) close(slave);
      } else {
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
        close(null);
        const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        close(out);
      }
      execve(program, c.argv.data(), c.envp.data());
      _exit(127);
    }
    close(notify[1]);
    close(release[0]);
    holding at;
    at.program = pid;
    at.release = release[1];
    // Waits for the hold (or the end of the program), reading the terminal
    // meanwhile; a run that holds nowhere is given thirty seconds.
    bool ended = false;
    bool waiting = true;  // for the hold
    int status = 0;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!ended && std::chrono::steady_clock::now() < deadline) {
      pollfd fds[2] = {{waiting ? notify[0] : -1, POLLIN, 0}, {master, POLLIN, 0}};
      if (poll(fds, 2, 20) > 0) {
        char buffer[4096];
        if (fds[1].revents & (POLLIN | POLLHUP)) {
          if (read(master, buffer, sizeof buffer) <= 0) {
            close(master);
            master = -1;
          }
        }
        if (fds[0].revents & (POLLIN | POLLHUP)) {
          waiting = false;
          const ssize_t n = read(notify[0], buffer, sizeof buffer);
          if (n >= 1 && buffer[0] == 'h') {
            h.held = true;
            h.hiddenWhileHeld = hiddenNames();
            at.note.assign(buffer + 1, static_cast<std::size_t>(n - 1));
            atHold(at);
          }
        }
      }
      ended = waitpid(pid, &status, WNOHANG) == pid;
    }
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    close(notify[0]);
    at.letGo();
    h.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    h.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    if (onTerminal) {
      termios settings{};
      tcgetattr(slave, &settings);
      h.restored = (settings.c_lflag & ICANON) && (settings.c_lflag & ECHO);
      close(slave);
      if (master >= 0) close(master);
    }
    return h;
  }

  // runHeld, held at the sync of the new file, which is then complete, and
  // sent signal there.
  heldRun runHeldInSave(const std::vector<std::string>& args, int signal,
                        bool onTerminal) {
    return runHeld(
        args, {}, [signal](holding& at) { EXPECT_EQ(kill(at.program, signal), 0); },
        onTerminal);
  }
#endif

  // Sets up runs on directed graphs with Vanonet.gc: the graph start.vn, the
  // rule relabel, which relabels a vertex a as b, and the module hold, whose
  // unit Main applies it once.
  void useDirectedGraphs() {
#ifdef ZELTO_TEST_VANONET_GC_DIR
    set("zeltoGraphClasses", ZELTO_TEST_VANONET_GC_DIR);
#endif
    set("VanonetEXTGRAPH", "vn");
    variables.push_back({"VanonetEXTRULE", "vrule"});
    write("start.vn", "directed graph\n{\n\tvertex 1 { label a }\n}\n");
    write("relabel.vrule",
          "directed graphrule relabel\n{\n"
          "  left-hand side { vertex 1 { label a } }\n"
          "  interface { vertex 1 <-> 1 }\n"
          "  right-hand side { vertex 1 { label b } }\n}\n");
    write("hold.mod",
          "module hold\ngraph class : Vanonet\n"
          "exports transformation unit Main\nrealized by\n"
          "transformation unit Main\n  initial :\n"
          "  body : apply once relabel\n  terminal :\nend\nend.\n");
  }

  temporaryDirectory scratch{"zeltoConsoleTest"};
  std::string dir = scratch.path();
  std::vector<std::pair<std::string, std::string>> variables;
};

const std::vector<std::string> banner = {
    "ZELTOcpu - A interpreter for ZELTO", "",
    "Loading initial graph 'start'...ok."};
const std::vector<std::string> saved = {"Saving terminal graph 'result'...ok.",
                                        "", "READY.", ":-)"};

std::vector<std::string> join(std::vector<std::string> a,
                              const std::vector<std::string>& b,
                              const std::vector<std::string>& c = {}) {
  a.insert(a.end(), b.begin(), b.end());
  a.insert(a.end(), c.begin(), c.end());
  return a;
}

TEST_F(consoleProgramTest, RunsTheUnitAndSavesTheTerminalGraph) {
  const result r = run({"start", "run.Main", "result"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  expectLines(linesOf(r.out),
              join(banner, {"RUNNING 'Main'...", "READY 'Main'...<time> seconds."},
                   saved),
              r.out);
  // The third argument is the file name as it stands.
  EXPECT_EQ(readFile(dir + "/result"), "fake 4\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(consoleProgramTest, WithoutAnExtensionTheNameEndsInADot) {
  set("VanonetEXTGRAPH", "");
  write("start.", "fake 10\n");
  const result r = run({"start", "run.Main", "result"});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_EQ(readFile(dir + "/result"), "fake 11\n");
}

TEST_F(consoleProgramTest, RunsStoppedByAnErrorStillSaveTheGraph) {
  struct {
    const char* unit;
    std::vector<std::string> report;
  } cases[] = {
      {"Failing",
       {"caugh't: The type of the rule 'foreign' and the graph are "
        "different!!!",
        "from class: zeltoEvalApply", "of transformation unit: Inner"}},
      {"Violated",
       {"caugh't: Terminal condition violated!",
        "of transformation unit: Violated"}},
      {"Refused",
       {"caugh't: The graph is not to my liking", "from class: zeltoEvalCall",
        "of transformation unit: Refused"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unit);
    std::filesystem::remove(dir + "/result");
    const result r = run({"start", std::string("run.") + c.unit, "result"});
    EXPECT_EQ(r.status, 1) << r.out;
    expectLines(linesOf(r.out),
                join(banner, {std::string("RUNNING '") + c.unit + "'..."},
                     join(c.report, saved)),
                r.out);
    // What the unit did before it stopped is kept.
    EXPECT_EQ(readFile(dir + "/result"), "fake 4\n");
  }
}

// A unit that applies itself without end is stopped past the deepest
// nesting the interpreter allows, as a runtime error: every level below the
// limit did its work, and the graph is saved.
TEST_F(consoleProgramTest, EndlessSelfApplicationIsARuntimeError) {
  write("count.frule", "count Fake 1 100000\n");
  write("deep.mod",
        "module deep\ngraph class : Fake\n"
        "exports transformation unit Endless\nrealized by\n"
        "transformation unit Endless\n  initial :\n"
        "  body : apply once count; apply once Endless\n  terminal :\nend\n"
        "end.\n");
  const result r = run({"start", "deep.Endless", "result"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  expectLines(linesOf(r.out),
              join(banner,
                   {"RUNNING 'Endless'...",
                    "caugh't: Transformation units nested too deeply (more "
                    "than 10000 levels)",
                    "from class: zeltoEvalUnit",
                    "of transformation unit: Endless"},
                   saved),
              r.out);
  EXPECT_EQ(readFile(dir + "/result"), "fake 10003\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(consoleProgramTest, FailuresBeforeOrAfterTheRunGiveStatusZero) {
  struct {
    const char* what;
    std::vector<std::string> args;
    // The search list of graph classes: null as set up, a relative name
    // below the test directory.
    const char* graphClasses;
    std::vector<std::string> tail;
  } cases[] = {
      {"no graph file",
       {"nothing", "run.Main", "result"},
       nullptr,
       {"Loading initial graph 'nothing'...failed!!!"}},
      {"no graph-class handler",
       {"start", "run.Main", "result"},
       "empty",
       {"Loading initial graph 'start'...Could not open the graph class "
        "handler for 'Vanonet' !!!",
        "failed!!!"}},
      // The handler's own line is not shown; the environment reports the
      // interpreter exception thrown by gcLoadGraph.
      {"a handler that writes and throws inside itself",
       {"start", "run.Main", "result"},
       ZELTO_TEST_NOISY_GC_DIR,
       {"Loading initial graph 'start'...Could not find the function "
        "'gcLoadGraph' of graph class handler for 'Vanonet' !!!",
        "failed!!!"}},
      {"no such unit",
       {"start", "run.Nowhere", "result"},
       nullptr,
       {"Loading initial graph 'start'...ok.",
        "Could not load program 'run.Nowhere' failed!!!"}},
      {"a local unit",
       {"start", "run.Inner", "result"},
       nullptr,
       {"Loading initial graph 'start'...ok.",
        "Could not load program 'run.Inner' failed!!!"}},
      {"no such module",
       {"start", "nowhere.Main", "result"},
       nullptr,
       {"Loading initial graph 'start'...ok.",
        "Could not load program 'nowhere.Main' failed!!!"}},
      {"the graph not written",
       {"start", "run.Main", "no/such/dir/result"},
       nullptr,
       {"Loading initial graph 'start'...ok.", "RUNNING 'Main'...",
        "READY 'Main'...<time> seconds.",
        "Saving terminal graph 'no/such/dir/result'...failed!!!"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string graphClasses =
        std::string(ZELTO_TEST_CONSOLE_GC_DIR) + ";" + ZELTO_TEST_GC_DIR;
    if (c.graphClasses) {
      graphClasses = c.graphClasses[0] == '/'
                         ? std::string(c.graphClasses)
                         : dir + "/" + c.graphClasses;
    }
    set("zeltoGraphClasses", graphClasses);
    const result r = run(c.args);
    EXPECT_EQ(r.status, 0) << r.out;
    expectLines(linesOf(r.out),
                join({"ZELTOcpu - A interpreter for ZELTO", ""}, c.tail),
                r.out);
    EXPECT_FALSE(exists("result"));
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(consoleProgramTest, FewerThanThreeArgumentsAreRefused) {
  const std::string usage =
      "Usage: ZELTOcpu <initial graph> <module path>.<unit> <terminal graph>\n";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"start"}, {"start", "run.Main"}}) {
    const result r = run(args);
    EXPECT_EQ(r.status, 0);
    // Like everything the program writes, the usage goes to standard output.
    EXPECT_EQ(r.out.rfind(usage, 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(exists("result"));
  }
}

TEST_F(consoleProgramTest, ArgumentsBeyondTheThirdAreNotUsed) {
  const result r = run({"start", "run.Main", "result", "extra", "more"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  expectLines(linesOf(r.out),
              join(banner, {"RUNNING 'Main'...", "READY 'Main'...<time> seconds."},
                   saved),
              r.out);
  EXPECT_EQ(readFile(dir + "/result"), "fake 4\n");
  EXPECT_FALSE(exists("extra"));
}

TEST_F(consoleProgramTest, TheSpinnerTurnsWhileTheUnitRunsWithoutATerminal) {
  // Neither an empty nor a closed standard input counts as a key. The unit
  // goes on once the spinner has turned five times, so the wheel has come
  // round.
  for (input in : {input::devNull, input::closed}) {
    std::filesystem::remove(dir + "/result");
    const result r = run({"start", "run.Slow", "result"}, in,
                         [](const std::string& out) { return spinnerOf(out).size() >= 5; });
    EXPECT_EQ(r.status, 1) << r.out;
    expectLines(linesOf(r.out),
                join(banner, {"RUNNING 'Slow'...", "READY 'Slow'...<time> seconds."},
                     saved),
                r.out);
    const std::string spun = spinnerOf(r.out);
    EXPECT_GE(spun.size(), 5u) << r.out;
    EXPECT_EQ(spun, std::string("|/-\\|/-\\|/-\\").substr(0, spun.size()));
    // Each character stands on the line after the RUNNING line, ahead of
    // the READY line, which overwrites it on a terminal.
    EXPECT_NE(r.out.find("RUNNING 'Slow'...\n|\r/\r-\r\\\r|\r"), std::string::npos) << r.out;
    EXPECT_EQ(readFile(dir + "/result"), "fake 4\n");
  }
}

// A program that a "call" library starts gets the disposition of SIGXFSZ
// (and the signal mask) that the console program was started with: a save
// keeps a file size limit from ending the program by blocking the signal on
// the writing thread, and only while it writes.
TEST_F(consoleProgramTest, AProgramStartedByACallLibraryDoesNotIgnoreSIGXFSZ) {
  write("starter.mod",
        "module starter\ngraph class : Fake\n"
        "exports transformation unit Main\nrealized by\n"
        "transformation unit Main\n  initial :\n"
        "  body : call zeltoConsoleCallLib.startProgram; apply once inc\n"
        "  terminal :\nend\nend.\n");
  struct sigaction standard {};
  struct sigaction previous {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  ASSERT_EQ(sigaction(SIGXFSZ, &standard, &previous), 0);
  const result r = run({"start", "starter.Main", "result"});
  sigaction(SIGXFSZ, &previous, nullptr);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_EQ(readFile(dir + "/result"), "fake 4\n");
  // The sets of ignored and of blocked signals, in hexadecimal.
  std::istringstream status(readFile(dir + "/program-status.txt"));
  std::string line;
  int found = 0;
  while (std::getline(status, line)) {
    if (line.rfind("SigIgn:", 0) != 0 && line.rfind("SigBlk:", 0) != 0) continue;
    ++found;
    const unsigned long long set = std::stoull(line.substr(7), nullptr, 16);
    EXPECT_EQ(set & (1ULL << (SIGXFSZ - 1)), 0u) << line;
  }
  EXPECT_EQ(found, 2);
}

#ifdef ZELTO_TEST_VANONET_GC_DIR
// Whole runs with the directed-graph class handler Vanonet.gc.
TEST_F(consoleProgramTest, RunsAProgramOnADirectedGraph) {
  set("zeltoGraphClasses", ZELTO_TEST_VANONET_GC_DIR);
  set("VanonetEXTGRAPH", "vn");
  variables.push_back({"VanonetEXTRULE", "vrule"});
  write("start.vn",
        "directed graph\n{\n\tvertex 1 { label a }\n"
        "\tvertex 2 { label a }\n\tedge 1 -> 2 { label e }\n}\n");
  write("relabel.vrule",
        "directed graphrule relabel\n{\n"
        "  left-hand side { vertex 1 { label a } }\n"
        "  interface { vertex 1 <-> 1 }\n"
        "  right-hand side { vertex 1 { label b } }\n}\n");
  // The handler's rule reader reports this file's errors to the handler's
  // own message stream, which the console does not show.
  write("broken.vrule",
        "directed graphrule broken { left-hand side { vertex x } }");
  write("prog.mod",
        "module prog\ngraph class : Vanonet\n"
        "exports transformation unit Main;\n"
        "        transformation unit Stuck\n"
        "realized by\n"
        "transformation unit Main\n  initial : (vertices labeled a)\n"
        "  body : apply as long as possible relabel\n"
        "  terminal : (vertices labeled b)\nend;\n"
        "transformation unit Stuck\n  initial :\n"
        "  body : apply once relabel\n"
        "  terminal : (vertices labeled b)\nend\nend.\n");
  write("bad.mod",
        "module bad\ngraph class : Vanonet\n"
        "exports transformation unit Main\nrealized by\n"
        "transformation unit Main\n  initial :\n"
        "  body : apply once broken\n  terminal :\nend\nend.\n");

  result r = run({"start", "prog.Main", "result"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  expectLines(linesOf(r.out),
              join(banner, {"RUNNING 'Main'...", "READY 'Main'...<time> seconds."},
                   saved),
              r.out);
  std::string graph = readFile(dir + "/result");
  EXPECT_EQ(graph.find("label a"), std::string::npos) << graph;
  EXPECT_NE(graph.find("label b"), graph.rfind("label b")) << graph;

  std::filesystem::remove(dir + "/result");
  r = run({"start", "prog.Stuck", "result"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  expectLines(linesOf(r.out),
              join(banner,
                   {"RUNNING 'Stuck'...", "caugh't: Terminal condition violated!",
                    "of transformation unit: Stuck"},
                   saved),
              r.out);
  graph = readFile(dir + "/result");
  EXPECT_NE(graph.find("label a"), std::string::npos) << graph;
  EXPECT_NE(graph.find("label b"), std::string::npos) << graph;

  std::filesystem::remove(dir + "/result");
  r = run({"start", "bad.Main", "result"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  expectLines(linesOf(r.out),
              join(banner, {"Unit or rule 'broken' not found!!!",
                            "Module '" + dir + "/bad.mod' contains errors!!!",
                            "Could not load program 'bad.Main' failed!!!"}),
              r.out);
  EXPECT_FALSE(exists("result"));
}
#endif

#ifdef ZELTO_TEST_VANONET_GC_DIR
// A directed graph as the handler saves it: that many vertices, each holding
// the same clauses (lines of their own, without indentation).
std::string directedGraph(int vertices, const std::vector<std::string>& clauses) {
  std::string text = "directed graph\n{\n\n";
  for (int i = 1; i <= vertices; ++i) {
    text += "\tvertex " + std::to_string(i) + " {\n";
    for (const std::string& clause : clauses) text += "\t\t" + clause + "\n";
    text += "\t}\n\n";
  }
  return text + "}\n";
}

// The limits on nesting belong to the interpreter, not to the program: met
// inside a condition that runs a unit, they end the whole run as a runtime
// error, like a limit met directly, instead of making the condition false.
// Conditions still count a unit's own runtime error as false. The graph is
// saved as the levels before the limit left it, and the status is 1.
//
// CondLoop and Down meet the limit of 10000 unit levels in a condition's
// unit of the program (the console program's code throws, the handler's
// condition lets it pass); they count on one vertex, so the condition's
// copies stay small. Down ends as it should when the tokens run out before
// the limit: its last condition is false because take finds nothing. R
// tests itself through its own condition until the handler's conditions
// refuse to nest deeper, by their number or by the size of their copies.
// Endless and Broken belong to a module that only a condition names, so
// they are read and run by the handler's own copy of the interpreter:
// Endless meets the unit limit there, while Broken's runtime error is a
// false condition and T takes its else branch.
TEST_F(consoleProgramTest, ALimitMetInsideAConditionEndsTheRun) {
  useDirectedGraphs();
  write("count.vrule",
        "directed graphrule count\n{\n"
        "  left-hand side { vertex 1 = x { label c } }\n"
        "  interface { vertex 1 <-> 1 }\n"
        "  right-hand side { vertex 1 { label c integer n = [x.n + 1] } }\n}\n");
  write("take.vrule",
        "directed graphrule take\n{\n"
        "  left-hand side { vertex 1 = x { label t } }\n"
        "  interface { vertex 1 <-> 1 }\n"
        "  right-hand side { vertex 1 { label t integer n = [x.n - 1] } }\n"
        "  application condition = [x.n > 0]\n}\n");
  write("keep.vrule",
        "directed graphrule keep\n{\n"
        "  left-hand side { vertex 1 { label a } }\n"
        "  interface { vertex 1 <-> 1 }\n"
        "  right-hand side { vertex 1 { label a } }\n}\n");
  write("loop.mod",
        "module loop\ngraph class : Vanonet\n"
        "exports transformation unit CondLoop;\n"
        "        transformation unit Down;\n"
        "        transformation unit R;\n"
        "        transformation unit S;\n"
        "        transformation unit T\nrealized by\n"
        "transformation unit Always\n  initial :\n"
        "  body : apply once count\n  terminal :\nend;\n"
        "transformation unit CondLoop\n  initial :\n"
        "  body : apply once count;\n"
        "         if (Always) then apply once CondLoop end\n"
        "  terminal :\nend;\n"
        "transformation unit Has\n  initial :\n"
        "  body : apply once take\n  terminal :\nend;\n"
        "transformation unit Down\n  initial :\n"
        "  body : if (Has) then apply once take; apply once Down end\n"
        "  terminal :\nend;\n"
        "transformation unit R\n  initial :\n"
        "  body : if (R) then apply once relabel end\n  terminal :\nend;\n"
        "transformation unit S\n  initial :\n"
        "  body : if (helpers.Endless) then apply once keep\n"
        "         else apply once relabel end\n  terminal :\nend;\n"
        "transformation unit T\n  initial :\n"
        "  body : if (helpers.Broken) then apply once keep\n"
        "         else apply once relabel end\n  terminal :\nend\n"
        "end.\n");
  write("helpers.mod",
        "module helpers\ngraph class : Vanonet\n"
        "exports transformation unit Endless;\n"
        "        transformation unit Broken\nrealized by\n"
        "transformation unit Endless\n  initial :\n"
        "  body : apply once Endless\n  terminal :\nend;\n"
        "transformation unit Broken\n  initial :\n"
        "  body : apply once take\n  terminal :\nend\n"
        "end.\n");
  const std::vector<std::string> a = {"label a"};
  const auto counter = [](int n) {
    return std::vector<std::string>{"label c", "integer n = " + std::to_string(n)};
  };
  const auto tokens = [](int n) {
    return std::vector<std::string>{"label t", "integer n = " + std::to_string(n)};
  };
  const auto limit = [](const std::string& reason, const std::string& from,
                        const std::string& unit) {
    return std::vector<std::string>{
        "caugh't: Transformation units nested too deeply (" + reason + ")",
        "from class: " + from, "of transformation unit: " + unit};
  };
  const auto ready = [](const std::string& unit) {
    return std::vector<std::string>{"READY '" + unit + "'...<time> seconds."};
  };
  struct {
    const char* unit;
    std::string start;
    std::vector<std::string> report;
    std::string result;
  } cases[] = {
      {"CondLoop", directedGraph(1, counter(0)),
       limit("more than 10000 levels", "zeltoEvalUnit", "Always"),
       directedGraph(1, counter(10000))},
      {"Down", directedGraph(1, tokens(10000)),
       limit("more than 10000 levels", "zeltoEvalUnit", "Has"),
       directedGraph(1, tokens(1))},
      {"Down", directedGraph(1, tokens(3)), ready("Down"),
       directedGraph(1, tokens(0))},
      {"R", directedGraph(1, a),
       limit("more than 1000 levels of unit conditions",
             "zeltoVNGraphClassExpression", "R"),
       directedGraph(1, a)},
      {"R", directedGraph(1000, a),
       limit("the copies of the graph in unit conditions would hold more "
             "than 250000 vertices and edges",
             "zeltoVNGraphClassExpression", "R"),
       directedGraph(1000, a)},
      {"S", directedGraph(1, a),
       limit("more than 10000 levels", "zeltoEvalUnit", "Endless"),
       directedGraph(1, a)},
      {"T", directedGraph(1, a), ready("T"), directedGraph(1, {"label b"})},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE("case " + std::to_string(index++) + ": " + c.unit);
    write("start.vn", c.start);
    std::filesystem::remove(dir + "/result");
    const result r = run({"start", std::string("loop.") + c.unit, "result"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    expectLines(linesOf(r.out),
                join(banner, {std::string("RUNNING '") + c.unit + "'..."},
                     join(c.report, saved)),
                r.out);
    EXPECT_EQ(readFile(dir + "/result"), c.result);
    EXPECT_EQ(r.err, "");
  }
}
#endif

#ifdef ZELTO_TEST_HOLD_SYNC_FILE
// The worker is held before it has written anything, and let go once the
// main thread either waits for it or has written a spinner character: the
// spinner turns only below the RUNNING line, however late the worker gets
// a processor.
TEST_F(consoleProgramTest, TheSpinnerWaitsForTheRunningLine) {
  const std::string output = dir + "/output.txt";
  const heldRun h = runHeld(
      {"start", "run.Main", "result"}, {{"ZELTO_TEST_HOLD_AT", "thread"}},
      [&](holding& at) {
        // The first field of /proc/<pid>/syscall: the call the main thread
        // is blocked in.
        const std::string waiting = std::to_string(SYS_futex) + " ";
        EXPECT_TRUE(waitFor([&] {
          return readFile("/proc/" + std::to_string(at.program) + "/syscall")
                         .rfind(waiting, 0) == 0 ||
                 !spinnerOf(readFile(output)).empty();
        })) << readFile(output);
        at.letGo();
      },
      false);
  ASSERT_TRUE(h.held) << readFile(output);
  EXPECT_EQ(h.status, 1) << readFile(output);
  const std::string out = readFile(output);
  const std::size_t running = out.find("RUNNING 'Main'...\n");
  ASSERT_NE(running, std::string::npos) << out;
  EXPECT_EQ(spinnerOf(out.substr(0, running)), "") << out;
  expectLines(linesOf(out),
              join(banner, {"RUNNING 'Main'...", "READY 'Main'...<time> seconds."}, saved),
              out);
  EXPECT_EQ(readFile(dir + "/result"), "fake 4\n");
}
#endif

#if defined(ZELTO_TEST_VANONET_GC_DIR) && defined(ZELTO_TEST_HOLD_SYNC_FILE)
// A terminating signal that comes while the terminal graph is written ends
// the program as it would have anyway (SIGQUIT with its core dump), but not
// before the new file beside the target has been removed; the earlier file
// stays as it was.
TEST_F(consoleProgramTest, ASignalDuringTheSaveRemovesTheNewFile) {
  useDirectedGraphs();
  for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
    SCOPED_TRACE(signal);
    for (const std::string& name : hiddenNames()) {
      std::filesystem::remove(dir + "/" + name);
    }
    write("result", "earlier\n");
    const heldRun h = runHeldInSave({"start", "hold.Main", "result"}, signal, false);
    ASSERT_TRUE(h.held) << readFile(dir + "/output.txt");
    ASSERT_EQ(h.hiddenWhileHeld.size(), 1u);
    EXPECT_EQ(h.hiddenWhileHeld[0].rfind(".result.", 0), 0u) << h.hiddenWhileHeld[0];
    EXPECT_EQ(h.signal, signal) << h.status;
    EXPECT_EQ(hiddenNames(), std::vector<std::string>{});
    EXPECT_EQ(readFile(dir + "/result"), "earlier\n");
    EXPECT_NE(readFile(dir + "/output.txt").find("Saving terminal graph 'result'..."),
              std::string::npos);
  }
}

// The name that the save chose for its new file is taken by another process
// just before the save creates it, and a signal comes meanwhile: the other
// process's file stays, and the program ends by the signal.
TEST_F(consoleProgramTest, ASignalWhileTheNewFileIsCreatedLeavesAFileOfThatNameAlone) {
  useDirectedGraphs();
  write("result", "earlier\n");
  const heldRun h = runHeld({"start", "hold.Main", "result"},
                            {{"ZELTO_TEST_HOLD_AT", "create"}}, [](holding& at) {
                              EXPECT_EQ(kill(at.program, SIGTERM), 0);
                              // Until the create is over the signal waits, or
                              // else it ends the program at once.
                              EXPECT_TRUE(waitFor([&] {
                                return signalPending(at.program, SIGTERM) ||
                                       hasEnded(at.program);
                              }));
                              at.letGo();
                            },
                            false);
  ASSERT_TRUE(h.held) << readFile(dir + "/output.txt");
  ASSERT_EQ(h.hiddenWhileHeld.size(), 1u);
  EXPECT_EQ(h.signal, SIGTERM) << h.status;
  EXPECT_EQ(hiddenNames(), h.hiddenWhileHeld);
  EXPECT_EQ(readFile(dir + "/" + h.hiddenWhileHeld[0]), "taken\n");
  EXPECT_EQ(readFile(dir + "/result"), "earlier\n");
}

// A process that the program forks while it saves ends by SIGTERM as it
// would without the save, and leaves the program's new file alone: the save
// goes on and succeeds.
TEST_F(consoleProgramTest, AChildEndedBySIGTERMDuringTheSaveLeavesItsNewFileAlone) {
  useDirectedGraphs();
  write("result", "earlier\n");
  int childSignal = 0;
  std::vector<std::string> afterChild;
  const heldRun h = runHeld({"start", "hold.Main", "result"},
                            {{"ZELTO_TEST_HOLD_FORK", "1"}}, [&](holding& at) {
                              const pid_t child = std::atoi(at.note.c_str());
                              ASSERT_GT(child, 0) << at.note;
                              EXPECT_EQ(kill(child, SIGTERM), 0);
                              ASSERT_TRUE(waitFor([&] { return hasEnded(child); }));
                              const std::vector<std::string> fields = processFields(child);
                              if (fields.size() > 49) {
                                const int ending = std::atoi(fields[49].c_str());
                                if (WIFSIGNALED(ending)) childSignal = WTERMSIG(ending);
                              }
                              afterChild = hiddenNames();
                              at.letGo();
                            },
                            false);
  ASSERT_TRUE(h.held) << readFile(dir + "/output.txt");
  ASSERT_EQ(h.hiddenWhileHeld.size(), 1u);
  EXPECT_EQ(childSignal, SIGTERM);
  EXPECT_EQ(afterChild, h.hiddenWhileHeld);
  EXPECT_EQ(h.status, 1) << readFile(dir + "/output.txt");
  EXPECT_EQ(hiddenNames(), std::vector<std::string>{});
  EXPECT_NE(readFile(dir + "/result").find("label b"), std::string::npos);
}

// The current directory changes while the terminal graph, named relative to
// it, is written, and a signal comes then: the new file beside the target
// is removed, not a file of the same name in the new current directory.
TEST_F(consoleProgramTest, ASignalAfterAChangeOfDirectoryRemovesTheNewFile) {
  useDirectedGraphs();
  const std::string elsewhere = dir + "/elsewhere";
  std::filesystem::create_directory(elsewhere);
  const heldRun h = runHeld(
      {"start", "hold.Main", "result"}, {{"ZELTO_TEST_HOLD_CHDIR", elsewhere}},
      [](holding& at) { EXPECT_EQ(kill(at.program, SIGTERM), 0); }, false);
  ASSERT_TRUE(h.held) << readFile(dir + "/output.txt");
  ASSERT_EQ(h.hiddenWhileHeld.size(), 1u);
  EXPECT_EQ(h.signal, SIGTERM) << h.status;
  EXPECT_EQ(hiddenNames(), std::vector<std::string>{});
  EXPECT_FALSE(exists("result"));
  EXPECT_EQ(readFile(elsewhere + "/" + h.hiddenWhileHeld[0]), "decoy\n");
}
#endif

// A module file's syntax error is reported with the bytes around it; a
// control byte among them is shown as "\x" and two hexadecimal digits, so
// that the file cannot retitle, clear or otherwise drive the terminal.
TEST_F(consoleProgramTest, TheDumpOfASyntaxErrorShowsControlBytesAsHex) {
  write("esc.mod", "module esc\n\x1b]0;t\x07\x1b[2J\x7f\x01\xc3\xa4 graph class");
  const result r = run({"start", "esc.Main", "result"});
  EXPECT_EQ(r.status, 0) << r.out;
  expectLines(linesOf(r.out),
              join(banner,
                   {"Module '" + dir + "/esc.mod' contains errors near position 11 in line 2",
                    // UTF-8 text stays as it is.
                    "Dump 'e esc\\n\\x1B]0;t\\x07\\x1B[2J\\x7F\\x01\xc3\xa4 g' !!!",
                    "Could not load program 'esc.Main' failed!!!"}),
              r.out);
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
}

// Every line that repeats a name or a text from outside (an argument, a
// file name, a condition, a rule's name) shows its control bytes, and both
// bytes of a C1 control written in UTF-8, as escapes, so that neither the
// command line nor a file can retitle, clear or otherwise drive the
// terminal.
TEST_F(consoleProgramTest, RepeatedNamesAndTextsShowControlBytesAsEscapes) {
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> files;
    int status;
    std::vector<std::string> tail;  // after the banner
  } cases[] = {
      {"the initial graph's name",
       {"st\x1b]0;x\x07" "art", "run.Main", "result"},
       {},
       0,
       {"Loading initial graph 'st\\x1B]0;x\\x07art'...failed!!!"}},
      {"the program's name",
       {"start", "run.Ma\xc2\x9b" "2Jin", "result"},
       {},
       0,
       {"Loading initial graph 'start'...ok.",
        "Could not load program 'run.Ma\\xC2\\x9B2Jin' failed!!!"}},
      {"the terminal graph's name",
       {"start", "run.Main", "no/dir/re\x1b[2Jsult"},
       {},
       0,
       {"Loading initial graph 'start'...ok.", "RUNNING 'Main'...",
        "READY 'Main'...<time> seconds.",
        "Saving terminal graph 'no/dir/re\\x1B[2Jsult'...failed!!!"}},
      {"a condition",
       {"start", "cond.Main", "result"},
       {{"cond.mod",
         "module cond\ngraph class : Fake\nexports transformation unit Main\n"
         "realized by\ntransformation unit Main\n"
         "  initial : (\x1b]0;owned\x07\x1b[2J)\n"
         "  body : apply once inc\n  terminal :\nend\nend.\n"}},
       0,
       {"Loading initial graph 'start'...ok.",
        "Expression '\\x1B]0;owned\\x07\\x1B[2J' contains errors!!!",
        "Module '" + dir + "/cond.mod' contains errors!!!",
        "Could not load program 'cond.Main' failed!!!"}},
      {"a module file's name",
       {"start", "b\x1b[2Jad.Main", "result"},
       {{"b\x1b[2Jad.mod", "module bad graph"}},
       0,
       {"Loading initial graph 'start'...ok.",
        "Module '" + dir + "/b\\x1B[2Jad.mod' contains errors near position 11 in line 1",
        "Dump 'e bad graph' !!!",
        "Could not load program 'b\\x1B[2Jad.Main' failed!!!"}},
      {"a module file's name in Latin-1",
       {"start", "caf\xe9.Main", "result"},
       {{"caf\xe9.mod", "module bad graph"}},
       0,
       {"Loading initial graph 'start'...ok.",
        "Module '" + dir + "/caf\\xE9.mod' contains errors near position 11 in line 1",
        "Dump 'e bad graph' !!!",
        "Could not load program 'caf\\xE9.Main' failed!!!"}},
      {"a rule's name in a runtime error",
       {"start", "run.Failing", "result"},
       {{"foreign.frule", "fo\x1b[2Jreign Other 1 1000\n"}},
       1,
       {"Loading initial graph 'start'...ok.", "RUNNING 'Failing'...",
        "caugh't: The type of the rule 'fo\\x1B[2Jreign' and the graph are "
        "different!!!",
        "from class: zeltoEvalApply", "of transformation unit: Inner",
        "Saving terminal graph 'result'...ok.", "", "READY.", ":-)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [name, contents] : c.files) write(name, contents);
    const result r = run(c.args);
    EXPECT_EQ(r.status, c.status) << r.out;
    expectLines(linesOf(r.out), join({"ZELTOcpu - A interpreter for ZELTO", ""}, c.tail),
                r.out);
    for (const char* raw : {"\x1b", "\x07", "\x9b", "\xe9"}) {
      EXPECT_EQ(r.out.find(raw), std::string::npos) << r.out;
    }
  }
}

// Runs the program on a pseudo-terminal as its controlling terminal. The key
// is typed before the program starts, or once its output holds `after`.
class consoleTerminalTest : public consoleProgramTest {
protected:
  void SetUp() override {
    consoleProgramTest::SetUp();
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
      GTEST_SKIP() << "no pseudo-terminal: " << std::strerror(errno);
    }
    close(master);
    close(slave);
  }

  struct terminalRun {
    result r;
    bool restored = false;  // canonical input and echo are back
    std::string left;       // what a key sent during the run left unread
    int signal = 0;         // the signal that ended the program, or 0
  };

  // With interrupt set, Ctrl-C's signal is sent instead of the key. With
  // afterWorker set, the key waits also until the worker thread has ended
  // (or the program has).
  terminalRun runOnTerminal(const std::vector<std::string>& args,
                            const std::string& after, bool interrupt = false,
                            bool afterWorker = false) {
    terminalRun t;
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return t;
    commandLine c = prepare(args);
    if (after.empty()) {
      EXPECT_EQ(::write(master, "x", 1), 1);
    }
    const pid_t pid = fork();
    if (pid == 0) {
      close(master);
      setsid();
      ioctl(slave, TIOCSCTTY, 0);
      if (chdir(dir.c_str()) != 0) _exit(127);
      dup2(slave, STDIN_FILENO);
      dup2(slave, STDOUT_FILENO);
      dup2(slave, STDERR_FILENO);
      if (slave > STDERR_FILENO) close(slave);
      // As typed at a shell: a test started in the background by a shell
      // without job control has Ctrl-C's signal ignored, and the program
      // would keep it so.
      std::signal(SIGINT, SIG_DFL);
      execve(program, c.argv.data(), c.envp.data());
      _exit(127);
    }
    bool typed = after.empty();
    bool exited = false;
    int status = 0;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd fd = {master, POLLIN, 0};
      if (poll(&fd, 1, 20) > 0) {
        char buffer[4096];
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n > 0) t.r.out.append(buffer, static_cast<size_t>(n));
        continue;
      }
      if (!typed && t.r.out.find(after) != std::string::npos &&
          (!afterWorker || exited || singleThreaded(pid))) {
        if (interrupt) {
          EXPECT_EQ(kill(pid, SIGINT), 0);
        } else {
          EXPECT_EQ(::write(master, "x", 1), 1);
        }
        typed = true;
      }
      if (exited) break;  // and everything has been read
      exited = waitpid(pid, &status, WNOHANG) == pid;
    }
    if (!exited) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    t.r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    t.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    termios settings{};
    tcgetattr(slave, &settings);
    t.restored = (settings.c_lflag & ICANON) && (settings.c_lflag & ECHO);
    if (!after.empty() && !interrupt) {
      // What the next reader of the terminal gets of the key. In canonical
      // mode a key without an end of line is no input yet, and the terminal
      // may still be passing it on: it is read here byte by byte, waiting
      // for it to arrive (bounded only for a key that never comes).
      termios raw = settings;
      raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);
      raw.c_cc[VMIN] = 0;
      raw.c_cc[VTIME] = 50;
      if (tcsetattr(slave, TCSANOW, &raw) == 0) {
        char buffer[64];
        const ssize_t n = read(slave, buffer, sizeof buffer);
        if (n > 0) t.left.assign(buffer, static_cast<size_t>(n));
      }
    }
    close(slave);
    close(master);
    // The terminal turns each end of line into a carriage return and a line
    // feed.
    t.r.out = std::regex_replace(t.r.out, std::regex("\r\n"), "\n");
    return t;
  }
};

TEST_F(consoleTerminalTest, AKeyAbortsTheRunWithoutSavingTheGraph) {
  const terminalRun t =
      runOnTerminal({"start", "run.Forever", "result"}, "RUNNING 'Forever'...");
  EXPECT_EQ(t.r.status, 1) << t.r.out;
  expectLines(linesOf(t.r.out),
              join(banner, {"RUNNING 'Forever'...", "Aborting execution...",
                            "Program aborted by user",
                            "READY 'Forever'...<time> seconds."}),
              t.r.out);
  EXPECT_FALSE(exists("result"));
  EXPECT_TRUE(t.restored);
  // The key was not read: it is left for whatever reads the terminal next.
  EXPECT_EQ(t.left, "x");
}

TEST_F(consoleTerminalTest, AKeyTypedBeforeTheRunAbortsItAtOnce) {
  const terminalRun t = runOnTerminal({"start", "run.Forever", "result"}, "");
  EXPECT_EQ(t.r.status, 1) << t.r.out;
  EXPECT_EQ(spinnerOf(t.r.out), "");
  // The key may have been echoed before the program took over the terminal.
  std::vector<std::string> lines = linesOf(t.r.out);
  if (!lines.empty() && lines[0].rfind("x", 0) == 0) lines[0].erase(0, 1);
  // The main thread's abort line waits for the worker's first line.
  expectLines(lines,
              join(banner, {"RUNNING 'Forever'...", "Aborting execution...",
                            "Program aborted by user",
                            "READY 'Forever'...<time> seconds."}),
              t.r.out);
  EXPECT_FALSE(exists("result"));
  EXPECT_TRUE(t.restored);
}

TEST_F(consoleTerminalTest, AKeyAfterTheRunHasEndedDoesNotAbort) {
  // The key comes once the worker has cleared its running flag and ended,
  // most likely while the main thread still sleeps in its spinner loop: the
  // loop ends on it, yet the graph is saved as after any other run.
  const terminalRun t =
      runOnTerminal({"start", "run.Slow", "result"}, "READY 'Slow'", false, true);
  EXPECT_EQ(t.r.status, 1) << t.r.out;
  EXPECT_NE(t.r.out.find("READY.\n:-)\n"), std::string::npos) << t.r.out;
  EXPECT_EQ(t.left, "x");
  EXPECT_EQ(t.r.out.find("Aborting execution..."), std::string::npos);
  EXPECT_EQ(readFile(dir + "/result"), "fake 4\n");
  EXPECT_TRUE(t.restored);
}

TEST_F(consoleTerminalTest, AnInterruptRestoresTheTerminal) {
  const terminalRun t = runOnTerminal({"start", "run.Forever", "result"},
                                      "RUNNING 'Forever'...", true);
  EXPECT_EQ(t.signal, SIGINT) << t.r.out;
  EXPECT_TRUE(t.restored);
  EXPECT_FALSE(exists("result"));
}

#if defined(ZELTO_TEST_VANONET_GC_DIR) && defined(ZELTO_TEST_HOLD_SYNC_FILE)
// Ctrl-C while the terminal graph is written: the terminal gets its settings
// back, the new file beside the target is removed, and the program ends by
// the signal.
TEST_F(consoleTerminalTest, AnInterruptDuringTheSaveRestoresTheTerminalAndRemovesTheNewFile) {
  useDirectedGraphs();
  write("result", "earlier\n");
  const heldRun h = runHeldInSave({"start", "hold.Main", "result"}, SIGINT, true);
  ASSERT_TRUE(h.held);
  ASSERT_EQ(h.hiddenWhileHeld.size(), 1u);
  EXPECT_EQ(h.hiddenWhileHeld[0].rfind(".result.", 0), 0u) << h.hiddenWhileHeld[0];
  EXPECT_EQ(h.signal, SIGINT) << h.status;
  EXPECT_TRUE(h.restored);
  EXPECT_EQ(hiddenNames(), std::vector<std::string>{});
  EXPECT_EQ(readFile(dir + "/result"), "earlier\n");
}

// Ctrl-C while a "call" library saves during the run (the test library's
// snapshot), on a terminal and not: the program ends by the signal, the new
// file beside the snapshot is removed, the earlier snapshot stays, nothing
// else is saved, and the terminal gets its settings back.
TEST_F(consoleTerminalTest, AnInterruptDuringALibrarysSaveRemovesItsNewFile) {
  useDirectedGraphs();
  write("snap.mod",
        "module snap\ngraph class : Vanonet\n"
        "exports transformation unit Main\nrealized by\n"
        "transformation unit Main\n  initial :\n"
        "  body : call zeltoCallLib.snapshot\n  terminal :\nend\nend.\n");
  for (const bool onTerminal : {true, false}) {
    SCOPED_TRACE(onTerminal ? "on a terminal" : "without a terminal");
    write("snapshot.graph", "earlier\n");
    const heldRun h = runHeldInSave({"start", "snap.Main", "result"}, SIGINT, onTerminal);
    ASSERT_TRUE(h.held);
    ASSERT_EQ(h.hiddenWhileHeld.size(), 1u);
    EXPECT_EQ(h.hiddenWhileHeld[0].rfind(".snapshot.graph.", 0), 0u) << h.hiddenWhileHeld[0];
    EXPECT_EQ(h.signal, SIGINT) << h.status;
    if (onTerminal) EXPECT_TRUE(h.restored);
    EXPECT_EQ(hiddenNames(), std::vector<std::string>{});
    EXPECT_EQ(readFile(dir + "/snapshot.graph"), "earlier\n");
    EXPECT_FALSE(exists("result"));
  }
}
#endif

}  // namespace

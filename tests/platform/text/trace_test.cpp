// The trace log: one line per call, the tick and thread prefix, CR LF removed, shared by threads and
// processes.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/debug.h"
#include "platform/kernel.h"
#include "platform/linux/kernel/device.h"
#include "platform/linux/text/trace.h"
#include "temp_folder.h"

namespace {

// Checks the trace log by writing through NKDbgPrintfW and OutputDebugStringW and reading the file
// back. readLog() splits a line into tick, thread and text, which the tests compare with what was
// passed in. The log lies in the device folder, so setDeviceFolder() has to come before the first
// write. The last tests let two processes and then eight threads write at once and look for lost
// or mixed lines.
struct TraceLine {
  unsigned long tick;
  unsigned long thread;
  std::string text;
};

// Reads the log back; a line that does not have the prefix fails the test.
std::vector<TraceLine> readLog() {
  std::vector<TraceLine> lines;
  std::ifstream in(platform::traceLogPath());
  // The tick may have blanks before it because short ones are padded on the left, and the text may
  // be empty.
  static const std::regex kLine(R"(^\[ *(\d+) t(\d+)\] (.*)$)");
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (!std::regex_match(line, m, kLine)) {
      // The failure is recorded without stopping, so the remaining lines are still read and
      // compared.
      ADD_FAILURE() << "not a trace line: " << line;
      continue;
    }
    lines.push_back({std::stoul(m[1]), std::stoul(m[2]), m[3]});
  }
  return lines;
}

class Trace : public ::testing::Test {
 protected:
  void SetUp() override { platform::setDeviceFolder(m_device.path()); }
  TempFolder m_device;
};

TEST_F(Trace, OneLinePerCallWithoutItsLineBreaks) {
  EXPECT_EQ(platform::traceLogPath(), platform::deviceFolder() / "trace.log");
  const DWORD before = GetTickCount();
  NKDbgPrintfW(u"[Camera]   +SaveSnapImage()\r\n");
  NKDbgPrintfW(u"RecordTime = %lu, %lu\r\n\r\n", DWORD{1500}, DWORD{10000});
  OutputDebugStringW(u"first\r\nsecond\nthird\r");
  // %S takes narrow UTF-8 text and %s wide text. The second argument is a surrogate pair in UTF-16
  // and must arrive as one four-byte UTF-8 character.
  NKDbgPrintfW(u"%S and %s", "caf\xC3\xA9", u"\U0001F4F7");
  // Text made only of line breaks still gives a line, an empty one, while the null calls below
  // give none. That makes five lines from seven calls.
  NKDbgPrintfW(u"\r\n");
  NKDbgPrintfW(nullptr);
  OutputDebugStringW(nullptr);
  const DWORD after = GetTickCount();

  const std::vector<TraceLine> lines = readLog();
  const std::vector<std::string> texts = {
      "[Camera]   +SaveSnapImage()",
      "RecordTime = 1500, 10000",
      "first\\nsecond\\nthird",
      "caf\xC3\xA9 and \xF0\x9F\x93\xB7",
      "",
  };
  // A fatal check, since the loop uses the index of a line to read texts as well.
  ASSERT_EQ(lines.size(), texts.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].text, texts[i]);
    EXPECT_EQ(lines[i].thread, GetCurrentThreadId());
    EXPECT_GE(lines[i].tick, before);
    EXPECT_LE(lines[i].tick, after);
  }
}

TEST(TraceLineText, PrefixAndBreaks) {
  struct Case {
    std::u16string text;
    uint32_t tick;
    uint32_t thread;
    std::u16string line;
  };
  // In the second case CR LF, a lone CR and a lone LF each become one \n, and the two breaks at
  // the end vanish. The tick is padded to seven places, but the ten digits of 4294967295 are not
  // cut.
  const Case cases[] = {
      {u"a\r\n", 12345, 3, u"[  12345 t3] a"},
      {u"a\r\nb\rc\nd\n\n", 0, 1, u"[      0 t1] a\\nb\\nc\\nd"},
      {u"\r\n\r\n", 7, 2, u"[      7 t2] "},
      {u"x", 4294967295u, 4294967295u, u"[4294967295 t4294967295] x"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::traceLineText(c.text, c.tick, c.thread), c.line);
}

TEST_F(Trace, StderrOnlyWhenAsked) {
  ::testing::internal::CaptureStderr();
  NKDbgPrintfW(u"quiet %d\r\n", 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

  // The process has already logged with the variable unset, so the setting must not be fixed by
  // the first call.
  ASSERT_EQ(::setenv("CAMERA_TRACE_STDERR", "1", 1), 0);
  ::testing::internal::CaptureStderr();
  NKDbgPrintfW(u"loud %d\r\n", 2);
  const std::string err = ::testing::internal::GetCapturedStderr();
  ::unsetenv("CAMERA_TRACE_STDERR");
  EXPECT_NE(err.find("] loud 2\n"), std::string::npos) << err;
  // The loud line went to the file as well: stderr is an addition and not a replacement.
  EXPECT_EQ(readLog().size(), 2u);
}

TEST_F(Trace, AnUnwritableLogDoesNotFailTheCaller) {
  std::filesystem::create_directories(platform::traceLogPath());  // a folder where the file should be
  NKDbgPrintfW(u"dropped %d\r\n", 1);
  OutputDebugStringW(u"dropped too");
  EXPECT_TRUE(std::filesystem::is_directory(platform::traceLogPath()));
}

TEST_F(Trace, TwoProcessesOfOneDeviceShareTheLog) {
  constexpr int kLines = 300;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child inherits the device folder and so writes to the same log. It leaves through _exit,
  // which skips destructors and the test runner's own ending; otherwise it could remove the folder
  // the parent still uses.
  if (child == 0) {
    for (int i = 0; i < kLines; ++i) NKDbgPrintfW(u"child %d %s\r\n", i, std::u16string(100, u'c').c_str());
    ::_exit(0);
  }
  for (int i = 0; i < kLines; ++i) NKDbgPrintfW(u"parent %d %s\r\n", i, std::u16string(100, u'p').c_str());
  int status = 0;
  // Waiting first makes sure that all lines of the child are written before the log is read.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  std::set<std::string> seen;
  for (const TraceLine& line : readLog()) seen.insert(line.text);
  // Each text is unique by writer and number, so 600 different ones are expected. A lost line
  // lowers the count, and a mixed one fails the prefix check or the lookups below.
  EXPECT_EQ(seen.size(), 2u * kLines);
  for (int i = 0; i < kLines; ++i) {
    EXPECT_TRUE(seen.count("child " + std::to_string(i) + " " + std::string(100, 'c'))) << i;
    EXPECT_TRUE(seen.count("parent " + std::to_string(i) + " " + std::string(100, 'p'))) << i;
  }
}

TEST(TraceThreads, ConcurrentLinesStayWhole) {
  TempFolder device;
  platform::setDeviceFolder(device.path());
  constexpr int kThreads = 8;
  constexpr int kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i)
        NKDbgPrintfW(u"thread %d line %d %s\r\n", t, i, std::u16string(150, u'z').c_str());
    });
  }
  for (std::thread& th : threads) th.join();

  std::set<std::string> seen;
  for (const TraceLine& line : readLog()) seen.insert(line.text);
  // Eight threads with 200 numbered lines each give 1600 different texts if none is lost or
  // broken.
  EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kLines));
  EXPECT_TRUE(seen.count("thread 7 line 199 " + std::string(150, 'z')));
}

}  // namespace

// CreateProcessW: the program table (pack, device overrides, missing programs), the start recorder
// and host programs started without a shell.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/kernel.h"
#include "platform/linux/kernel/process_start.h"
#include "platform/process.h"
#include "tests/platform/kernel/device_fixture.h"

namespace {

class ProcessStartTest : public DeviceTest {
 protected:
  void writeDeviceTable(const std::string& text) { std::ofstream(m_device / "programs.txt") << text; }

  // Starts and waits for the end (the recorder ends at once; a host program on its own).
  BOOL start(const char16_t* program, const char16_t* commandLine, DWORD* exitCode = nullptr) {
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(program, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi))
      return FALSE;
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
    if (exitCode) *exitCode = code;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return TRUE;
  }
};

TEST_F(ProcessStartTest, RecordedStartKeepsProgramArgumentsAndNamedFiles) {
  writeHostFile("My Documents/My Pictures/IMAGE 001.jpg", std::string(1234, 'x'));
  ASSERT_TRUE(start(u"tmail.exe", u"-attach \"\\My Documents\\My Pictures\\IMAGE 001.jpg\""));
  // A second start is a block of its own; a tab in the command line does not break the record.
  ASSERT_TRUE(start(u"\\Windows\\pimg", u"a\tb \"\\My Documents\\none.jpg\""));
  EXPECT_EQ(platform::startedProgramsText(),
            "program \\Windows\\tmail.exe\n"
            "command-line -attach \"\\My Documents\\My Pictures\\IMAGE 001.jpg\"\n"
            "argument -attach\n"
            "argument \\My Documents\\My Pictures\\IMAGE 001.jpg\n"
            "file \\My Documents\\My Pictures\\IMAGE 001.jpg 1234\n"
            "\n"
            "program \\Windows\\pimg.exe\n"
            "command-line a\tb \"\\My Documents\\none.jpg\"\n"
            "argument a\n"
            "argument b\n"
            "argument \\My Documents\\none.jpg");
  platform::clearStartedPrograms();
  EXPECT_EQ(platform::startedProgramsText(), "");
}

TEST_F(ProcessStartTest, MissingProgramsFailWithFileNotFound) {
  writeDeviceTable("\\Windows\\tmail.exe missing\n\"\\Program Files\\Send It\\send.exe\" record\n");
  struct Case {
    const char16_t* program;
    bool started;
  } const cases[] = {
      {u"\\Windows\\tmail.exe", false},               // the device's table takes it away
      {u"\\Windows\\nothing.exe", false},             // not in any table
      {u"\\Program Files\\Send It\\send.exe", true},  // added by the device, a path with blanks
      {u"\\WINDOWS\\PIMG.EXE", true},                 // names without regard to case
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    SetLastError(0);
    EXPECT_EQ(start(c.program, nullptr), c.started ? TRUE : FALSE);
    if (!c.started) {
      EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    }
  }
  PROCESS_INFORMATION pi{};
  int unused = 0;
  EXPECT_FALSE(CreateProcessW(u"pimg.exe", nullptr, &unused, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(ProcessStartTest, HostProgramGetsEachArgumentLiterallyWithDevicePathsMapped) {
  // touch makes every file it is given: a shell would have split, substituted or chained these.
  writeDeviceTable("\\Windows\\maker.exe exec:touch\n\\Windows\\fails.exe exec:false\n");
  writeHostFile("My Documents/keep.txt", "");
  DWORD code = 99;
  ASSERT_TRUE(start(u"maker.exe", u"\"\\My Documents\\a b;$(echo x)`y`.txt\" \"\\My Documents\\c&d e.txt\"", &code));
  EXPECT_EQ(code, 0u);
  EXPECT_TRUE(std::filesystem::exists(hostPath("My Documents/a b;$(echo x)`y`.txt")));
  EXPECT_TRUE(std::filesystem::exists(hostPath("My Documents/c&d e.txt")));
  EXPECT_FALSE(std::filesystem::exists(hostPath("My Documents/a")));
  // The exit code comes back through the process handle.
  ASSERT_TRUE(start(u"fails.exe", nullptr, &code));
  EXPECT_EQ(code, 1u);
  EXPECT_EQ(platform::startedProgramsText(), "");
}

TEST(CommandLineSplit, QuotesGroupAndBackslashesStay) {
  using V = std::vector<std::u16string>;
  EXPECT_EQ(platform::splitCommandLine(u"  -attach \"\\My Documents\\a b.jpg\"  "), (V{u"-attach", u"\\My Documents\\a b.jpg"}));
  EXPECT_EQ(platform::splitCommandLine(u"-directory:\"\\My Documents\\My Pictures\" x"),
            (V{u"-directory:\\My Documents\\My Pictures", u"x"}));
  EXPECT_EQ(platform::splitCommandLine(u"\"unclosed part"), (V{u"unclosed part"}));
  EXPECT_EQ(platform::splitCommandLine(u""), V{});
}

}  // namespace

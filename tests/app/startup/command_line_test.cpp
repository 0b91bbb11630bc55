// The command-line grammar: mode switches, their order, the overrides and the argument text.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ModeCase {
  std::u16string text;
  int nMode;
  std::u16string strArgument;
};

class CommandLineModeTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(CommandLineModeTest, ModeAndArgument) {
  const ModeCase& c = GetParam();
  const CommandLineRequest r = ParseCommandLine(c.text);
  EXPECT_EQ(r.nMode, c.nMode);
  EXPECT_EQ(r.strArgument, c.strArgument);
}

INSTANTIATE_TEST_SUITE_P(
    Grammar, CommandLineModeTest,
    ::testing::Values(ModeCase{u"", -1, u""}, ModeCase{u"/i", 0, u""}, ModeCase{u"-v", 1, u""},
                      ModeCase{u"/t", 2, u""}, ModeCase{u"/p", 3, u""}, ModeCase{u"/m", 4, u""},
                      // "-pa" is panorama, not the contact picture of "-p".
                      ModeCase{u"-pa", 5, u"a"}, ModeCase{u"/b", 6, u""}, ModeCase{u"/s", 7, u""},
                      ModeCase{u"/g", 8, u""}, ModeCase{u"/1vs", 9, u"vs"}, ModeCase{u"/c", 255, u""},
                      // A path without any switch is the argument as a whole.
                      ModeCase{u"\\My Documents\\x.jpg", 0, u"\\My Documents\\x.jpg"},
                      // The argument is the text behind the first two characters, trimmed of spaces
                      // and then of quotes.
                      ModeCase{u"/i  \"\\My Documents\\a b.jpg\"  ", 0, u"\\My Documents\\a b.jpg"},
                      // The IPC marker holds a "-t" but never selects the theme type.
                      ModeCase{u"-tarskipc", 0, u"-tarskipc"}, ModeCase{u"/v -tarskipc", 1, u"-tarskipc"},
                      // The first rule of the table wins over a later switch in the text.
                      ModeCase{u"/c /i", 0, u"/i"}, ModeCase{u"/s /m", 4, u"/m"}));

struct NumberCase {
  std::u16string text;
  UINT nCaptureFormat;
  UINT nResolution;
  UINT nAudio;
};

class CommandLineNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(CommandLineNumberTest, Overrides) {
  const NumberCase& c = GetParam();
  const CommandLineRequest r = ParseCommandLine(c.text);
  EXPECT_EQ(r.nCaptureFormat, c.nCaptureFormat);
  EXPECT_EQ(r.nResolution, c.nResolution);
  EXPECT_EQ(r.nAudio, c.nAudio);
}

INSTANTIATE_TEST_SUITE_P(
    Grammar, CommandLineNumberTest,
    ::testing::Values(NumberCase{u"/v /fmt7", 0, 0, 0}, NumberCase{u"/v -fmt4096", 4096, 0, 0},
                      NumberCase{u"/v /fmt16 /r32 /_audio1", 16, 32, 1}, NumberCase{u"/i /r3", 0, 0, 0},
                      NumberCase{u"/i /r1024", 0, 1024, 0}, NumberCase{u"/i /r2048", 0, 0, 0},
                      // "/fmt" is found before "-fmt" wherever each stands.
                      NumberCase{u"-fmt8 /fmt32", 32, 0, 0},
                      // A huge number saturates and is refused rather than wrapping to a valid one.
                      NumberCase{u"/i /fmt4294967312 /r4294967298", 0, 0, 0},
                      NumberCase{u"/v -_audio7", 0, 0, 7}, NumberCase{u"/v /fmt", 0, 0, 0}));

TEST(CommandLineTest, IpcMarkerAnywhere) {
  EXPECT_EQ(ParseCommandLine(u"/i -tarskipc").bIpc, 1);
  EXPECT_EQ(ParseCommandLine(u"-tarskipc/v").bIpc, 1);
  EXPECT_EQ(ParseCommandLine(u"/i").bIpc, 0);
  EXPECT_EQ(ParseCommandLine(u"-tarskipc/v").nMode, 1);
}

TEST(CommandLineTest, AbsentOutputsAreNotParsed) {
  std::u16string strArgument = u"stale";
  EXPECT_EQ(ParseCommandLine(u"/c", &strArgument, nullptr, nullptr, nullptr, nullptr), 255);
  EXPECT_EQ(strArgument, u"");
  EXPECT_EQ(ParseCommandLine(u"", &strArgument, nullptr, nullptr, nullptr, nullptr), -1);
}

TEST(CommandLineTest, ActionScreenSwitch) {
  EXPECT_TRUE(HasActionScreenSwitch(u"/i /a"));
  EXPECT_TRUE(HasActionScreenSwitch(u"-a"));
  EXPECT_FALSE(HasActionScreenSwitch(u"/i /_audio1 -tarskipc"));
}

}  // namespace

// The command-line grammar of the program.
#include "app/command_line.h"

#include <array>
#include <limits>

#include "platform/debug.h"

namespace {

// The marker itself contains "-t", which is also a mode switch, so it must be removed before the
// modes are searched.
constexpr std::u16string_view kIpcMarker = u"-tarskipc";

struct ModeSwitch {
  std::u16string_view slash;
  std::u16string_view dash;
  int nMode;
};

// First match wins: "/pa" must be tested before "/p", and "/m" before both.
constexpr std::array<ModeSwitch, 11> kModeSwitches = {{
    {.slash = u"/i", .dash = u"-i", .nMode = 0},
    {.slash = u"/v", .dash = u"-v", .nMode = 1},
    {.slash = u"/m", .dash = u"-m", .nMode = 4},
    {.slash = u"/pa", .dash = u"-pa", .nMode = 5},
    {.slash = u"/p", .dash = u"-p", .nMode = 3},
    {.slash = u"/t", .dash = u"-t", .nMode = 2},
    {.slash = u"/b", .dash = u"-b", .nMode = 6},
    {.slash = u"/s", .dash = u"-s", .nMode = 7},
    {.slash = u"/g", .dash = u"-g", .nMode = 8},
    {.slash = u"/1vs", .dash = u"-1vs", .nMode = 9},
    {.slash = u"/c", .dash = u"-c", .nMode = 255},
}};

// Matches anywhere in the text, not whole words, and is case-sensitive: "/photo" contains "/p".
bool Contains(std::u16string_view text, std::u16string_view what) { return text.find(what) != std::u16string_view::npos; }

// Copies the text between the markers and drops every marker. Left in, "-tarskipc /b" would give
// mode 2, because the "-t" entry is tested before "/b".
std::u16string WithoutIpcMarker(std::u16string_view text) {
  std::u16string result;
  size_t pos = 0;
  while (true) {
    size_t hit = text.find(kIpcMarker, pos);
    result.append(text.substr(pos, hit == std::u16string_view::npos ? std::u16string_view::npos : hit - pos));
    if (hit == std::u16string_view::npos) break;
    pos = hit + kIpcMarker.size();
  }
  return result;
}

// Reads the unsigned decimal number directly after the first "/name" (else "-name"); 0 when the
// switch or the digits are missing. Saturates instead of wrapping so a huge number is not accepted
// as a small one.
bool ReadSwitchNumber(std::u16string_view text, std::u16string_view slash, std::u16string_view dash, UINT* pValue) {
  // The slash form wins even when the dash form stands earlier in the text.
  size_t at = text.find(slash);
  size_t len = slash.size();
  if (at == std::u16string_view::npos) {
    at = text.find(dash);
    len = dash.size();
  }
  *pValue = 0;
  if (at == std::u16string_view::npos) return false;
  uint64_t value = 0;
  for (size_t i = at + len; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + static_cast<uint64_t>(text[i] - u'0');
    // Clamping after each digit also keeps the next multiplication by ten within 64 bits, however
    // many digits follow.
    if (value > std::numeric_limits<UINT>::max()) value = std::numeric_limits<UINT>::max();
  }
  *pValue = static_cast<UINT>(value);
  return true;
}

// Strips spaces first and quotes second, so spaces inside the quotes survive. Quotes need not be
// paired.
std::u16string Trim(std::u16string_view text) {
  auto trimRun = [](std::u16string_view s, char16_t ch) {
    while (!s.empty() && s.front() == ch) s.remove_prefix(1);
    while (!s.empty() && s.back() == ch) s.remove_suffix(1);
    return s;
  };
  return std::u16string(trimRun(trimRun(text, u' '), u'"'));
}

}  // namespace

// Returns -1 for an empty text, the mode of the first matching table entry, or 0 without a match,
// the same value as for "/i". Each output pointer may be null; the numeric outputs are zeroed
// first, so the early return leaves them defined.
int ParseCommandLine(std::u16string_view text, std::u16string* pArgument, int* pIpc, UINT* pCaptureFormat,
                     UINT* pResolution, UINT* pAudio) {
  if (pIpc) *pIpc = 0;
  if (pCaptureFormat) *pCaptureFormat = 0;
  if (pResolution) *pResolution = 0;
  if (pAudio) *pAudio = 0;
  if (text.empty()) {
    if (pArgument) pArgument->clear();
    return -1;
  }
  // Cuts a two-character switch at the front: "/v x" leaves " x", which Trim reduces to "x".
  std::u16string_view argument = text.size() > 2 ? text.substr(2) : std::u16string_view();
  const std::u16string switches = WithoutIpcMarker(text);
  int nMode = 0;
  bool bMatched = false;
  for (const ModeSwitch& sw : kModeSwitches) {
    if (Contains(switches, sw.slash) || Contains(switches, sw.dash)) {
      nMode = sw.nMode;
      bMatched = true;
      break;
    }
  }
  // Without a switch nothing is cut, so a bare path arrives whole as the argument.
  if (!bMatched) argument = text;
  const std::u16string strText(text);
  // The text goes through a std::u16string because %s needs a terminator, which a string view does
  // not guarantee.
  NKDbgPrintfW(u"[Cam-AP] : CMD LINE : %s", strText.c_str());

  if (pCaptureFormat) {
    UINT value = 0;
    ReadSwitchNumber(text, u"/fmt", u"-fmt", &value);
    // Any other number is treated like a missing switch.
    if (value != 2 && value != 8 && value != 16 && value != 32 && value != 4096) value = 0;
    *pCaptureFormat = value;
    NKDbgPrintfW(u"[Cam-AP] : capture format : %u", value);
  }
  if (pResolution) {
    UINT value = 0;
    ReadSwitchNumber(text, u"/r", u"-r", &value);
    // A power of two has a single bit set: 128 & 127 is 0 and passes, 96 & 95 is 64 and is
    // rejected. Zero needs its own test, since it would pass the bit test.
    const bool bPowerOfTwo = value != 0 && (value & (value - 1)) == 0 && value <= 1024;
    if (!bPowerOfTwo) value = 0;
    *pResolution = value;
    NKDbgPrintfW(u"[Cam-AP] : resolution : %u", value);
  }
  if (pAudio) {
    UINT value = 0;
    ReadSwitchNumber(text, u"/_audio", u"-_audio", &value);
    *pAudio = value;
    NKDbgPrintfW(u"[Cam-AP] : Audio : %u", value);
  }
  if (pArgument) *pArgument = Trim(argument);
  // Looks in the original text, since the marker is gone from switches.
  if (pIpc) *pIpc = Contains(text, kIpcMarker) ? 1 : 0;
  return nMode;
}

CommandLineRequest ParseCommandLine(std::u16string_view text) {
  CommandLineRequest request;
  request.nMode = ParseCommandLine(text, &request.strArgument, &request.bIpc, &request.nCaptureFormat,
                                   &request.nResolution, &request.nAudio);
  return request;
}

// The audio switch "/_audio" does not match, because the underscore separates the slash from the
// "a".
bool HasActionScreenSwitch(std::u16string_view text) { return Contains(text, u"/a") || Contains(text, u"-a"); }

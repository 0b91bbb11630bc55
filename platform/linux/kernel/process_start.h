// The program table and the start recorder behind CreateProcessW, for device control and tests.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/windef.h"

namespace platform {

// Splits a command line the way the device's programs do: blanks separate arguments, a double
// quote starts or ends a part in which blanks are kept (the quotes themselves are dropped). A
// backslash is an ordinary character: device paths are full of them.
[[nodiscard]] std::vector<std::u16string> splitCommandLine(std::u16string_view commandLine);

// The device path CreateProcessW looks up for an image name: "\Windows\" before a bare name,
// ".exe" after a name without an extension.
[[nodiscard]] std::u16string programDevicePathFor(std::u16string_view imageName);

// One line of the program table: the program's device path, the kind ("record", "missing" or
// "exec") and, for exec, the host program and its fixed arguments.
struct ProgramEntry {
  std::u16string program;
  std::string kind;
  std::vector<std::string> hostCommand;
};
// <pack>/programs.txt, then <device>/programs.txt (whose lines replace those of the same
// program). Read at every start, so a test may change the device's table while the camera runs.
[[nodiscard]] std::vector<ProgramEntry> programTable();
[[nodiscard]] std::optional<ProgramEntry> findProgram(std::u16string_view program);

// What the recorder kept (<device>/state/programs/started), one block per start:
//   program <device path> / command-line <text> / argument <each> / file <device path> <bytes>
[[nodiscard]] std::string startedProgramsText();
void clearStartedPrograms();

// The exports of the builtin module "messaging" ("getMMSCtxMenuInfo.dll"): both entries offered;
// a send starts "\Windows\mms.exe", the album "\Windows\pimg.exe", each with the quoted path.
int getMmsMenuInfoBuiltin(DWORD* padwFlags, LPCWSTR* papszTexts);
HRESULT doMmsMenuCommandBuiltin(int nCommand, LPCWSTR pszPath);

}  // namespace platform

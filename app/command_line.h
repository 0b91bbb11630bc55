// The command-line grammar of the program: mode switches, format, size and audio overrides.
#pragma once

#include <string>
#include <string_view>

#include "platform/windef.h"

// The result of parsing one command line; a local value, never stored whole.
struct CommandLineRequest {
  int nMode = -1;               // -1 empty, 0..9 capture type, 255 take a picture now
  std::u16string strArgument;   // the text behind the switch, trimmed
  int bIpc = 0;                 // "-tarskipc" occurs
  UINT nCaptureFormat = 0;      // 0 or 2, 8, 16, 32, 4096
  UINT nResolution = 0;         // 0 or a power of two 1..1024
  UINT nAudio = 0;              // 0 not given, 1 without audio, other with audio
};

// Parses lpCmdLine. Outputs that are null are not parsed (and not traced); the argument is always
// produced. Returns nMode. Switches are found anywhere in the text (case-sensitive), so a switch
// letter inside a path counts too: callers put the switch first.
int ParseCommandLine(std::u16string_view text, std::u16string* pArgument, int* pIpc, UINT* pCaptureFormat,
                     UINT* pResolution, UINT* pAudio);

// Every output requested.
CommandLineRequest ParseCommandLine(std::u16string_view text);

// True when "/a" or "-a" occurs anywhere in the text (open on the action screen).
bool HasActionScreenSwitch(std::u16string_view text);

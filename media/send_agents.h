// The send agents of the registry ("Software\Tarsk\Camera\SendCommand") and the send menu made of them.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "base/wstring.h"
#include "platform/resource.h"
#include "platform/windef.h"

inline constexpr int SEND_AGENT_CAPACITY = 3;
inline constexpr LPCWSTR SEND_AGENT_KEY = u"Software\\Tarsk\\Camera\\SendCommand";

// Send commands of the review.
inline constexpr UINT SEND_COMMAND_MMS = 4000;
inline constexpr UINT SEND_COMMAND_ALBUM = 4001;
inline constexpr UINT SEND_COMMAND_EMAIL = 4002;
inline constexpr UINT SEND_COMMAND_AGENT_FIRST = 4003;
inline constexpr UINT SEND_COMMAND_AGENT_LAST = 4005;
inline constexpr UINT SEND_COMMAND_VIDEO_SHARE = 4020;

// One configured send target. The texts are registry data: shown and passed on, never used as a
// format.
struct SendAgent {
  CWString strAgentName;    // the program (".exe") or module (".dll")
  CWString strCommandName;  // the menu text in the user-interface language
  CWString strModuleName;   // the name error messages show; may be empty
  DWORD nOrder = 0;         // the menu place, 0..2
  UINT nCommandId = 0;      // given when the menu is built
  DWORD dwEnable = 0;
};
using SendAgentTable = std::array<SendAgent, SEND_AGENT_CAPACITY>;

// Reads the agents into aAgents (emptied first): each subkey in enumeration order, accepted when
// its order is below the capacity and still free, its name has ".exe" or ".dll", its command name
// for nLanguage is not empty and it is enabled; the accepted ones move to the front in their order,
// renumbered 0, 1, 2. True when at least one was accepted; nCount is the number kept (also when an
// enumeration error ends the load early).
bool LoadSendAgents(SendAgentTable& aAgents, int& nCount, LANGID nLanguage);

struct SendMenuItem {
  CWString strText;
  UINT nCommand = 0;
};

// The send menu in agent order: "email.exe" gives strEmailText with 4002, "mms.exe" strMmsText
// with 4000 (nothing when that text is empty), every other agent its command name with the next id
// from 4003 on, which is stored in the agent.
std::vector<SendMenuItem> BuildSendMenu(std::span<SendAgent> aAgents, const CWString& strMmsText,
                                        const CWString& strEmailText);

// A clip goes by MMS only when its size in whole kilobytes is within the messaging limit.
[[nodiscard]] inline bool ClipFitsMms(DWORD nBytes, DWORD nLimitKB) { return nBytes / 1024 <= nLimitKB; }

// The send menu of a clip: MMS (4000) when strMmsText is offered and bFitsMms, e-mail (4002),
// Video Share (4020) when bVideoShare, then the agents in their order with the next id from 4003
// on (stored in the agent); "email.exe" and "mms.exe" stand for the own entries above and add
// nothing of their own.
std::vector<SendMenuItem> BuildClipSendMenu(std::span<SendAgent> aAgents, const CWString& strMmsText, bool bFitsMms,
                                            const CWString& strEmailText, const CWString& strVideoShareText,
                                            bool bVideoShare);

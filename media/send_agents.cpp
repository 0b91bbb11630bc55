// Loading the send agents from the registry and building the send menu from them.
#include "media/send_agents.h"

#include <algorithm>

#include "base/registry_path.h"
#include "platform/debug.h"
#include "platform/registry.h"

namespace {

// Turns the registry's send-agent keys into a small table and that table into menu entries.
// LoadSendAgents first puts an accepted agent into the slot its order names, then closes the gaps,
// so the builders can walk the front of the table by count. The builders hand out command ids and
// write them into the caller's agents, so the table given to a builder must be the one later
// searched by id. E-mail and MMS programs are recognised by name and get fixed commands instead.
constexpr int kMaxAgentNameChars = 260;
constexpr int kMaxTextChars = 260;

bool NamesProgramOrModule(const CWString& strName) {
  CWString strLower = strName;
  strLower.MakeLower();
  return strLower.Find(u".exe") >= 0 || strLower.Find(u".dll") >= 0;
}

// One agent's values; false when a required one is missing.
bool ReadAgent(const CWString& strKey, LANGID nLanguage, SendAgent& agent) {
  CWString strCommandValue;
  // Language 0x0409 reads the value "CommandName_0409". There is no fallback to another language:
  // without this value the agent is dropped.
  strCommandValue.Format(u"%s\\CommandName_%04x", static_cast<LPCWSTR>(strKey), static_cast<unsigned>(nLanguage));
  DWORD dwOrder = 0;
  DWORD dwEnable = 0;
  if (!RegReadString(strKey + u"\\AgentName", agent.strAgentName, kMaxAgentNameChars, u"", HKEY_LOCAL_MACHINE) ||
      !RegReadString(strCommandValue, agent.strCommandName, kMaxTextChars, u"", HKEY_LOCAL_MACHINE) ||
      !RegReadDword(strKey + u"\\CommandOrder", &dwOrder, HKEY_LOCAL_MACHINE) ||
      !RegReadDword(strKey + u"\\Enable", &dwEnable, HKEY_LOCAL_MACHINE))
    return false;
  if (!RegReadString(strKey + u"\\ModuleName", agent.strModuleName, kMaxTextChars, u"", HKEY_LOCAL_MACHINE))
    agent.strModuleName.Empty();
  agent.nOrder = dwOrder;
  agent.dwEnable = dwEnable;
  return true;
}

}  // namespace

bool LoadSendAgents(SendAgentTable& aAgents, int& nCount, LANGID nLanguage) {
  aAgents = SendAgentTable{};
  nCount = 0;
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, SEND_AGENT_KEY, 0, 0, &hKey) != ERROR_SUCCESS) return false;
  std::array<bool, SEND_AGENT_CAPACITY> abTaken{};
  bool bComplete = true;
  for (DWORD dwIndex = 0; dwIndex < static_cast<DWORD>(SEND_AGENT_CAPACITY); ++dwIndex) {
    char16_t szName[256] = {};
    // Set anew in each round, because the call overwrites it with the length of the name it
    // returned.
    DWORD cchName = 256;
    const LONG lResult = RegEnumKeyExW(hKey, dwIndex, szName, &cchName, nullptr, nullptr, nullptr, nullptr);
    if (lResult == ERROR_NO_MORE_ITEMS) break;
    if (lResult != ERROR_SUCCESS) {
      bComplete = false;
      break;
    }
    CWString strKey;
    strKey.Format(u"%s\\%s", SEND_AGENT_KEY, szName);
    SendAgent agent;
    if (!ReadAgent(strKey, nLanguage, agent)) {
      NKDbgPrintfW(u"[Cam-AP] : send agent %s: a value is missing", szName);
      continue;
    }
    // The order is compared with the capacity before abTaken is indexed with it, so keep this
    // sequence. When two agents claim the same order, the first one enumerated keeps it.
    const bool bAccepted = agent.nOrder < static_cast<DWORD>(SEND_AGENT_CAPACITY) &&
                           NamesProgramOrModule(agent.strAgentName) && !agent.strCommandName.IsEmpty() &&
                           agent.dwEnable != 0 && !abTaken[agent.nOrder];
    if (!bAccepted) continue;
    abTaken[agent.nOrder] = true;
    aAgents[agent.nOrder] = agent;
  }
  RegCloseKey(hKey);
  // The accepted agents close up in their order.
  SendAgentTable aPacked{};
  // With orders 0 and 2 taken, the agent in slot 2 moves to slot 1, its nOrder becomes 1 and
  // nCount ends as 2.
  for (int i = 0; i < SEND_AGENT_CAPACITY; ++i) {
    if (!abTaken[static_cast<size_t>(i)]) continue;
    aPacked[static_cast<size_t>(nCount)] = aAgents[static_cast<size_t>(i)];
    aPacked[static_cast<size_t>(nCount)].nOrder = static_cast<DWORD>(nCount);
    ++nCount;
  }
  aAgents = aPacked;
  // An enumeration error gives false even when agents were kept, so callers must look at nCount as
  // well.
  return bComplete && nCount > 0;
}

std::vector<SendMenuItem> BuildSendMenu(std::span<SendAgent> aAgents, const CWString& strMmsText,
                                        const CWString& strEmailText) {
  std::vector<SendMenuItem> items;
  UINT nNext = SEND_COMMAND_AGENT_FIRST;
  for (SendAgent& agent : aAgents) {
    if (agent.strAgentName.CompareNoCase(u"email.exe") == 0) {
      items.push_back({.strText = strEmailText, .nCommand = SEND_COMMAND_EMAIL});
    } else if (agent.strAgentName.CompareNoCase(u"mms.exe") == 0) {
      if (!strMmsText.IsEmpty()) items.push_back({.strText = strMmsText, .nCommand = SEND_COMMAND_MMS});
    } else {
      // Ids count just the agents that need one: "a.dll", "email.exe", "b.exe" get 4003, 4002 and
      // 4004. A full table of three ends at 4005, SEND_COMMAND_AGENT_LAST; a larger capacity needs
      // a wider id range.
      agent.nCommandId = nNext++;
      items.push_back({.strText = agent.strCommandName, .nCommand = agent.nCommandId});
    }
  }
  return items;
}

std::vector<SendMenuItem> BuildClipSendMenu(std::span<SendAgent> aAgents, const CWString& strMmsText, bool bFitsMms,
                                            const CWString& strEmailText, const CWString& strVideoShareText,
                                            bool bVideoShare) {
  std::vector<SendMenuItem> items;
  if (!strMmsText.IsEmpty() && bFitsMms) items.push_back({.strText = strMmsText, .nCommand = SEND_COMMAND_MMS});
  items.push_back({.strText = strEmailText, .nCommand = SEND_COMMAND_EMAIL});
  if (bVideoShare) items.push_back({.strText = strVideoShareText, .nCommand = SEND_COMMAND_VIDEO_SHARE});
  UINT nNext = SEND_COMMAND_AGENT_FIRST;
  for (SendAgent& agent : aAgents) {
    // Skipped because the menu has its own entries for both; an MMS agent must not bring back a
    // choice that the size limit removed.
    if (agent.strAgentName.CompareNoCase(u"email.exe") == 0 || agent.strAgentName.CompareNoCase(u"mms.exe") == 0)
      continue;
    agent.nCommandId = nNext++;
    items.push_back({.strText = agent.strCommandName, .nCommand = agent.nCommandId});
  }
  return items;
}

// The send agents read from the registry and the send menu built from them, case by case.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/registry_path.h"
#include "media/send_agents.h"
#include "platform/linux/kernel/utf.h"
#include "platform/registry.h"
#include "support/temp_device.h"

namespace {

// The registry values of one agent, stored under the subkey named by key. The order is the place
// the agent asks for, counted from 0, and a null moduleName leaves that value out.
struct AgentValues {
  const char16_t* key;
  const char16_t* agentName;  // null: the value is missing
  const char16_t* commandName;
  DWORD order;
  DWORD enable;
  const char16_t* moduleName = nullptr;
};

// One registry content with what should come of it: LoadSendAgents' result and count, then the
// text and command id of each menu item, from top to bottom.
struct MenuCase {
  const char* name;
  std::vector<AgentValues> agents;
  const char16_t* mmsText;
  bool loaded;
  int count;
  std::vector<std::pair<std::string, UINT>> menu;
};

// The asserts end only this helper, not the test that called it. The command name is stored for
// the language 0409, the one MenuFromTheRegistry loads with.
void WriteAgent(const AgentValues& a) {
  const CWString key = CWString(SEND_AGENT_KEY) + u"\\" + a.key;
  if (a.agentName) {
    ASSERT_TRUE(RegWriteString(key + u"\\AgentName", a.agentName, HKEY_LOCAL_MACHINE));
  }
  ASSERT_TRUE(RegWriteString(key + u"\\CommandName_0409", a.commandName, HKEY_LOCAL_MACHINE));
  ASSERT_TRUE(RegWriteDword(key + u"\\CommandOrder", a.order, HKEY_LOCAL_MACHINE));
  ASSERT_TRUE(RegWriteDword(key + u"\\Enable", a.enable, HKEY_LOCAL_MACHINE));
  if (a.moduleName) {
    ASSERT_TRUE(RegWriteString(key + u"\\ModuleName", a.moduleName, HKEY_LOCAL_MACHINE));
  }
}

// In these cases the MMS item has the id 4000 and the mail item 4002, both with the text passed to
// BuildSendMenu instead of the registry's name. The other agents are numbered from 4003 in menu
// order, whatever place they asked for: Bluetooth asks for 2 and still gets 4003. Three places
// exist, so an order of 3 is already too far.
const MenuCase kCases[] = {
    {.name = "no agent key", .agents = {}, .mmsText = u"MMS", .loaded = false, .count = 0, .menu = {}},
    {.name = "defaults of the device",
     .agents = {{u"Bluetooth", u"obexsend.exe", u"Bluetooth", 2, 1, u"Bluetooth"},
                {u"Email", u"email.exe", u"E-mail", 0, 1},
                {u"MMS", u"mms.exe", u"MMS", 1, 1}},
     .mmsText = u"Send via MMS",
     .loaded = true,
     .count = 3,
     .menu = {{"Mail", 4002}, {"Send via MMS", 4000}, {"Bluetooth", 4003}}},
    {.name = "order past the capacity, no program or module, switched off",
     .agents = {{u"A", u"far.exe", u"Too far", 3, 1}, {u"B", u"noext", u"No extension", 0, 1},
                {u"C", u"off.exe", u"Switched off", 0, 0}},
     .mmsText = u"MMS",
     .loaded = false,
     .count = 0,
     .menu = {}},
    {.name = "a missing value or an empty text for the language",
     .agents = {{u"D", nullptr, u"No agent name", 0, 1}, {u"E", u"empty.exe", u"", 1, 1},
                {u"F", u"Agent.DLL", u"Module", 2, 1}},
     .mmsText = u"MMS",
     .loaded = true,
     .count = 1,
     .menu = {{"Module", 4003}}},
    {.name = "only the first three subkeys are read",
     .agents = {{u"A", u"a.exe", u"A", 0, 1}, {u"B", u"b.exe", u"B", 1, 1}, {u"C", u"c.exe", u"C", 2, 1},
                {u"D", u"d.exe", u"D", 2, 1}},
     .mmsText = u"MMS",
     .loaded = true,
     .count = 3,
     .menu = {{"A", 4003}, {"B", 4004}, {"C", 4005}}},
    {.name = "the first to ask for an order keeps it",
     .agents = {{u"A", u"first.exe", u"First", 2, 1}, {u"B", u"second.exe", u"Second", 2, 1}},
     .mmsText = u"MMS",
     .loaded = true,
     .count = 1,
     .menu = {{"First", 4003}}},
    {.name = "MMS without the messaging text gives no item; the others keep counting",
     .agents = {{u"A", u"mms.exe", u"MMS", 0, 1}, {u"B", u"one.exe", u"One", 1, 1}, {u"C", u"two.dll", u"Two", 2, 1}},
     .mmsText = u"",
     .loaded = true,
     .count = 3,
     .menu = {{"One", 4003}, {"Two", 4004}}},
    {.name = "gaps in the orders close up, the order kept",
     .agents = {{u"A", u"late.exe", u"Late", 2, 1}, {u"B", u"early.exe", u"Early", 0, 1}},
     .mmsText = u"MMS",
     .loaded = true,
     .count = 2,
     .menu = {{"Early", 4003}, {"Late", 4004}}},
    {.name = "a registry text is shown as it is, never read as a format",
     .agents = {{u"A", u"fmt.exe", u"%s%n%d", 0, 1}},
     .mmsText = u"MMS",
     .loaded = true,
     .count = 1,
     .menu = {{"%s%n%d", 4003}}},
};

TEST(SendAgents, MenuFromTheRegistry) {
  for (const MenuCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new device for each case keeps the agents of one case out of the registry of the next.
    TempDevice device;
    ASSERT_TRUE(device.ok());
    for (const AgentValues& a : c.agents) WriteAgent(a);
    SendAgentTable agents;
    // Starts at a value no case expects, so a load that finds nothing still has to set the count
    // to 0.
    int nCount = -1;
    EXPECT_EQ(LoadSendAgents(agents, nCount, 0x0409), c.loaded);
    EXPECT_EQ(nCount, c.count);
    // Loading renumbers the agents without gaps: "Late" asked for place 2 and ends up at index 1
    // with the order 1.
    for (int i = 0; i < nCount; ++i) EXPECT_EQ(agents[static_cast<size_t>(i)].nOrder, static_cast<DWORD>(i));
    // Only the first nCount entries of the fixed-size table are filled, so the span stops there.
    const std::vector<SendMenuItem> items =
        BuildSendMenu(std::span<SendAgent>(agents.data(), static_cast<size_t>(nCount)), c.mmsText, u"Mail");
    std::vector<std::pair<std::string, UINT>> got;
    for (const SendMenuItem& item : items)
      got.emplace_back(platform::toUtf8(std::u16string_view(static_cast<LPCWSTR>(item.strText))), item.nCommand);
    EXPECT_EQ(got, c.menu);
  }
}

TEST(SendAgents, CommandNameFollowsTheLanguage) {
  TempDevice device;
  ASSERT_TRUE(device.ok());
  WriteAgent({u"A", u"one.exe", u"English", 0, 1});
  // The agent now has a text for two languages; WriteAgent stored the one for 0409.
  ASSERT_TRUE(RegWriteString(CWString(SEND_AGENT_KEY) + u"\\A\\CommandName_0407", u"Deutsch", HKEY_LOCAL_MACHINE));
  SendAgentTable agents;
  int nCount = 0;
  ASSERT_TRUE(LoadSendAgents(agents, nCount, 0x0407));
  EXPECT_EQ(agents[0].strCommandName, CWString(u"Deutsch"));
  // A language without its text offers nothing.
  EXPECT_FALSE(LoadSendAgents(agents, nCount, 0x040C));
  // The same table and count were filled by the load before, so this shows that a load without a
  // result resets the count from 1 to 0.
  EXPECT_EQ(nCount, 0);
}

}  // namespace

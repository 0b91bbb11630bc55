// Device-control commands for storage: cards in and out (with the device broadcast the program
// sees), the free space and write protection of each storage, and the free memory.
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dbt.h"
#include "platform/debug.h"
#include "platform/linux/kernel/device_control.h"
#include "platform/linux/kernel/utf.h"
#include "platform/linux/window/control.h"
#include "platform/linux/window/window_table.h"
#include "platform/winuser.h"

namespace platform {
namespace {

// The block device of the storage card, as the device's card driver names it.
constexpr std::u16string_view kCardDeviceName = u"DSK1:";
// A window that does not handle the broadcast within this time is skipped, not waited for.
constexpr UINT kBroadcastTimeoutMs = 5000;

using Args = std::vector<std::string>;

ControlResult usage(const std::string& text) {
  return ControlResult{.status = kControlUsage, .text = text};
}

ControlResult failed(const std::string& text) {
  return ControlResult{.status = kControlFailed, .text = text};
}

bool parseBytes(const std::string& text, uint64_t& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return !text.empty() && ec == std::errc() && ptr == end;
}

// "main" or "\" is main memory (root ""); anything else names a card.
std::u16string storageRoot(const std::string& text) {
  if (text == "main" || text == "\\") {
    return u"";
  }
  return toUtf16(text);
}

bool cardInserted(std::u16string_view name) {
  for (const std::u16string& card : insertedCards()) {
    if (equalsNoCase(card, name)) {
      return true;
    }
  }
  return false;
}

// Sends WM_DEVICECHANGE with a port record naming the card's device to every top-level window of
// this program. The record lives on this thread's stack, so it goes by a bounded send, and only
// to this program's windows: a pointer means nothing in another process.
int broadcastCardChange(WPARAM event) {
  alignas(DEV_BROADCAST_PORT) unsigned char record[sizeof(DEV_BROADCAST_PORT) + 2 * kCardDeviceName.size()] = {};
  auto* port = reinterpret_cast<DEV_BROADCAST_PORT*>(record);
  port->dbcp_size = static_cast<DWORD>(sizeof record);
  port->dbcp_devicetype = DBT_DEVTYP_PORT;
  std::memcpy(port->dbcp_name, kCardDeviceName.data(), 2 * kCardDeviceName.size());
  const int32_t self = win::window_table::selfPid();
  int reached = 0;
  for (const win::WindowRecord& w : win::window_table::snapshot().windows) {
    if (!w.topLevel() || w.pid != self) {
      continue;
    }
    DWORD_PTR result = 0;
    if (SendMessageTimeoutW(WindowIdToHandle(w.id), WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(port),
                            SMTO_ABORTIFHUNG, kBroadcastTimeoutMs, &result)) {
      ++reached;
    } else {
      NKDbgPrintfW(u"[Device] WM_DEVICECHANGE to window 0x%08X not handled", w.id);
    }
  }
  return reached;
}

ControlResult cardCommand(const Args& args) {
  if (args.size() < 2 || args.size() > 3 || (args[1] != "in" && args[1] != "out")) {
    return usage("usage: card in|out [NAME]");
  }
  const bool in = args[1] == "in";
  const std::u16string name = args.size() == 3 ? toUtf16(args[2]) : std::u16string(kDefaultCardName);
  const std::string shown = toUtf8(name);
  if (cardInserted(name) == in) {
    return ControlResult{.status = kControlOk, .text = "card \"" + shown + "\" is already " + (in ? "in" : "out")};
  }
  if (!setCardInserted(name, in)) {
    return failed("card \"" + shown + "\" cannot be " + (in ? "inserted" : "removed"));
  }
  const int reached = broadcastCardChange(in ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE);
  return ControlResult{.status = kControlOk,
                       .text = "card \"" + shown + "\" " + (in ? "inserted" : "removed") + ", " +
                               std::to_string(reached) + " window(s) told"};
}

ControlResult storageCommand(const Args& args) {
  constexpr const char* kUsage = "usage: storage ROOT free BYTES|unlimited, storage ROOT protect on|off";
  if (args.size() != 4) {
    return usage(kUsage);
  }
  const std::u16string root = storageRoot(args[1]);
  const std::string& what = args[2];
  const std::string& value = args[3];
  if (what == "free") {
    if (value == "unlimited") {
      clearStorageLimit(root);
      return ControlResult{.status = kControlOk, .text = "storage \"" + args[1] + "\" unlimited"};
    }
    uint64_t bytes = 0;
    if (!parseBytes(value, bytes)) {
      return usage(kUsage);
    }
    setStorageLimit(root, bytes);
    return ControlResult{.status = kControlOk, .text = "storage \"" + args[1] + "\" free " + value};
  }
  if (what == "protect" && (value == "on" || value == "off")) {
    setWriteProtected(root, value == "on");
    return ControlResult{.status = kControlOk, .text = "storage \"" + args[1] + "\" protect " + value};
  }
  return usage(kUsage);
}

ControlResult memoryCommand(const Args& args) {
  uint64_t bytes = 0;
  if (args.size() != 2 || !parseBytes(args[1], bytes)) {
    return usage("usage: memory BYTES");
  }
  setAvailableMemory(bytes);
  return ControlResult{.status = kControlOk, .text = "memory " + args[1]};
}

}  // namespace

void registerStorageCommands() {
  registerControlCommand("card", "card in|out [NAME]: inserts or removes a storage card (default \"Storage Card\")",
                         cardCommand);
  registerControlCommand("storage",
                         "storage ROOT free BYTES|unlimited, storage ROOT protect on|off: free space and write "
                         "protection of main memory (ROOT main) or a card",
                         storageCommand);
  registerControlCommand("memory", "memory BYTES: the physical memory still available", memoryCommand);
}

}  // namespace platform

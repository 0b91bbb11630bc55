// Modules: the module table of the resource pack and the device, host libraries, resource-only
// modules, builtin modules and the program's own instance.
#include "platform/linux/kernel/modules.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/linux/display/sim_host_services.h"
#include "platform/kernel.h"
#include "platform/linux/kernel/device.h"
#include "platform/linux/kernel/environment.h"
#include "platform/linux/kernel/contacts.h"
#include "platform/linux/kernel/kernel_internal.h"
#include "platform/linux/kernel/process_start.h"
#include "platform/linux/kernel/utf.h"
#include "platform/projects.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

// Maps module names to handles and handles to exports, folders and paths. A load reduces the
// requested name to a base name, looks for it among the loaded modules, then reads the text tables
// to learn whether it is a host library, a resource folder or a builtin export list. Loaded
// modules sit in one mutex-guarded map, keyed by the handle value and counted by references, and
// the later calls start from that map. The program's own instance is a fixed value that is not in
// the map, so the functions that accept it test for it separately.
const HINSTANCE kProgramInstance = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x00400000));
// Loaded modules get 0x10000000, 0x10010000 and so on, all above the program's 0x00400000, so a
// map key cannot equal the program instance.
constexpr uintptr_t kFirstModule = 0x10000000;
constexpr uintptr_t kModuleStep = 0x10000;

enum class ModuleKind { kLib, kPack, kBuiltin };

// One parsed table line. ceName is compared without regard to case and needs its extension:
// requests are completed to "gx.dll" before the comparison, so a line named plain "gx" would not
// match.
struct TableEntry {
  std::u16string ceName;
  ModuleKind kind;
  // Its meaning depends on kind: a library path, a folder below the resource pack, or a key into
  // ModuleState::builtins.
  std::string target;
  // Export names that lookups must report as not found, matched with exact case.
  std::vector<std::string> hidden;
};

struct Module {
  TableEntry entry;
  void* library = nullptr;  // kLib
  fs::path folder;          // kPack
  // Successful loads not yet balanced by FreeLibrary; the entry leaves the map when this reaches
  // zero.
  int references = 0;
};

// The mutex guards every other member. It is not recursive, so code that may call back into these
// functions, such as a library's initialisers, must run with it released.
struct ModuleState {
  std::mutex mutex;
  std::map<uintptr_t, Module> loaded;
  uintptr_t next = kFirstModule;
  std::map<std::string, std::vector<BuiltinExport>> builtins;
};

// The state is built on first use and never deleted, so code that runs during static destruction
// can still use it. Ordinal 0 in the lists below marks an export reachable by name only.
ModuleState& modules() {
  static ModuleState* m = [] {
    auto* state = new ModuleState();
    static const BuiltinExport kProjects[] = {
        {.name = "FindFirstFlashCard", .ordinal = 7, .proc = reinterpret_cast<FARPROC>(&FindFirstFlashCard)},
        {.name = "FindNextFlashCard", .ordinal = 8, .proc = reinterpret_cast<FARPROC>(&FindNextFlashCard)},
    };
    state->builtins["projects"].assign(std::begin(kProjects), std::end(kProjects));
    static const BuiltinExport kMessaging[] = {
        {.name = "getMMSCtxMenuInfo", .ordinal = 0, .proc = reinterpret_cast<FARPROC>(&getMmsMenuInfoBuiltin)},
        {.name = "doMMSCtxMenuCommand", .ordinal = 0, .proc = reinterpret_cast<FARPROC>(&doMmsMenuCommandBuiltin)},
    };
    state->builtins["messaging"].assign(std::begin(kMessaging), std::end(kMessaging));
    static const BuiltinExport kPimstore[] = {
        {.name = "ChooseContact", .ordinal = 0, .proc = reinterpret_cast<FARPROC>(&chooseContactBuiltin)},
    };
    state->builtins["pimstore"].assign(std::begin(kPimstore), std::end(kPimstore));
    return state;
  }();
  return *m;
}

// Parses "name kind:target [hide:export ...]". For example, "gx.dll lib:libgx.so hide:GXFoo" gives
// a kLib entry with target "libgx.so" and one hidden export. Fields are split at whitespace, so a
// target cannot contain spaces. Blank lines, comments and malformed lines all give nullopt;
// unknown options are skipped.
std::optional<TableEntry> parseLine(const std::string& line) {
  std::istringstream in(line);
  std::string name;
  std::string kindAndTarget;
  if (!(in >> name) || name[0] == '#' || !(in >> kindAndTarget)) return std::nullopt;
  // Only the first colon separates, so a target may contain further colons.
  const size_t colon = kindAndTarget.find(':');
  if (colon == std::string::npos) return std::nullopt;
  TableEntry entry{.ceName = toUtf16(name),
                   .kind = ModuleKind::kLib,
                   .target = kindAndTarget.substr(colon + 1),
                   .hidden = {}};
  const std::string kind = kindAndTarget.substr(0, colon);
  if (kind == "lib") {
    entry.kind = ModuleKind::kLib;
  } else if (kind == "pack") {
    entry.kind = ModuleKind::kPack;
  } else if (kind == "builtin") {
    entry.kind = ModuleKind::kBuiltin;
  } else {
    return std::nullopt;
  }
  std::string option;
  while (in >> option) {
    if (option.rfind("hide:", 0) == 0) entry.hidden.push_back(option.substr(5));
  }
  return entry;
}

// Adds the file's entries to the table. A file that cannot be opened yields no lines and leaves
// the table as it was.
void readTable(const fs::path& file, std::vector<TableEntry>& table) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    auto entry = parseLine(line);
    if (!entry) {
      // parseLine does not say why it refused a line, so blank lines and comments are told apart
      // here to keep them out of the trace.
      const size_t first = line.find_first_not_of(" \t\r");
      if (first != std::string::npos && line[first] != '#') {
        traceKernel(toUtf16("module table " + file.string() + ": line ignored: " + line));
      }
      continue;
    }
    // A later line (the device's table) replaces an earlier one of the same name.
    std::erase_if(table, [&](const TableEntry& e) { return equalsNoCase(e.ceName, entry->ceName); });
    table.push_back(std::move(*entry));
  }
}

// Reads both files afresh on each call. The order matters: the device's file comes second so that
// its entries override those of the resource pack.
std::optional<TableEntry> lookupTable(std::u16string_view ceName) {
  std::vector<TableEntry> table;
  readTable(resourcePackFolder() / "modules.txt", table);
  readTable(deviceFolder() / "modules.txt", table);
  for (auto& e : table) {
    if (equalsNoCase(e.ceName, ceName)) return e;
  }
  return std::nullopt;
}

// "\Windows\TarskCamera1.dll" -> "TarskCamera1.dll"; "gx" -> "gx.dll".
std::u16string moduleBaseName(std::u16string_view name) {
  const size_t slash = name.find_last_of(u"\\/");
  std::u16string base(slash == std::u16string_view::npos ? name : name.substr(slash + 1));
  // A dot anywhere in the base name counts as an extension, so "demo.exe" stays unchanged.
  if (base.find(u'.') == std::u16string::npos) base += u".dll";
  return base;
}

bool isHidden(const Module& m, std::string_view exportName) {
  for (const auto& h : m.entry.hidden) {
    if (h == exportName) return true;
  }
  return false;
}

// Copies the bits because C++ does not guarantee a cast between object and function pointers; the
// assertion stops the build where their sizes differ.
FARPROC fromObjectPointer(void* p) {
  FARPROC proc = nullptr;
  static_assert(sizeof(proc) == sizeof(p));
  std::memcpy(&proc, &p, sizeof(p));
  return proc;
}

// Finds an export by name, or by ordinal when name is null. The caller holds the state mutex,
// which keeps the module from being unloaded during the search.
FARPROC findExport(ModuleState& state, const Module& m, LPCSTR name, WORD ordinal) {
  if (name && isHidden(m, name)) return nullptr;
  switch (m.entry.kind) {
    case ModuleKind::kLib:
      // Host libraries export by name only.
      return name ? fromObjectPointer(dlsym(m.library, name)) : nullptr;
    case ModuleKind::kBuiltin: {
      auto it = state.builtins.find(m.entry.target);
      if (it == state.builtins.end()) return nullptr;
      for (const BuiltinExport& e : it->second) {
        // With a null name, ordinal 7 in "projects" finds FindFirstFlashCard. The test for 0 keeps
        // name-only entries from matching an ordinal.
        if (name ? std::strcmp(e.name, name) == 0 : (e.ordinal != 0 && e.ordinal == ordinal)) {
          // The check at the top needs a name, so a hidden export requested by ordinal can only be
          // recognised once its entry is found.
          if (!name && isHidden(m, e.name)) return nullptr;
          return e.proc;
        }
      }
      return nullptr;
    }
    case ModuleKind::kPack:
      // A pack is only a folder of resources and has no code to export.
      return nullptr;
  }
  return nullptr;
}

FARPROC getProc(HMODULE hModule, LPCSTR name, WORD ordinal) {
  ModuleState& state = modules();
  std::lock_guard lock(state.mutex);
  auto it = state.loaded.find(reinterpret_cast<uintptr_t>(hModule));
  if (it == state.loaded.end()) {
    // The program instance is a valid handle without a map entry, so it reports a missing export
    // rather than a bad handle.
    SetLastError(hModule == kProgramInstance ? ERROR_PROC_NOT_FOUND : ERROR_INVALID_HANDLE);
    return nullptr;
  }
  FARPROC proc = findExport(state, it->second, name, ordinal);
  if (!proc) SetLastError(ERROR_PROC_NOT_FOUND);
  return proc;
}

}  // namespace

void resetModuleTableCache() {
  // The table is read at each load, so a device switch needs nothing here; loaded modules stay.
}

// Replaces the whole export list if the name is already registered. Lookups read the list at call
// time, so modules already loaded from it see the new exports too.
void registerBuiltinModule(std::string_view name, std::span<const BuiltinExport> exports) {
  ModuleState& state = modules();
  std::lock_guard lock(state.mutex);
  state.builtins[std::string(name)].assign(exports.begin(), exports.end());
}

// Resolved once and kept for the life of the process; a failed read of the link is kept as an
// empty path.
fs::path executablePath() {
  static const fs::path path = [] {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : p;
  }();
  return path;
}

fs::path executableFolder() {
  return executablePath().parent_path();
}

// Presents the host executable under a device-style path: a host file "demo" becomes
// "\Windows\demo.exe".
std::u16string programDevicePath() {
  std::u16string name = toUtf16(executablePath().filename().string());
  if (name.find(u'.') == std::u16string::npos) name += u".exe";
  return u"\\Windows\\" + name;
}

fs::path resourcePackFolder() {
  if (auto env = environmentValue(EnvVar::kResources)) return fs::path(*env);
  return executableFolder() / "resources";
}

// Gives a folder for the program itself and for pack modules; libraries, builtins and unknown
// handles give nullopt.
std::optional<fs::path> moduleResourceFolder(HINSTANCE instance) {
  if (instance == kProgramInstance) return resourcePackFolder();
  ModuleState& state = modules();
  std::lock_guard lock(state.mutex);
  auto it = state.loaded.find(reinterpret_cast<uintptr_t>(instance));
  if (it == state.loaded.end() || it->second.entry.kind != ModuleKind::kPack) return std::nullopt;
  return it->second.folder;
}

}  // namespace platform

using namespace platform;

HINSTANCE LoadLibraryW(LPCWSTR lpLibFileName) {
  if (!lpLibFileName || !*lpLibFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::u16string name = moduleBaseName(lpLibFileName);
  ModuleState& state = modules();
  {
    // This lock covers only the search. It is released before the table is read and the library
    // opened, because initialisers and the attach call may re-enter these functions.
    std::lock_guard lock(state.mutex);
    for (auto& [id, m] : state.loaded) {
      if (equalsNoCase(m.entry.ceName, name)) {
        ++m.references;
        return reinterpret_cast<HINSTANCE>(id);
      }
    }
  }
  auto entry = lookupTable(name);
  if (!entry) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // The single reference belongs to the handle this call is about to return.
  Module module{.entry = std::move(*entry), .library = nullptr, .folder = {}, .references = 1};
  switch (module.entry.kind) {
    case ModuleKind::kLib: {
      fs::path file(module.entry.target);
      if (file.is_relative()) file = executableFolder() / file;
      // RTLD_NOW makes unresolved symbols fail the load here instead of at a later call, and
      // RTLD_LOCAL keeps the library's symbols from resolving those of libraries loaded
      // afterwards.
      module.library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!module.library) {
        // dlerror clears the message as it returns it and may give null, so it is read once and
        // the file path stands in when there is none.
        const char* why = dlerror();
        traceKernel(toUtf16("LoadLibraryW: " + toUtf8(name) + ": " + (why ? why : file.string())));
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
      }
      // A simulated driver module reaches the device (display memory, named events, settings)
      // through the host's service table, never through its own copy of the platform.
      if (auto attach = reinterpret_cast<PFN_SimModule_Attach>(dlsym(module.library, kSimModuleAttachExport)))
        attach(simHostServices());
      break;
    }
    case ModuleKind::kPack: {
      // Normalising removes dot segments: "pack:skins/../art" becomes the art folder directly
      // below the resource pack.
      module.folder = (resourcePackFolder() / module.entry.target).lexically_normal();
      // "pack:." names the pack itself, without a trailing separator.
      if (!module.folder.has_filename()) module.folder = module.folder.parent_path();
      std::error_code ec;
      if (!fs::is_directory(module.folder, ec)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
      }
      break;
    }
    case ModuleKind::kBuiltin: {
      std::lock_guard lock(state.mutex);
      // A builtin's exports must be registered before it is loaded; a table line alone is not
      // enough.
      if (!state.builtins.contains(module.entry.target)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
      }
      break;
    }
  }
  std::lock_guard lock(state.mutex);
  // Another thread may have loaded it meanwhile; keep one instance.
  for (auto& [id, m] : state.loaded) {
    if (equalsNoCase(m.entry.ceName, module.entry.ceName)) {
      ++m.references;
      // dlopen counts its opens, so this drops only the extra one made here and the other thread's
      // module stays loaded.
      if (module.library) dlclose(module.library);
      return reinterpret_cast<HINSTANCE>(id);
    }
  }
  // The value only moves forward, so a freed handle is not given to a later module and stale uses
  // are reported as invalid.
  const uintptr_t id = state.next;
  state.next += kModuleStep;
  state.loaded.emplace(id, std::move(module));
  return reinterpret_cast<HINSTANCE>(id);
}

BOOL FreeLibrary(HMODULE hLibModule) {
  // The program instance carries no reference count, so freeing it succeeds and changes nothing.
  if (hLibModule == kProgramInstance) return TRUE;
  void* library = nullptr;
  {
    ModuleState& state = modules();
    std::lock_guard lock(state.mutex);
    auto it = state.loaded.find(reinterpret_cast<uintptr_t>(hLibModule));
    if (it == state.loaded.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    // After two loads the first call leaves one reference and returns here; the second removes the
    // entry.
    if (--it->second.references > 0) return TRUE;
    library = it->second.library;
    state.loaded.erase(it);
  }
  // Closed after the lock is released, since the library's destructors may call back into these
  // functions.
  if (library) dlclose(library);
  return TRUE;
}

FARPROC GetProcAddressW(HMODULE hModule, LPCWSTR lpProcName) {
  if (!lpProcName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Values below 0x10000 are ordinals, not addresses, so this test must come before anything reads
  // the name as a string.
  if (IS_INTRESOURCE(lpProcName)) {
    return getProc(hModule, nullptr, static_cast<WORD>(reinterpret_cast<uintptr_t>(lpProcName)));
  }
  const std::string name = toUtf8(lpProcName);
  return getProc(hModule, name.c_str(), 0);
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  if (!lpProcName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (IS_INTRESOURCE(lpProcName)) {
    return getProc(hModule, nullptr, static_cast<WORD>(reinterpret_cast<uintptr_t>(lpProcName)));
  }
  return getProc(hModule, lpProcName, 0);
}

// Finds a module without adding a reference, so the result must not be balanced with FreeLibrary.
HMODULE GetModuleHandleW(LPCWSTR lpModuleName) {
  if (!lpModuleName) return kProgramInstance;
  const std::u16string name = moduleBaseName(lpModuleName);
  // The program matches by file name with its extension: "demo.exe" finds it, while "demo" is
  // completed to "demo.dll" and searched among the loaded modules.
  if (equalsNoCase(u"\\Windows\\" + name, programDevicePath())) return kProgramInstance;
  ModuleState& state = modules();
  std::lock_guard lock(state.mutex);
  for (auto& [id, m] : state.loaded) {
    if (equalsNoCase(m.entry.ceName, name)) return reinterpret_cast<HMODULE>(id);
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
  std::u16string path;
  if (!hModule || hModule == kProgramInstance) {
    path = programDevicePath();
  } else {
    ModuleState& state = modules();
    std::lock_guard lock(state.mutex);
    auto it = state.loaded.find(reinterpret_cast<uintptr_t>(hModule));
    if (it == state.loaded.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    }
    // Uses the table's spelling of the name, not the caller's spelling or the host file's
    // location.
    path = u"\\Windows\\" + it->second.entry.ceName;
  }
  if (!lpFilename || nSize == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // "\Windows\gx.dll" has 15 characters and needs nSize 16. With nSize 10, nine characters and the
  // terminator are written and 10 is returned; a full copy returns the length without the
  // terminator.
  if (path.size() + 1 > nSize) {
    std::copy_n(path.begin(), nSize - 1, lpFilename);
    lpFilename[nSize - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return nSize;
  }
  std::copy(path.begin(), path.end(), lpFilename);
  lpFilename[path.size()] = 0;
  return static_cast<DWORD>(path.size());
}

// The device folder, its storage cards and the mapping of device paths onto fs/.
#include "platform/linux/kernel/device.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string_view>

#include "platform/kernel.h"
#include "platform/linux/kernel/device_control.h"
#include "platform/linux/kernel/environment.h"
#include "platform/linux/kernel/kernel_internal.h"
#include "platform/linux/kernel/modules.h"
#include "platform/linux/kernel/utf.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

// Decides which host folder is the device and turns device paths into host paths below its fs
// folder. Most accessors go through currentFolder, which works out the choice anew on each call,
// creates the folders when it differs and, on a switch, has the state kept for the old device
// dropped. The card list is a file shared between processes: readers cache it by its stat data,
// writers replace it under a file lock. devicePathToHost checks the text first, then the program's
// own path, then the cards, and last walks the disk one component at a time.
struct DeviceState {
  std::mutex mutex;
  std::optional<fs::path> chosen;  // setDeviceFolder
  fs::path folder;                 // empty until first use
  // Goes up when one folder replaces another; the first choice leaves it at 1.
  uint32_t generation = 1;
};

DeviceState& deviceState() {
  // Never deleted, so code that runs during static destruction can still ask for the folder.
  static DeviceState* s = new DeviceState();
  return *s;
}

fs::path defaultDeviceFolder() {
  // A relative XDG_DATA_HOME is passed over. After it come HOME, the user's entry in the password
  // database, and /tmp.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
    return fs::path(xdg) / "camera-device";
  const char* home = std::getenv("HOME");
  std::string homeDir = home && *home ? home : "";
  if (homeDir.empty()) {
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) homeDir = pw->pw_dir;
  }
  if (homeDir.empty()) homeDir = "/tmp";
  return fs::path(homeDir) / ".local" / "share" / "camera-device";
}

void createDeviceFolders(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder / "fs", ec);
  fs::create_directories(folder / "state", ec);
  fs::create_directories(folder / "run", ec);
  // Sockets and lock files of the device's processes: this user only.
  fs::permissions(folder / "run", fs::perms::owner_all, fs::perm_options::replace, ec);
}

// setDeviceFolder's choice, else CAMERA_DEVICE, else the default; absolute. Lock held by the caller.
fs::path wantedFolderLocked(const DeviceState& s) {
  fs::path wanted;
  if (s.chosen) {
    wanted = *s.chosen;
  } else if (auto env = environmentValue(EnvVar::kDevice)) {
    wanted = fs::path(*env);
  } else {
    wanted = defaultDeviceFolder();
  }
  std::error_code ec;
  // Normalised so that "/a/./dev" and "/a/dev" compare equal and do not look like a switch of
  // device. Symbolic links are not resolved.
  return fs::absolute(wanted, ec).lexically_normal();
}

// Re-reads the folder choice; a change forgets what the kernel kept of the previous device.
fs::path currentFolder() {
  DeviceState& s = deviceState();
  bool changed = false;
  fs::path folder;
  {
    std::lock_guard lock(s.mutex);
    const fs::path wanted = wantedFolderLocked(s);
    if (wanted != s.folder) {
      // The first use has no previous device, so there is nothing to reset.
      changed = !s.folder.empty();
      s.folder = wanted;
      createDeviceFolders(wanted);
      if (changed) ++s.generation;
    }
    folder = s.folder;
  }
  // Done after the lock is released, so the device mutex is not held while resetCardCache takes
  // its own.
  if (changed) {
    resetStorageState();
    resetCardCache();
    resetModuleTableCache();
  }
  return folder;
}

// ---- Cards: "<device>/state/cards", one "inserted\t<name>" or "removed\t<name>" per line ----

struct CardCache {
  std::mutex mutex;
  bool valid = false;
  // Each rewrite renames a new file into place, so the inode can tell two versions apart even when
  // size and time agree.
  ino_t inode = 0;
  off_t size = 0;
  timespec mtime{};
  CardState state;
};

CardCache& cardCache() {
  static CardCache* c = new CardCache();
  return *c;
}

// Lines without a tab, with another kind or with an empty name are skipped. A stream that did not
// open gives two empty lists.
CardState parseCards(std::istream& in) {
  CardState state;
  std::string line;
  while (std::getline(in, line)) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    const std::string kind = line.substr(0, tab);
    std::u16string name = toUtf16(line.substr(tab + 1));
    if (name.empty()) continue;
    if (kind == "inserted") {
      state.inserted.push_back(std::move(name));
    } else if (kind == "removed") {
      state.removed.push_back(std::move(name));
    }
  }
  const auto byFolded = [](const std::u16string& a, const std::u16string& b) {
    return foldCase(a) < foldCase(b);
  };
  std::sort(state.inserted.begin(), state.inserted.end(), byFolded);
  std::sort(state.removed.begin(), state.removed.end(), byFolded);
  return state;
}

// The name becomes one folder directly below fs, so separators are refused. Control characters are
// too, since a tab or newline would break the line format of the cards file.
bool validCardName(std::u16string_view name) {
  if (name.empty() || name.size() > 255 || name == u"." || name == u"..") return false;
  for (char16_t c : name) {
    if (c < 0x20 || c == u'\\' || c == u'/' || c == u'<' || c == u'>' || c == u':' || c == u'"' ||
        c == u'|' || c == u'*' || c == u'?') {
      return false;
    }
  }
  return true;
}

// Leaves out '*' and '?', which the caller judges by position, and the separators, which are
// already split off.
bool invalidNameChar(char16_t c) {
  return c < 0x20 || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'|';
}

bool hasWildcard(std::u16string_view s) {
  return s.find_first_of(u"*?") != std::u16string_view::npos;
}

// Names the device compares only by ASCII letters: no other character folds onto ASCII, so such a
// name can match only an ASCII entry of the same length.
bool isAscii(std::u16string_view name) {
  return std::all_of(name.begin(), name.end(), [](char16_t c) { return c < 0x80; });
}

// Comparing bytes with UTF-16 units by length works only because name is ASCII; an entry with any
// byte from 0x80 up is no match.
bool equalsNoCaseAscii(std::string_view entry, std::u16string_view name) {
  if (entry.size() != name.size()) return false;
  for (size_t i = 0; i < entry.size(); ++i) {
    const auto c = static_cast<unsigned char>(entry[i]);
    if (c >= 0x80 || foldCase(static_cast<char16_t>(c)) != foldCase(name[i])) return false;
  }
  return true;
}

struct MatchedEntry {
  std::string name;
  bool isLink = false;
};

// The host name of the entry of dir that matches the device name without regard to case.
std::optional<MatchedEntry> matchEntry(const fs::path& dir, std::u16string_view name) {
  const std::string exact = toUtf8(name);
  struct stat st {};
  // The exact spelling comes first: it spares reading the folder and wins when the host holds both
  // "Foo" and "foo". lstat also finds a link whose target is missing.
  if (lstat((dir / exact).c_str(), &st) == 0) return MatchedEntry{exact, S_ISLNK(st.st_mode)};
  DIR* d = opendir(dir.c_str());
  if (!d) return std::nullopt;
  const bool ascii = isAscii(name);
  const std::u16string folded = ascii ? std::u16string() : foldCase(name);
  std::optional<MatchedEntry> found;
  while (dirent* e = readdir(d)) {
    const std::string_view entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    // An ASCII name is compared without converting each entry; otherwise both sides are folded.
    // Among several spellings the first that readdir returns is taken.
    if (ascii ? equalsNoCaseAscii(entry, name) : foldCase(toUtf16(entry)) == folded) {
      found = MatchedEntry{std::string(entry), false};
      break;
    }
  }
  closedir(d);
  if (found && lstat((dir / found->name).c_str(), &st) == 0) found->isLink = S_ISLNK(st.st_mode);
  return found;
}

// Compares whole components, so /dev1/fs2 is not within /dev1/fs, as a plain text prefix would
// have it. The root itself counts as within.
bool isWithin(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

}  // namespace

namespace {

// A folder of the device, made again if someone removed it meanwhile.
fs::path ensuredSubfolder(const char* name) {
  const fs::path folder = currentFolder();
  const fs::path sub = folder / name;
  struct stat st {};
  if (stat(sub.c_str(), &st) != 0) createDeviceFolders(folder);
  return sub;
}

}  // namespace

fs::path deviceFolder() {
  return currentFolder();
}
// Only works out the choice: unlike deviceFolder it creates no folder and resets no cache.
fs::path wantedDeviceFolder() {
  DeviceState& s = deviceState();
  std::lock_guard lock(s.mutex);
  return wantedFolderLocked(s);
}
fs::path deviceFsFolder() {
  return ensuredSubfolder("fs");
}
fs::path deviceRunFolder() {
  return ensuredSubfolder("run");
}
// Creates nothing, so a caller can ask whether the device has a run folder without bringing one
// about.
std::optional<fs::path> existingDeviceRunFolder() {
  DeviceState& s = deviceState();
  fs::path run;
  {
    std::lock_guard lock(s.mutex);
    run = wantedFolderLocked(s) / "run";
  }
  struct stat st {};
  if (stat(run.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return run;
}
fs::path deviceStateFolder() {
  return ensuredSubfolder("state");
}
fs::path deviceRegistryPath() {
  return currentFolder() / "registry.db";
}
fs::path deviceTracePath() {
  return currentFolder() / "trace.log";
}

void setDeviceFolder(const fs::path& folder) {
  {
    DeviceState& s = deviceState();
    std::lock_guard lock(s.mutex);
    s.chosen = folder;
  }
  // Applies the choice at once. The lock must be gone by now, because currentFolder takes the same
  // non-recursive mutex.
  currentFolder();
}

uint32_t deviceGeneration() {
  // Called for its effect: a changed choice is counted before the number is read.
  currentFolder();
  DeviceState& s = deviceState();
  std::lock_guard lock(s.mutex);
  return s.generation;
}

CardState cardState() {
  // Worked out before the cache lock is taken: a switch of folder in here calls resetCardCache,
  // which locks the same mutex and would deadlock.
  const fs::path file = deviceStateFolder() / "cards";
  CardCache& c = cardCache();
  std::lock_guard lock(c.mutex);
  struct stat st {};
  if (stat(file.c_str(), &st) != 0) {
    c.valid = false;
    return {};
  }
  if (c.valid && st.st_ino == c.inode && st.st_size == c.size && st.st_mtim.tv_sec == c.mtime.tv_sec &&
      st.st_mtim.tv_nsec == c.mtime.tv_nsec) {
    return c.state;
  }
  // The stat data stored below was taken before this read. If the file is replaced in between, it
  // describes the older version, so the next call sees a difference and parses again.
  std::ifstream in(file);
  c.state = parseCards(in);
  c.valid = true;
  c.inode = st.st_ino;
  c.size = st.st_size;
  c.mtime = st.st_mtim;
  return c.state;
}

void resetCardCache() {
  CardCache& c = cardCache();
  std::lock_guard lock(c.mutex);
  c.valid = false;
}

std::vector<std::u16string> insertedCards() {
  return cardState().inserted;
}

// Moves a card to the inserted or the removed list and rewrites the whole file. A removed card
// stays listed and its folder keeps its files, so inserting it again brings them back.
bool setCardInserted(std::u16string_view name, bool inserted) {
  if (!validCardName(name)) return false;
  const fs::path stateDir = deviceStateFolder();
  // Other processes of the device change the file too; one at a time.
  const int lockFd = open((stateDir / "cards.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lockFd < 0) return false;
  // A signal can interrupt the wait, which is then taken up again; any other error gives up.
  while (flock(lockFd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      close(lockFd);
      return false;
    }
  }
  CardState state;
  {
    std::ifstream in(stateDir / "cards");
    // Read from the file under the lock, not from the cache, so a change another process has just
    // made is kept.
    state = parseCards(in);
  }
  // A card keeps the spelling it was first inserted with.
  std::u16string cardName(name);
  for (const auto* list : {&state.inserted, &state.removed}) {
    for (const auto& known : *list) {
      // With "SD Card" listed, a call for "sd card" goes on with "SD Card".
      if (equalsNoCase(known, name)) cardName = known;
    }
  }
  // Taken out of both lists before it is added to one, so repeated calls leave a single entry.
  std::erase_if(state.inserted, [&](const auto& n) { return equalsNoCase(n, cardName); });
  std::erase_if(state.removed, [&](const auto& n) { return equalsNoCase(n, cardName); });
  (inserted ? state.inserted : state.removed).push_back(cardName);

  bool ok = true;
  if (inserted) {
    std::error_code ec;
    // The folder comes before the list, so a card is not announced as inserted when its folder
    // could not be made. An existing folder is no error.
    fs::create_directories(deviceFsFolder() / toUtf8(cardName), ec);
    ok = !ec;
  }
  if (ok) {
    std::ostringstream out;
    for (const auto& n : state.inserted) out << "inserted\t" << toUtf8(n) << "\n";
    for (const auto& n : state.removed) out << "removed\t" << toUtf8(n) << "\n";
    const fs::path temp = stateDir / "cards.new";
    {
      std::ofstream file(temp, std::ios::trunc);
      file << out.str();
      ok = static_cast<bool>(file.flush());
    }
    std::error_code ec;
    // Readers take no file lock; the rename lets them see either the old list or the new one.
    if (ok) fs::rename(temp, stateDir / "cards", ec);
    ok = ok && !ec;
  }
  // Closing the descriptor releases the lock, so it has to wait until the rename is done.
  close(lockFd);
  resetCardCache();
  return ok;
}

HostPath devicePathToHost(LPCWSTR devicePath) {
  // Tested here because building a string_view from a null pointer is undefined.
  if (!devicePath) {
    HostPath result;
    result.error = ERROR_BAD_PATHNAME;
    return result;
  }
  return devicePathToHost(std::u16string_view(devicePath));
}

// A name that does not exist is no error: the result is the host path it would have, so callers
// can create it. On failure error tells why and path stays empty.
HostPath devicePathToHost(std::u16string_view devicePath, bool allowWildcards) {
  HostPath result;
  if (devicePath.empty()) {
    result.error = ERROR_BAD_PATHNAME;
    return result;
  }
  // The limit includes the terminating zero, so the longest path taken has MAX_PATH - 1 units.
  if (devicePath.size() >= MAX_PATH) {
    result.error = ERROR_FILENAME_EXCED_RANGE;
    return result;
  }
  std::vector<std::u16string_view> parts;
  size_t start = 0;
  // Runs one step past the end to close the last part. Empty parts are dropped, so "\Windows\\a\"
  // gives "Windows" and "a".
  for (size_t i = 0; i <= devicePath.size(); ++i) {
    if (i == devicePath.size() || devicePath[i] == u'\\' || devicePath[i] == u'/') {
      if (i > start) parts.push_back(devicePath.substr(start, i - start));
      start = i + 1;
    }
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::u16string_view part = parts[i];
    // Refused, not resolved; the link check further down relies on no component stepping upwards.
    if (part == u"." || part == u"..") {
      result.error = ERROR_BAD_PATHNAME;
      return result;
    }
    if (part.size() > 255) {
      result.error = ERROR_FILENAME_EXCED_RANGE;
      return result;
    }
    // Wildcards are accepted in the last component alone: "\Windows\*.txt" passes, "\*\a.txt" does
    // not.
    const bool wildcardsHere = allowWildcards && i + 1 == parts.size();
    for (char16_t c : part) {
      if (invalidNameChar(c) || (!wildcardsHere && (c == u'*' || c == u'?'))) {
        result.error = ERROR_INVALID_NAME;
        return result;
      }
    }
  }

  const fs::path fsRoot = deviceFsFolder();
  if (parts.empty()) {
    result.path = fsRoot;
    result.isDeviceRoot = true;
    return result;
  }

  // Rebuilt with single backslashes, so "/Windows//a.exe" compares as "\Windows\a.exe".
  std::u16string normalised;
  for (auto part : parts) {
    normalised += u'\\';
    normalised += part;
  }
  if (equalsNoCase(normalised, programDevicePath())) {
    result.path = executablePath();
    result.name = std::u16string(parts.back());
    result.isProgram = true;
    return result;
  }

  const CardState cards = cardState();
  // Must come before the walk, which would still find the card's folder on disk. The card itself
  // is a missing file, anything below it a missing path.
  for (const auto& removed : cards.removed) {
    if (equalsNoCase(parts[0], removed)) {
      result.error = parts.size() == 1 ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
      return result;
    }
  }
  for (const auto& card : cards.inserted) {
    if (equalsNoCase(parts[0], card)) {
      result.root = card;
      result.isStorageRoot = parts.size() == 1;
    }
  }

  // Every component below fs/ is a plain entry or a missing name (never "." or ".."), so only a
  // symbolic link can lead outside: the root's own resolution is needed just for those.
  std::error_code ec;
  std::optional<fs::path> canonicalRoot;
  std::error_code rootError;
  const auto within = [&](const fs::path& target) {
    // Resolved at most once. If that fails, rootError stays set and every later link is refused as
    // well.
    if (!canonicalRoot) canonicalRoot = fs::canonical(fsRoot, rootError);
    return !rootError && isWithin(target, *canonicalRoot);
  };
  fs::path current = fsRoot;
  bool missing = false;
  bool linked = false;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::u16string_view part = parts[i];
    std::optional<MatchedEntry> entry;
    // Below a missing component nothing is looked up. A final pattern is not either, since a host
    // file may really be called "*".
    if (!missing && !(allowWildcards && i + 1 == parts.size() && hasWildcard(part)))
      entry = matchEntry(current, part);
    if (entry) {
      current /= entry->name;
      result.name = toUtf16(entry->name);
      if (entry->isLink) {
        linked = true;
        const fs::path target = fs::canonical(current, ec);
        // canonical fails on a link whose target is missing, so such a link is denied, not treated
        // as a free name.
        if (ec || !within(target)) {
          // Starts from a blank result, so no card root or name found so far goes out with the
          // error.
          result = HostPath{};
          result.error = ERROR_ACCESS_DENIED;
          return result;
        }
      }
    } else {
      missing = true;
      current /= toUtf8(part);
      result.name = std::u16string(part);
    }
  }
  if (linked) {
    // Checks the path as a whole once a link was followed; the weak form allows a tail that does
    // not exist yet.
    const fs::path resolved = fs::weakly_canonical(current, ec);
    if (ec || !within(resolved)) {
      result = HostPath{};
      result.error = ERROR_ACCESS_DENIED;
      return result;
    }
  }
  // The path keeps its links unresolved and uses the spelling on disk for every component that was
  // found.
  result.path = current;
  return result;
}

}  // namespace platform

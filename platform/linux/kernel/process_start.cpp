// CreateProcessW on the simulated device: the program table maps each device program to the
// start recorder or to a host program, started without a shell.
#include "platform/linux/kernel/process_start.h"

#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "platform/kernel.h"
#include "platform/linux/kernel/device.h"
#include "platform/linux/kernel/handles.h"
#include "platform/linux/kernel/kernel_internal.h"
#include "platform/linux/kernel/modules.h"
#include "platform/linux/kernel/utf.h"
#include "platform/messaging.h"
#include "platform/process.h"

// Turns CreateProcessW into either a recorded start or a real host process, as the program table
// decides. The image name becomes a device path, findProgram looks it up in a freshly read table,
// and the entry's kind selects recordStart or spawnHost. Both paths share ProcessObject: a
// recorded start is born ended, while a host child is ended later by a detached thread that waits
// for it. The recorder appends escaped, tab-separated lines to one file, and startedProgramsText
// turns them back into text. The messaging functions at the end go through the same
// CreateProcessW.
extern char** environ;

namespace platform {

namespace fs = std::filesystem;

namespace {

constexpr char16_t kWindowsFolder[] = u"\\Windows\\";

// Both handles that CreateProcessW returns refer to one such object. ended goes from false to true
// once and never back, so a handle stays signalled after the program's end.
class ProcessObject final : public Waitable {
 public:
  std::string_view kind() const override { return "process"; }
  bool isSignalled(DWORD /*threadId*/) const override { return ended; }
  // Both under the dispatcher lock.
  bool ended = false;
  // STILL_ACTIVE is 259 in the Windows API. A host exit status fits in 0 to 255, so a finished
  // child cannot be mistaken for a running one.
  DWORD exitCode = STILL_ACTIVE;
};

// A recorded start has no host process to take an id from, so it gets one from this counter:
// 0x10000, then 0x10004, and so on.
std::atomic<DWORD> g_nextRecordedId{0x10000};

fs::path startedFile() { return deviceStateFolder() / "programs" / "started"; }

// Keeps a record on one line: the characters that would break it are written as %XX.
std::string escapeField(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // The percent sign must be escaped too, or text that already contains "%09" would come back as
    // a tab. For example, "50%" followed by a tab is stored as "50%25%09".
    if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += '%';
      out += kHex[(static_cast<unsigned char>(c) >> 4) & 0xF];
      out += kHex[static_cast<unsigned char>(c) & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

std::string unescapeField(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Both characters after the percent sign must exist. A percent sign too close to the end, or
    // one followed by something that is not hexadecimal, is copied unchanged.
    if (text[i] == '%' && i + 2 < text.size()) {
      const std::string hex(text.substr(i + 1, 2));
      char* end = nullptr;
      const long v = std::strtol(hex.c_str(), &end, 16);
      // strtol stops at the first character it cannot use, so this holds only if it consumed both.
      if (end == hex.c_str() + 2) {
        out += static_cast<char>(v);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// Splitting comes before unescaping, so an escaped tab stays inside its field. A line with n tabs
// gives n + 1 fields, and an empty line gives one empty field.
std::vector<std::string> splitFields(const std::string& line) {
  std::vector<std::string> fields;
  size_t at = 0;
  while (true) {
    const size_t tab = line.find('\t', at);
    fields.push_back(unescapeField(std::string_view(line).substr(at, tab == std::string::npos ? tab : tab - at)));
    if (tab == std::string::npos) return fields;
    at = tab + 1;
  }
}

// Table lines follow the quoting rules of splitCommandLine, so a program path with blanks can be
// quoted. nullopt stands for blank lines, comments and malformed lines alike; readTable tells them
// apart.
std::optional<ProgramEntry> parseTableLine(const std::string& line) {
  const std::vector<std::u16string> words = splitCommandLine(toUtf16(line));
  if (words.empty() || words[0].starts_with(u"#")) return std::nullopt;
  if (words.size() < 2) return std::nullopt;
  ProgramEntry entry{.program = programDevicePathFor(words[0]), .kind = toUtf8(words[1]), .hostCommand = {}};
  // The host program is the rest of the second word, and later words are its fixed arguments:
  // "exec:viewer -f" gives the kind "exec" and the command {"viewer", "-f"}. An empty host name is
  // refused, so an exec entry has at least one element in hostCommand; spawnHost and the trace in
  // CreateProcessW rely on that.
  if (entry.kind.starts_with("exec:")) {
    std::string host = entry.kind.substr(5);
    entry.kind = "exec";
    if (host.empty()) return std::nullopt;
    entry.hostCommand.push_back(std::move(host));
    for (size_t i = 2; i < words.size(); ++i) entry.hostCommand.push_back(toUtf8(words[i]));
  } else if ((entry.kind != "record" && entry.kind != "missing") || words.size() != 2) {
    return std::nullopt;
  }
  return entry;
}

// A file that cannot be opened yields no lines and leaves the table as it is, so either program
// table may be absent.
void readTable(const fs::path& file, std::vector<ProgramEntry>& table) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    auto entry = parseTableLine(line);
    if (!entry) {
      // Only lines with real content are traced; blank lines and comments are dropped silently.
      const size_t first = line.find_first_not_of(" \t\r");
      if (first != std::string::npos && line[first] != '#')
        traceKernel(toUtf16("program table " + file.string() + ": line ignored: " + line));
      continue;
    }
    // Removing the earlier entry first keeps at most one per program, whatever the letter case,
    // and lets the last line win, both within a file and across files.
    std::erase_if(table, [&](const ProgramEntry& e) { return equalsNoCase(e.program, entry->program); });
    table.push_back(std::move(*entry));
  }
}

// The files the command line names, as the program would find them at its start.
std::vector<std::pair<std::u16string, uintmax_t>> namedFiles(const std::vector<std::u16string>& args) {
  std::vector<std::pair<std::u16string, uintmax_t>> files;
  for (const std::u16string& arg : args) {
    // Only arguments that begin with a backslash count as device paths. An option with a path
    // glued to it, such as "-f\a.jpg", is not examined.
    if (!arg.starts_with(u"\\")) continue;
    const HostPath host = devicePathToHost(std::u16string_view(arg));
    std::error_code ec;
    // A path that does not resolve, or names a folder or nothing at all, is left out without
    // failing the start.
    if (!host.ok() || !fs::is_regular_file(host.path, ec)) continue;
    const uintmax_t size = fs::file_size(host.path, ec);
    if (!ec) files.emplace_back(arg, size);
  }
  return files;
}

// Builds the whole record in memory before writing: one "start" line, then a "file" line for each
// named file with its size at this moment. Returns false if it cannot be stored, which
// CreateProcessW reports as ERROR_WRITE_FAULT.
bool recordStart(const std::u16string& program, std::u16string_view commandLine) {
  std::error_code ec;
  // The error is not examined here because the open below fails if the folder is still absent.
  fs::create_directories(startedFile().parent_path(), ec);
  std::string record = "start\t" + escapeField(toUtf8(program)) + "\t" + escapeField(toUtf8(commandLine)) + "\n";
  for (const auto& [path, size] : namedFiles(splitCommandLine(commandLine)))
    record += "file\t" + escapeField(toUtf8(path)) + "\t" + std::to_string(size) + "\n";
  // One append per start, so the starts of several programs of the device never interleave.
  const int fd = ::open(startedFile().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // A partial write counts as a failure too, since the record would be cut short.
  const bool ok = ::write(fd, record.data(), record.size()) == static_cast<ssize_t>(record.size());
  ::close(fd);
  return ok;
}

// The host program with its fixed arguments, then the command line's arguments, each device path
// turned into its host path.
std::vector<std::string> hostArguments(const ProgramEntry& entry, std::u16string_view commandLine) {
  std::vector<std::string> argv = entry.hostCommand;
  for (const std::u16string& arg : splitCommandLine(commandLine)) {
    if (arg.starts_with(u"\\")) {
      const HostPath host = devicePathToHost(std::u16string_view(arg));
      // The device root and paths that do not resolve fall through and are passed on in their
      // device spelling.
      if (host.ok() && !host.isDeviceRoot) {
        argv.push_back(host.path.string());
        continue;
      }
    }
    argv.push_back(toUtf8(arg));
  }
  return argv;
}

// 0 with the child's id, or the error of the spawn.
int spawnHost(const std::vector<std::string>& args, pid_t* pid) {
  // The array holds pointers into args, so args must stay alive and unchanged until the spawn
  // returns. exec needs the closing null pointer.
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input reads as empty, so the program cannot take the camera's terminal input.
  // Descriptors 1 and 2 are inherited.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Relative paths of the program land in the device's file system, not where the camera started.
  posix_spawn_file_actions_addchdir_np(&actions, deviceFsFolder().c_str());
  // The program's sockets, registry and trace log stay its own.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // The file actions run in the child in the order they were added, before the program is
  // executed. A name without a slash is searched for in PATH. The error number is the return
  // value; errno is not used.
  const int error = posix_spawnp(pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return error;
}

// Both fields change under the dispatcher lock before the waiters are notified, so a thread woken
// by the end also finds the final exit code.
void finish(const std::shared_ptr<ProcessObject>& process, DWORD exitCode) {
  auto lock = lockDispatcher();
  process->ended = true;
  process->exitCode = exitCode;
  notifyWaitersLocked();
}

// The thread holds its own reference, so the object outlives the closing of all handles. Waiting
// also reaps the child, which would otherwise remain as a zombie, even when the caller asked for
// no handles.
void watchChild(std::shared_ptr<ProcessObject> process, pid_t pid) {
  // The child ends on its own time; this thread only turns its end into the handle's signal.
  std::thread([process = std::move(process), pid] {
    pthread_setname_np(pthread_self(), "process-wait");
    int status = 0;
    pid_t r;
    do {
      // A signal may interrupt the wait; only EINTR is retried.
      r = ::waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    // 1 remains if waitpid fails. A child killed by a signal gets 128 plus the signal number, as
    // shells report it: signal 9 gives 137.
    DWORD code = 1;
    if (r == pid && WIFEXITED(status)) code = static_cast<DWORD>(WEXITSTATUS(status));
    if (r == pid && WIFSIGNALED(status)) code = 128u + static_cast<DWORD>(WTERMSIG(status));
    finish(process, code);
  }).detach();
}

}  // namespace

// The result holds arguments only, with no program name in front. A quoted part joins the text
// next to it, so a"b c"d is the single argument ab cd, and a pair of quotes alone gives an empty
// argument. An unclosed quote runs to the end of the line.
std::vector<std::u16string> splitCommandLine(std::u16string_view commandLine) {
  std::vector<std::u16string> args;
  size_t at = 0;
  while (true) {
    while (at < commandLine.size() && (commandLine[at] == u' ' || commandLine[at] == u'\t')) ++at;
    if (at >= commandLine.size()) return args;
    std::u16string arg;
    bool quoted = false;
    while (at < commandLine.size() && (quoted || (commandLine[at] != u' ' && commandLine[at] != u'\t'))) {
      if (commandLine[at] == u'"')
        quoted = !quoted;
      else
        arg += commandLine[at];
      ++at;
    }
    args.push_back(std::move(arg));
  }
}

// Applying this to its own result changes nothing, so CreateProcessW and findProgram can both call
// it on the same name.
std::u16string programDevicePathFor(std::u16string_view imageName) {
  std::u16string path(imageName);
  if (path.find(u'\\') == std::u16string::npos) path = kWindowsFolder + path;
  const size_t slash = path.rfind(u'\\');
  // The search starts at the last backslash, so a dot in a folder name does not count as an
  // extension: "\a.b\prog" becomes "\a.b\prog.exe".
  if (path.find(u'.', slash) == std::u16string::npos) path += u".exe";
  return path;
}

std::vector<ProgramEntry> programTable() {
  std::vector<ProgramEntry> table;
  readTable(resourcePackFolder() / "programs.txt", table);
  readTable(deviceFolder() / "programs.txt", table);
  return table;
}

std::optional<ProgramEntry> findProgram(std::u16string_view program) {
  const std::u16string path = programDevicePathFor(program);
  for (ProgramEntry& entry : programTable()) {
    if (equalsNoCase(entry.program, path)) {
      // A "missing" entry acts like no entry. A line of this kind in the device's table therefore
      // hides a program that the pack's table offers.
      if (entry.kind == "missing") return std::nullopt;
      return std::move(entry);
    }
  }
  return std::nullopt;
}

// Returns empty text when nothing was recorded. Blocks are separated by a blank line and the last
// newline is dropped. The argument lines are not stored; they are derived again from the recorded
// command line.
std::string startedProgramsText() {
  std::ifstream in(startedFile());
  std::ostringstream out;
  std::string line;
  bool first = true;
  while (std::getline(in, line)) {
    const std::vector<std::string> f = splitFields(line);
    // Lines of another shape are skipped, so one damaged line does not spoil the rest.
    if (f.size() == 3 && f[0] == "start") {
      if (!first) out << "\n";
      first = false;
      out << "program " << f[1] << "\ncommand-line " << f[2] << "\n";
      for (const std::u16string& arg : splitCommandLine(toUtf16(f[2]))) out << "argument " << toUtf8(arg) << "\n";
    } else if (f.size() == 3 && f[0] == "file") {
      out << "file " << f[1] << " " << f[2] << "\n";
    }
  }
  std::string text = out.str();
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

void clearStartedPrograms() {
  std::error_code ec;
  fs::remove(startedFile(), ec);
}

}  // namespace platform

using namespace platform;

BOOL CreateProcessW(LPCWSTR pszImageName, LPCWSTR pszCmdLine, LPVOID psaProcess, LPVOID psaThread,
                    BOOL fInheritHandles, DWORD fdwCreate, LPVOID pvEnvironment, LPCWSTR pszCurDir,
                    LPVOID psiStartInfo, LPPROCESS_INFORMATION pProcInfo) {
  // Only the image name, the command line and the process information are supported. Any other
  // setting is refused rather than silently ignored.
  if (!pszImageName || !*pszImageName || psaProcess || psaThread || fInheritHandles || fdwCreate != 0 ||
      pvEnvironment || pszCurDir || psiStartInfo) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::u16string program = programDevicePathFor(fromWide(pszImageName));
  const std::u16string commandLine = pszCmdLine ? fromWide(pszCmdLine) : std::u16string();
  const std::optional<ProgramEntry> entry = findProgram(program);
  if (!entry) {
    traceKernel(u"CreateProcessW(" + program + u"): no such program on the device");
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  auto process = std::make_shared<ProcessObject>();
  DWORD id = 0;
  if (entry->kind == "record") {
    if (!recordStart(entry->program, commandLine)) {
      traceKernel(u"CreateProcessW(" + program + u"): the start cannot be recorded");
      SetLastError(ERROR_WRITE_FAULT);
      return FALSE;
    }
    // The object is not in the handle table yet, so no other thread can see it and these fields
    // need no lock.
    id = g_nextRecordedId.fetch_add(4);
    process->ended = true;
    process->exitCode = 0;
    traceKernel(u"CreateProcessW(" + entry->program + u", " + commandLine + u"): recorded");
  } else {
    // Only "exec" entries reach this branch: the parser accepts three kinds, and findProgram has
    // already dropped "missing".
    pid_t pid = 0;
    const int error = spawnHost(hostArguments(*entry, commandLine), &pid);
    if (error != 0) {
      traceKernel(u"CreateProcessW(" + entry->program + u"): host program " + toUtf16(entry->hostCommand[0]) +
                  u" cannot start: " + toUtf16(std::strerror(error)));
      SetLastError(ERROR_FILE_NOT_FOUND);
      return FALSE;
    }
    id = static_cast<DWORD>(pid);
    watchChild(process, pid);
    traceKernel(u"CreateProcessW(" + entry->program + u", " + commandLine + u"): host process " +
                toUtf16(std::to_string(pid)));
  }
  // Without a place for the handles none are created, and the start still counts as successful.
  if (!pProcInfo) return TRUE;
  HANDLE hProcess = insertHandle(process);
  // The thread handle is a second handle to the same object, so each must be closed separately and
  // waiting on either waits for the process.
  HANDLE hThread = hProcess ? insertHandle(process) : nullptr;
  if (!hThread) {
    if (hProcess) removeHandle(hProcess);
    return FALSE;  // the table is full; the last error says so
  }
  *pProcInfo = PROCESS_INFORMATION{.hProcess = hProcess, .hThread = hThread, .dwProcessId = id, .dwThreadId = id};
  return TRUE;
}

BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) {
  auto process = lookupHandleAs<ProcessObject>(hProcess);
  if (!process || !lpExitCode) {
    // A bad handle takes precedence when both arguments are wrong.
    SetLastError(process ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // ended and exitCode are written by the waiting thread, so they are read together under the
  // lock.
  auto lock = lockDispatcher();
  *lpExitCode = process->ended ? process->exitCode : STILL_ACTIVE;
  return TRUE;
}

namespace platform {

// Both arrays must have room for two elements: index 0 is the send entry, index 1 the album entry.
// The texts are string literals, so the caller must not free them.
int getMmsMenuInfoBuiltin(DWORD* padwFlags, LPCWSTR* papszTexts) {
  if (!padwFlags || !papszTexts) return -1;
  padwFlags[0] = 1;
  padwFlags[1] = 1;
  papszTexts[0] = u"Send via MMS";
  papszTexts[1] = u"Save to album";
  return 0;
}

HRESULT doMmsMenuCommandBuiltin(int nCommand, LPCWSTR pszPath) {
  // The path is placed between quotes below and splitCommandLine knows no escape for a quote, so a
  // path containing one would be split in the wrong place.
  if (!pszPath || !*pszPath || std::u16string_view(pszPath).find(u'"') != std::u16string_view::npos)
    return E_INVALIDARG;
  const char16_t* program = nCommand == MMS_MENU_COMMAND_SEND    ? u"\\Windows\\mms.exe"
                            : nCommand == MMS_MENU_COMMAND_ALBUM ? u"\\Windows\\pimg.exe"
                                                                 : nullptr;
  if (!program) return E_INVALIDARG;
  const std::u16string commandLine =
      (nCommand == MMS_MENU_COMMAND_SEND ? u"-attach \"" : u"-album \"") + std::u16string(pszPath) + u"\"";
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(program, commandLine.c_str(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi))
    return E_FAIL;
  // Closing the handles does not stop the program; the entry only starts it and does not wait for
  // its end.
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return S_OK;
}

}  // namespace platform

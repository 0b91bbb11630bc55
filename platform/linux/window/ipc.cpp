// Messages between the processes of a device: the per-process socket server and its client.
#include "platform/linux/window/ipc.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/kernel.h"
#include "platform/winuser.h"
#include "platform/linux/kernel/device.h"
#include "platform/linux/kernel/handles.h"
#include "platform/linux/window/control.h"
#include "platform/linux/window/remote_messages.h"
#include "platform/linux/window/window_system.h"
#include "platform/linux/window/window_table.h"
#include "platform/linux/window/window_trace.h"
#include "platform/linux/window/wire.h"

namespace platform::win::ipc {
namespace {

// Host milliseconds a peer may take to write or read a record on an open connection.
constexpr int kIoTimeoutMs = 5000;
// Connections served at once; further ones are refused until some end.
constexpr size_t kMaxConnections = 32;
// Checked on both sides: sendControl doesn't send a longer command, and serveControl answers one
// with kControlUsage before it reads a single argument.
constexpr uint32_t kMaxControlArgs = 64;
// Longest wait a sender may ask the receiver for (platform clock).
constexpr DWORD kMaxSendWaitMs = 600000;

// One bit for each optional part of a message record, so they combine in a single number: data
// plus erase is 1 | 4 = 5. encodeMessage and decodeMessage must agree on these values, since the
// two ends are separate processes.
constexpr uint32_t kFlagData = 1;
constexpr uint32_t kFlagRect = 2;
constexpr uint32_t kFlagErase = 4;

// Linux takes at most 15 characters here. A longer name makes the call fail and leaves the
// thread's old name, and the result is not looked at.
void nameThread(const char* name) {
  pthread_setname_np(pthread_self(), name);
}

// Loops because a stream socket may hand over a record in pieces. True means exactly size bytes
// arrived; a peer that closes early (0), a timeout and an error all give false, with the buffer
// perhaps partly filled.
bool readFull(int fd, void* buffer, size_t size) {
  auto* p = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::recv(fd, p + done, size - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Repeats until the socket has taken every byte, since one send may accept just a part.
bool writeFull(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // Without MSG_NOSIGNAL a peer that has already closed its end would raise SIGPIPE, which by
    // default ends the whole program; this way send fails and the caller gets false.
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Limits each single recv and send on the socket: 1500 becomes 1 s and 500000 us. Zero removes the
// limit, which sendMessage uses while it waits for a window procedure to finish. A limit that runs
// out shows up as a failed recv or send, so readFull and writeFull return false.
void setIoTimeout(int fd, int hostMs) {
  timeval tv{};
  tv.tv_sec = hostMs / 1000;
  tv.tv_usec = (hostMs % 1000) * 1000;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// Puts the header (magic, kind, payload length) before the payload. readFrame takes the three
// numbers apart in this same order, so change both together.
std::vector<uint8_t> frame(Kind kind, const std::vector<uint8_t>& payload) {
  WireWriter w;
  w.u32(kMagic);
  w.u32(static_cast<uint32_t>(kind));
  w.u32(static_cast<uint32_t>(payload.size()));
  w.bytes(payload.data(), payload.size());
  return w.take();
}

// Reads one frame; nullopt on a short, foreign or oversized one.
std::optional<std::pair<uint32_t, std::vector<uint8_t>>> readFrame(int fd, ServeResult* why = nullptr) {
  // On success why is left as the caller set it, so serveConnection's initial kServed stands.
  uint8_t header[kHeaderBytes];
  if (!readFull(fd, header, sizeof header)) {
    if (why) *why = ServeResult::kIoError;
    return std::nullopt;
  }
  WireReader r(header, sizeof header);
  const uint32_t magic = r.u32();
  const uint32_t kind = r.u32();
  const uint32_t length = r.u32();
  if (magic != kMagic) {
    if (why) *why = ServeResult::kBadRecord;
    return std::nullopt;
  }
  // Tested before the buffer is made, so a length claimed by the peer can't cause an allocation
  // above kMaxRecordBytes.
  if (length > kMaxRecordBytes) {
    windowTrace("refused a record of %u bytes (at most %u)", length, kMaxRecordBytes);
    if (why) *why = ServeResult::kRefusedSize;
    return std::nullopt;
  }
  std::vector<uint8_t> payload(length);
  if (length > 0 && !readFull(fd, payload.data(), length)) {
    if (why) *why = ServeResult::kIoError;
    return std::nullopt;
  }
  return std::make_pair(kind, std::move(payload));
}

// Fills a socket address for path; a path too long for sun_path goes through the folder's file
// descriptor (returned in dirFd for the caller to close).
bool makeAddress(const std::filesystem::path& path, sockaddr_un& address, int& dirFd) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  dirFd = -1;
  std::string text = path.string();
  // An equal length is already too long, because the terminating zero needs a byte of sun_path as
  // well.
  if (text.size() >= sizeof address.sun_path) {
    dirFd = ::open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return false;
    // Gives a short path such as /proc/self/fd/7/1234.sock that leads to the same socket. It
    // resolves just as long as dirFd is open, so the caller closes dirFd after its bind or
    // connect, and also when this function returns false.
    text = "/proc/self/fd/" + std::to_string(dirFd) + "/" + path.filename().string();
    if (text.size() >= sizeof address.sun_path) return false;
  }
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return true;
}

// Returns a connected socket that the caller must close, or -1. A process that has no socket, or
// has one but isn't listening, gives -1 too, which sendMessage reports as an invalid window
// handle.
int connectTo(int32_t pid) {
  if (pid <= 0) return -1;
  sockaddr_un address;
  int dirFd = -1;
  if (!makeAddress(socketPath(pid), address, dirFd)) {
    if (dirFd >= 0) ::close(dirFd);
    return -1;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int result = -1;
  if (fd >= 0) {
    do {
      result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
  }
  if (dirFd >= 0) ::close(dirFd);
  if (result != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

// Reads what encodeReply wrote, in the same order. A reply of the wrong length counts as no answer
// and gives the same error as a peer that has gone away.
MessageReply decodeReply(const std::vector<uint8_t>& payload) {
  WireReader r(payload);
  MessageReply reply;
  reply.status = r.u32();
  reply.result = r.i64();
  if (!r.atEnd()) return MessageReply{ERROR_INVALID_WINDOW_HANDLE, 0};
  return reply;
}

std::vector<uint8_t> encodeReply(const MessageReply& reply) {
  WireWriter w;
  w.u32(reply.status);
  w.i64(reply.result);
  return w.take();
}

MessageReply readMessageReply(int fd) {
  auto reply = readFrame(fd);
  if (!reply) return MessageReply{ERROR_INVALID_WINDOW_HANDLE, 0};
  return decodeReply(reply->second);
}

// Serves a message record from another process. Nothing in the record is trusted: the crossing
// table decides what the receiver's window procedure gets, and a pointer it gets always points at
// bytes that came with the record.
MessageReply serveMessage(uint32_t kind, const std::vector<uint8_t>& payload, DWORD senderPid) {
  auto record = decodeMessage(payload);
  if (!record) return MessageReply{ERROR_INVALID_PARAMETER, 0};
  // An invalidation is carried out here on the connection thread and skips both the crossing table
  // and deliverRemote. Without a rectangle the null pointer stands for the whole client area.
  if (kind == static_cast<uint32_t>(Kind::kInvalidate)) {
    const HWND hwnd = WindowIdToHandle(record->target);
    if (!WindowSystem::get().find(record->target)) return MessageReply{ERROR_INVALID_WINDOW_HANDLE, 0};
    InvalidateRect(hwnd, record->hasRect ? &record->rect : nullptr, record->erase ? TRUE : FALSE);
    return MessageReply{};
  }
  const RemoteCrossing crossing = remoteCrossing(record->msg);
  if (crossing == RemoteCrossing::kRefused) {
    windowTrace("message 0x%04X from another process refused: it carries memory or handles of the sender",
                record->msg);
    return MessageReply{ERROR_INVALID_MESSAGE, 0};
  }
  const bool marshalled = crossing == RemoteCrossing::kMarshalled;
  // Only a marshalled message has data, and a message with data is only sent (a post or a notice
  // would outlive the data). WM_COPYDATA always comes with its data.
  const bool isSend = kind == static_cast<uint32_t>(Kind::kSend);
  if ((record->hasData && (!marshalled || !isSend)) || (record->msg == WM_COPYDATA && !record->hasData)) {
    return MessageReply{ERROR_INVALID_PARAMETER, 0};
  }
  // A value that isn't a plain number gets 0 here. For marshalled data lParam is set further down
  // to an address in this process; the number the sender put in its record is dropped.
  LPARAM lParam = crossing == RemoteCrossing::kNumbers ? static_cast<LPARAM>(record->lParam) : 0;
  std::shared_ptr<SentMessage> copy;
  // The check above leaves WM_COPYDATA here only as a marshalled send with data. Its bytes travel
  // in copy, and lParam stays 0.
  if (record->msg == WM_COPYDATA) {
    copy = std::make_shared<SentMessage>();
    copy->hasCopyData = true;
    // The move must come before cbData and lpData are set: both describe copyBytes as it is now,
    // and lpData points into its buffer, so the vector must not be resized afterwards.
    copy->copyBytes = std::move(record->data);
    copy->copyData.dwData = static_cast<ULONG_PTR>(record->dwData);
    copy->copyData.cbData = static_cast<DWORD>(copy->copyBytes.size());
    copy->copyData.lpData = copy->copyBytes.empty() ? nullptr : copy->copyBytes.data();
  } else if (record->hasData && !record->data.empty()) {
    if (!remoteDataValid(record->msg, record->data)) {
      windowTrace("message 0x%04X from another process refused: its record of %zu bytes is not well formed",
                  record->msg, record->data.size());
      return MessageReply{ERROR_INVALID_PARAMETER, 0};
    }
    copy = std::make_shared<SentMessage>();
    copy->copyBytes = std::move(record->data);
    // Two zero bytes behind the record end a text that runs to its last byte.
    copy->copyBytes.resize(copy->copyBytes.size() + 2, 0);
    // Taken after the resize, which may move the buffer. The address is good for as long as copy
    // lives, which is why copy goes along to deliverRemote as a shared pointer.
    lParam = reinterpret_cast<LPARAM>(copy->copyBytes.data());
  }
  // The sender picks its own timeout, so the receiver caps it: 5000 stays 5000, while INFINITE
  // (0xFFFFFFFF) becomes 600000, ten minutes. Otherwise one sender could hold a connection thread
  // without end.
  const DWORD timeout = std::min(record->timeoutMs, kMaxSendWaitMs);
  const RemoteResult result = WindowSystem::get().deliverRemote(kind, record->target, record->msg,
                                                                static_cast<WPARAM>(record->wParam), lParam,
                                                                std::move(copy), timeout, senderPid);
  return MessageReply{result.status, static_cast<int64_t>(result.result)};
}

// Unpacks a count followed by that many texts and runs them as one command. The handler runs right
// here on the connection thread, and the reply goes out once it returns.
ControlReply serveControl(const std::vector<uint8_t>& payload) {
  WireReader r(payload);
  const uint32_t count = r.u32();
  if (!r.ok() || count == 0 || count > kMaxControlArgs)
    return ControlReply{kControlUsage, "bad command record"};
  std::vector<std::string> args;
  // Stops at the first text that can't be read, so a count larger than the record holds doesn't
  // fill args with empty entries. The atEnd check then rejects such a record, and also one with
  // bytes left over.
  for (uint32_t i = 0; i < count && r.ok(); ++i) args.push_back(r.text());
  if (!r.atEnd()) return ControlReply{kControlUsage, "bad command record"};
  const ControlResult result = runControlCommand(args);
  return ControlReply{result.status, result.text};
}

// One connection being served. The thread sets done as its last step, which lets loop() join it
// without waiting for a handler. The flag is shared because the thread needs it independently of
// where this entry lives in the list.
struct Connection {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> done;
};

// The listening socket of this process and the thread that accepts on it. Methods ending in Locked
// expect the caller to hold mutex. loop() runs without it and uses the descriptors, which stay
// unchanged until stopLocked has joined the thread.
struct Server {
  std::mutex mutex;  // guards start and stop
  bool running = false;
  int32_t ownerPid = 0;  // the process that started the server (a forked child has none)
  // The device generation the server was started for; ensureServer restarts the server when the
  // current one differs.
  uint32_t generation = 0;
  // stopLocked unlinks this stored path rather than computing it again, so a restart for another
  // device generation removes the socket that was really bound.
  std::filesystem::path path;
  int listenFd = -1;
  // An eventfd that stopLocked writes to. Nothing reads it back, so once written it stays readable
  // and no poll on it can miss the stop.
  int wakeFd = -1;
  int spareFd = -1;  // held in reserve for refusing connections when descriptors run out
  std::unique_ptr<std::thread> thread;
  // Atomic because serverStopping() reads it without the mutex.
  std::atomic<bool> stopping{false};

  // Runs when the static server is destroyed. The inner block frees the mutex first, and the
  // process leaves the window table only after the server thread and its connections have ended.
  ~Server() {
    {
      std::lock_guard lock(mutex);
      stopLocked();
    }
    window_table::removeProcess(window_table::selfPid());
  }

  // After fork() the child holds the parent's server state but not its thread or socket.
  void forgetInheritedLocked() {
    // Closing the child's copies of the descriptors leaves the parent's server working, and the
    // socket file stays because it is the parent's. The thread object is released rather than
    // destroyed, since destroying a joinable std::thread ends the program.
    if (!running || ownerPid == window_table::selfPid()) return;
    (void)thread.release();  // the thread lives in the parent only
    ::close(listenFd);
    ::close(wakeFd);
    if (spareFd >= 0) ::close(spareFd);
    listenFd = wakeFd = spareFd = -1;
    running = false;
  }

  // Takes a connection the process has no descriptor for: the spare descriptor makes room to
  // accept and close it, so the peer gets an answer (a closed connection) and the listening socket
  // stops reporting it. Without a spare the server waits a little before it looks again.
  void refuseForWantOfDescriptors() {
    windowTrace("control server: out of file descriptors, a connection refused");
    if (spareFd >= 0) {
      ::close(spareFd);
      spareFd = -1;
      // The slot just freed is enough to accept the waiting connection. If /dev/null can't be
      // opened again afterwards, spareFd is -1 and the next call takes the waiting route below.
      const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) ::close(fd);
      spareFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      return;
    }
    // Waits on wakeFd rather than sleeping, so a stop cuts the 100 ms short. Without any pause
    // loop() would spin, as the connection it can't accept keeps listenFd readable.
    pollfd wake{wakeFd, POLLIN, 0};
    ::poll(&wake, 1, 100);
  }

  // Accepts connections and gives each its own thread, so a handler that blocks doesn't hold up
  // the others. Ends when wakeFd becomes readable or poll fails, and then waits for the
  // connections still being served.
  void loop() {
    nameThread("win-ipc");
    std::list<Connection> connections;
    for (;;) {
      pollfd fds[2] = {{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        windowTrace("control server: poll failed (errno %d)", errno);
        break;
      }
      // Tested before the listening socket, so a stop wins over connections that are still queued.
      if (fds[1].revents) break;
      if (!(fds[0].revents & POLLIN)) continue;
      const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EMFILE || errno == ENFILE) refuseForWantOfDescriptors();
        continue;
      }
      // Finished threads are collected before the limit is tested, so 32 connections that have all
      // ended don't cause a refusal. Their entries stay in the list until the next connection
      // arrives.
      connections.remove_if([](Connection& c) {
        if (!*c.done) return false;
        c.thread.join();
        return true;
      });
      if (connections.size() >= kMaxConnections) {
        windowTrace("control server: too many connections, one refused");
        ::close(fd);
        continue;
      }
      auto done = std::make_shared<std::atomic<bool>>(false);
      try {
        // serveConnection owns fd from here on and closes it. If the thread can't be created
        // nobody has taken fd, so the handler below closes it.
        connections.push_back(Connection{std::thread([fd, done] {
                                           nameThread("win-ipc-conn");
                                           serveConnection(fd);
                                           *done = true;
                                         }),
                                         done});
      } catch (const std::system_error& e) {
        windowTrace("control server: no thread for a connection (%s), refused", e.what());
        ::close(fd);
      }
    }
    // stopLocked joins this thread, so a stop lasts until each running handler has returned.
    for (Connection& c : connections) c.thread.join();
  }

  // False, with the errno, when the socket cannot be made.
  bool startLocked(uint32_t deviceGen, int* error) {
    generation = deviceGen;
    // A file left by an earlier process with the same pid would make bind fail, hence the unlink
    // that follows.
    path = socketPath(window_table::selfPid());
    ::unlink(path.c_str());
    sockaddr_un address;
    int dirFd = -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool ok = fd >= 0 && makeAddress(path, address, dirFd);
    if (ok) ok = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (dirFd >= 0) ::close(dirFd);
    // Done between bind and listen: until listen is called a connect is refused, so the mode is in
    // place before the first connection can be made.
    if (ok) ::chmod(path.c_str(), 0600);
    if (ok) ok = ::listen(fd, 16) == 0;
    int wake = -1;
    if (ok) ok = (wake = ::eventfd(0, EFD_CLOEXEC)) >= 0;
    // Opened last, so when it fails there is no spare to close and the cleanup below deals just
    // with fd, wake and the path.
    const int spare = ok ? ::open("/dev/null", O_RDONLY | O_CLOEXEC) : -1;
    if (ok) ok = spare >= 0;
    if (!ok) {
      const int saved = errno;
      windowTrace("control server: cannot listen on %s (errno %d)", path.c_str(), saved);
      if (fd >= 0) ::close(fd);
      if (wake >= 0) ::close(wake);
      ::unlink(path.c_str());
      if (error) *error = saved;
      return false;
    }
    listenFd = fd;
    wakeFd = wake;
    spareFd = spare;
    // The fields must be filled in before the thread starts, because loop() reads the descriptors
    // without the mutex.
    stopping = false;
    running = true;
    ownerPid = window_table::selfPid();
    thread = std::make_unique<std::thread>([this] { loop(); });
    return true;
  }

  // The order matters: the flag is set before the waiters are woken, so they find it set when they
  // look again; then wakeFd ends loop(), and the descriptors are closed only after the join, when
  // no thread polls them any more. Does nothing when no server of this process runs.
  void stopLocked() {
    forgetInheritedLocked();
    if (!running) return;
    stopping = true;
    notifyWaiters();  // ends the waits of connections serving sent messages
    const uint64_t one = 1;
    if (::write(wakeFd, &one, sizeof one) < 0) windowTrace("control server: cannot wake (errno %d)", errno);
    thread->join();
    thread.reset();
    ::close(listenFd);
    ::close(wakeFd);
    if (spareFd >= 0) ::close(spareFd);
    listenFd = wakeFd = spareFd = -1;
    ::unlink(path.c_str());
    running = false;
    stopping = false;
  }
};

// Built on first use and shared by the functions below; its destructor stops the server at program
// exit.
Server& server() {
  static Server s;
  return s;
}

}  // namespace

// Writes every field, even a rectangle or dwData whose flag is clear, so the layout before the
// data is fixed. decodeMessage must read in the same order. hasData is a flag of its own because
// WM_COPYDATA with zero bytes still has data, unlike a message without it.
std::vector<uint8_t> encodeMessage(const MessageRecord& record) {
  WireWriter w;
  w.u32(record.target);
  w.u32(record.msg);
  w.u64(record.wParam);
  w.i64(record.lParam);
  w.u32(record.timeoutMs);
  w.u32((record.hasData ? kFlagData : 0) | (record.hasRect ? kFlagRect : 0) |
        (record.erase ? kFlagErase : 0));
  w.u64(record.dwData);
  w.i32(record.rect.left);
  w.i32(record.rect.top);
  w.i32(record.rect.right);
  w.i32(record.rect.bottom);
  w.u32(static_cast<uint32_t>(record.data.size()));
  w.bytes(record.data.data(), record.data.size());
  return w.take();
}

std::optional<MessageRecord> decodeMessage(const std::vector<uint8_t>& payload) {
  WireReader r(payload);
  MessageRecord record;
  record.target = r.u32();
  record.msg = r.u32();
  record.wParam = r.u64();
  record.lParam = r.i64();
  record.timeoutMs = r.u32();
  const uint32_t flags = r.u32();
  record.hasData = (flags & kFlagData) != 0;
  record.hasRect = (flags & kFlagRect) != 0;
  record.erase = (flags & kFlagErase) != 0;
  record.dwData = r.u64();
  record.rect.left = r.i32();
  record.rect.top = r.i32();
  record.rect.right = r.i32();
  record.rect.bottom = r.i32();
  const uint32_t size = r.u32();
  // The length must match exactly the bytes that follow.
  if (!r.ok() || size != r.remaining()) return std::nullopt;
  // A record without data skips the copy and leaves record.data empty, so the pointer isn't used
  // for a size of 0.
  const uint8_t* data = r.bytes(size);
  if (size > 0 && !data) return std::nullopt;
  if (size > 0) record.data.assign(data, data + size);
  if (!r.atEnd()) return std::nullopt;
  return record;
}

std::filesystem::path socketPath(int32_t pid) {
  return deviceRunFolder() / (std::to_string(pid) + ".sock");
}

// The process a socket of the run folder belongs to ("<pid>.sock"); 0 for any other name.
static int32_t pidOfSocketName(std::string_view name) {
  // A name of five characters could be no more than the suffix itself, with no digits before it.
  if (name.size() <= 5 || !name.ends_with(".sock")) return 0;
  int32_t pid = 0;
  const auto digits = name.substr(0, name.size() - 5);
  const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  // The digits must be used up to the last one: "1234.sock" gives 1234, while "12a.sock" stops at
  // the a and gives 0. A number too large for int32_t sets ec, and "-3.sock" parses but fails the
  // last test.
  if (r.ec != std::errc() || r.ptr != digits.data() + digits.size() || pid <= 0) return 0;
  return pid;
}

// Lists the live processes with a socket in the run folder, the most recently modified socket
// first. Having a socket doesn't prove that the process accepts connections yet. A folder that
// can't be opened gives an empty list.
std::vector<int32_t> listeningProcesses() {
  std::vector<std::pair<int64_t, int32_t>> found;
  const auto folder = deviceRunFolder();
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return {};
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    const int32_t pid = pidOfSocketName(name);
    if (pid <= 0) continue;
    if (!window_table::processAlive(pid, 0)) continue;
    struct stat st {};
    // The socket may have been removed since readdir returned its name; it is then left out.
    if (::stat((folder / std::string(name)).c_str(), &st) != 0) continue;
    // Seconds and nanoseconds become one number that sorts by time: 2 s and 5 ns give 2000000005.
    // It comes first in the pair, so the pid decides only between equal times.
    found.emplace_back(static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, pid);
  }
  ::closedir(dir);
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a > b; });
  std::vector<int32_t> pids;
  for (const auto& f : found) pids.push_back(f.second);
  return pids;
}

int removeStaleSockets() {
  const auto folder = deviceRunFolder();
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return 0;
  // Names are gathered first and unlinked after the folder is closed, so the listing isn't changed
  // while it is being read. They are copied because d_name may be overwritten by the next readdir.
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    const int32_t pid = pidOfSocketName(name);
    if (pid <= 0) continue;
    // A live process's socket stays even when it refuses connections: it may be starting.
    if (pid == window_table::selfPid() || window_table::processAlive(pid, 0)) continue;
    stale.emplace_back(name);
  }
  ::closedir(dir);
  int removed = 0;
  for (const std::string& name : stale) {
    // Counts just the files this call removed; another process may be clearing the same folder and
    // get there first.
    if (::unlink((folder / name).c_str()) == 0) {
      ++removed;
      windowTrace("removed the socket %s of a process that no longer runs", name.c_str());
    }
  }
  return removed;
}

// Sends one record over a connection of its own and returns the receiver's answer. A post, notice
// or invalidation waits for its reply under the I/O timeout, while a send waits up to
// record.timeoutMs and keeps serving messages sent to this thread.
MessageReply sendMessage(int32_t pid, Kind kind, const MessageRecord& record) {
  const std::vector<uint8_t> payload = encodeMessage(record);
  if (payload.size() > kMaxRecordBytes) return MessageReply{ERROR_INVALID_PARAMETER, 0};
  const int fd = connectTo(pid);
  if (fd < 0) return MessageReply{ERROR_INVALID_WINDOW_HANDLE, 0};
  setIoTimeout(fd, kIoTimeoutMs);
  if (!writeFull(fd, frame(kind, payload))) {
    ::close(fd);
    return MessageReply{ERROR_INVALID_WINDOW_HANDLE, 0};
  }
  if (kind != Kind::kSend) {
    const MessageReply reply = readMessageReply(fd);
    ::close(fd);
    return reply;
  }
  // The answer comes when the receiver has run the message; meanwhile this thread keeps running
  // what is sent to it, so two programs sending to each other do not deadlock.
  setIoTimeout(fd, 0);
  struct Shared {
    std::mutex mutex;
    bool done = false;
    MessageReply reply;
  };
  // Shared between this thread and the reader, which fills it in; the mutex makes reply and done
  // visible together.
  auto shared = std::make_shared<Shared>();
  std::thread reader([fd, shared] {
    nameThread("win-ipc-reply");
    const MessageReply reply = readMessageReply(fd);
    {
      std::lock_guard lock(shared->mutex);
      shared->reply = reply;
      shared->done = true;
    }
    // Called after the lock is released, so the woken thread can take the mutex in done() at once.
    notifyWaiters();
  });
  auto done = [&] {
    std::lock_guard lock(shared->mutex);
    return shared->done;
  };
  const bool answered = WindowSystem::get().waitProcessingSent(done, record.timeoutMs);
  // The reader may be blocked in recv without a limit. Shutting the socket down makes that recv
  // return, so the join below ends; fd is closed after it, when the reader no longer uses it.
  if (!answered) ::shutdown(fd, SHUT_RDWR);
  reader.join();
  ::close(fd);
  if (!answered) {
    windowTrace("message 0x%04X to window 0x%08X of process %d: no answer in %u ms", record.msg,
                record.target, static_cast<int>(pid), record.timeoutMs);
    return MessageReply{ERROR_TIMEOUT, 0};
  }
  std::lock_guard lock(shared->mutex);
  return shared->reply;
}

// Sends a command and waits for its reply. nullopt covers each failure alike: too many or no
// arguments, no connection, a timeout or a malformed reply. A command that ran and failed does
// return a reply, with its status.
std::optional<ControlReply> sendControl(int32_t pid, const std::vector<std::string>& args,
                                        int hostTimeoutMs) {
  if (args.empty() || args.size() > kMaxControlArgs) return std::nullopt;
  WireWriter w;
  w.u32(static_cast<uint32_t>(args.size()));
  for (const auto& a : args) w.text(a);
  if (w.data().size() > kMaxRecordBytes) return std::nullopt;
  const int fd = connectTo(pid);
  if (fd < 0) return std::nullopt;
  // At least 1 ms, because 0 would switch the timeout off and wait without limit.
  setIoTimeout(fd, std::max(hostTimeoutMs, 1));
  std::optional<ControlReply> result;
  if (writeFull(fd, frame(Kind::kControl, w.data()))) {
    if (auto reply = readFrame(fd)) {
      WireReader r(reply->second);
      ControlReply c;
      c.status = r.i32();
      c.text = r.text();
      if (r.atEnd()) result = std::move(c);
    }
  }
  ::close(fd);
  return result;
}

// Handles one request on a connection and closes fd on every way out. A request that can't be
// read, or is of an unknown kind, gets no reply: the peer just sees the connection close.
ServeResult serveConnection(int fd) {
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  ucred peer{};
  socklen_t length = sizeof peer;
  // The kernel supplies these credentials, so the sender's pid passed on to serveMessage doesn't
  // depend on anything in the record. A peer running as another user is turned away before a byte
  // is read.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::geteuid()) {
    windowTrace("refused a connection from user %u (process %d)", static_cast<unsigned>(peer.uid),
                static_cast<int>(peer.pid));
    return ServeResult::kRefusedPeer;
  }
  setIoTimeout(fd, kIoTimeoutMs);
  ServeResult why = ServeResult::kServed;
  auto request = readFrame(fd, &why);
  if (!request) return why;
  const auto [kind, payload] = std::move(*request);
  std::vector<uint8_t> reply;
  switch (static_cast<Kind>(kind)) {
    case Kind::kPost:
    case Kind::kSend:
    case Kind::kNotify:
    case Kind::kInvalidate: {
      const MessageReply r = serveMessage(kind, payload, static_cast<DWORD>(peer.pid));
      // The peer still gets its reply with the error; why just tells this function's caller that
      // the record was malformed.
      if (r.status == ERROR_INVALID_PARAMETER) why = ServeResult::kBadRecord;
      reply = frame(static_cast<Kind>(kind), encodeReply(r));
      break;
    }
    case Kind::kControl: {
      const ControlReply r = serveControl(payload);
      WireWriter w;
      w.i32(r.status);
      w.text(r.text);
      reply = frame(Kind::kControl, w.data());
      break;
    }
    default:
      return ServeResult::kBadRecord;
  }
  if (!writeFull(fd, reply)) return ServeResult::kIoError;
  return why;
}

// Makes sure a server runs for the current device generation; calling it again is cheap while
// nothing has changed.
bool ensureServer(int* error) {
  Server& s = server();
  std::lock_guard lock(s.mutex);
  const uint32_t generation = deviceGeneration();
  // Must come before the running test: a forked child inherits running = true and would otherwise
  // report a server it doesn't have.
  s.forgetInheritedLocked();
  if (s.running && s.generation == generation) return true;
  s.stopLocked();
  return s.startLocked(generation, error);
}

// Waits for the running handlers to return, so it must not be called from a connection thread,
// which would wait for itself.
void stopServer() {
  Server& s = server();
  std::lock_guard lock(s.mutex);
  s.stopLocked();
}

bool serverRunning() {
  Server& s = server();
  std::lock_guard lock(s.mutex);
  s.forgetInheritedLocked();
  return s.running;
}

// Takes no lock on purpose: stopLocked's caller holds the mutex while the connection threads are
// joined, so one of them asking here under the mutex would never get its answer.
bool serverStopping() {
  return server().stopping;
}

}  // namespace platform::win::ipc

// Recording of host-window input: one camera-device command a line, written as it happens.
#include "platform/linux/display/input_recorder.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>

namespace platform {
namespace {

struct CloseFile {
  void operator()(FILE* f) const { std::fclose(f); }
};
using UniqueFile = std::unique_ptr<FILE, CloseFile>;

// A press or a pen-down is held back until the next event shows whether it was a plain press or a
// tap, so the usual case replays as the one command a user would write.
class InputRecorder {
 public:
  bool start(const std::filesystem::path& path, std::string* error) {
    std::lock_guard lock(m_mutex);
    endLocked();
    UniqueFile file(std::fopen(path.c_str(), "a"));
    if (!file) {
      if (error) *error = "cannot open " + path.string() + " for appending";
      return false;
    }
    m_file = std::move(file);
    writeLocked("# recorded from the host window");
    return true;
  }

  void stop() {
    std::lock_guard lock(m_mutex);
    endLocked();
  }

  void key(const DeviceKey& key, KeyAction action) {
    std::lock_guard lock(m_mutex);
    if (!m_file) return;
    const std::string name = key.name;
    switch (action) {
      case KeyAction::kDown:
        flushLocked();
        m_heldKey = &key;
        break;
      case KeyAction::kUp:
        if (m_heldKey == &key) {
          m_heldKey = nullptr;
          writeLocked("key " + name);
        } else {
          flushLocked();
          writeLocked("key " + name + " up");
        }
        break;
      case KeyAction::kPress:
        flushLocked();
        writeLocked("key " + name);
        break;
    }
  }

  void stylus(int x, int y, StylusAction action) {
    std::lock_guard lock(m_mutex);
    if (!m_file) return;
    const POINT at{x, y};
    const std::string where = std::to_string(x) + " " + std::to_string(y);
    switch (action) {
      case StylusAction::kDown:
        flushLocked();
        m_penDown = at;
        break;
      case StylusAction::kMove:
        // The host reports motion finer than a display pixel: only a new pixel is a move.
        if (m_penDown ? same(*m_penDown, at) : (m_lastMove && same(*m_lastMove, at))) break;
        flushLocked();
        writeLocked("stylus " + where + " move");
        m_lastMove = at;
        break;
      case StylusAction::kUp:
        if (m_penDown && same(*m_penDown, at)) {
          m_penDown.reset();
          writeLocked("tap " + where);
        } else {
          flushLocked();
          writeLocked("stylus " + where + " up");
        }
        m_lastMove.reset();
        break;
      case StylusAction::kTap:
        flushLocked();
        writeLocked("tap " + where);
        break;
    }
  }

 private:
  static bool same(const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }

  void flushLocked() {
    if (m_heldKey) writeLocked(std::string("key ") + m_heldKey->name + " down");
    if (m_penDown) {
      writeLocked("stylus " + std::to_string(m_penDown->x) + " " + std::to_string(m_penDown->y) + " down");
      m_lastMove = m_penDown;
    }
    m_heldKey = nullptr;
    m_penDown.reset();
  }

  // Every line reaches the file at once: a program that dies mid-session keeps what was done.
  void writeLocked(const std::string& line) {
    std::fputs((line + "\n").c_str(), m_file.get());
    std::fflush(m_file.get());
  }

  void endLocked() {
    if (!m_file) return;
    flushLocked();
    m_file.reset();
    m_lastMove.reset();
  }

  std::mutex m_mutex;  // guards everything below
  UniqueFile m_file;
  const DeviceKey* m_heldKey = nullptr;
  std::optional<POINT> m_penDown;
  std::optional<POINT> m_lastMove;
};

InputRecorder& recorder() {
  static InputRecorder r;
  return r;
}

}  // namespace

bool startInputRecording(const std::filesystem::path& path, std::string* error) {
  return recorder().start(path, error);
}

void stopInputRecording() {
  recorder().stop();
}

void sendHostKey(const DeviceKey& key, KeyAction action) {
  sendDeviceKey(key, action);
  recorder().key(key, action);
}

bool sendHostStylus(int x, int y, StylusAction action) {
  if (!sendStylus(x, y, action, nullptr)) return false;
  recorder().stylus(x, y, action);
  return true;
}

}  // namespace platform

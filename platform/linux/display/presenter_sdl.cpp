// The host window: an SDL2 window of the display, scaled, with the keyboard and mouse as the
// device's keys and stylus. When the program draws its picture turned, the window shows it turned
// back (T toggles that), and the arrows and the stylus follow the turn.
#include <SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/debug.h"
#include "platform/linux/display/device_input.h"
#include "platform/linux/display/display_memory.h"
#include "platform/linux/display/input_recorder.h"
#include "platform/linux/display/presenter.h"
#include "platform/linux/display/window_turn.h"
#include "platform/linux/kernel/utf.h"
#include "platform/winuser.h"

namespace platform {
namespace {

// The host keyboard as the device's keys (platform/linux/display/README.md lists the same map).
struct HostKey {
  SDL_Keycode key;
  const char* deviceKey;
};
constexpr HostKey kHostKeys[] = {
    {SDLK_h, "camera-half"},   {SDLK_SPACE, "camera"}, {SDLK_c, "camera"}, {SDLK_RETURN, "action"},
    {SDLK_KP_ENTER, "action"}, {SDLK_F1, "soft1"},     {SDLK_F2, "soft2"}, {SDLK_F12, "power"},
};

// The keyboard's arrows by the direction they point on the screen; they press the device key that
// lies that way on the device as the window shows it.
struct HostArrow {
  SDL_Keycode key;
  ArrowDirection direction;
};
constexpr HostArrow kHostArrows[] = {
    {SDLK_UP, ArrowDirection::kUp},
    {SDLK_RIGHT, ArrowDirection::kRight},
    {SDLK_DOWN, ArrowDirection::kDown},
    {SDLK_LEFT, ArrowDirection::kLeft},
};
// Indexed by ArrowDirection.
constexpr const char* kDeviceArrows[] = {"up", "right", "down", "left"};

// Not a device key: switches between the view turned upright and the panel as it is.
constexpr SDL_Keycode kTurnToggleKey = SDLK_t;

// Presentation is a host matter: it follows host time, not the platform clock.
constexpr auto kFrameInterval = std::chrono::milliseconds(16);
// Bounds how long a direct write to display memory can go unshown when no change was counted.
constexpr auto kRefreshInterval = std::chrono::milliseconds(250);

// Ends SDL's video, and SDL itself when nothing else of it is in use, so it frees all it holds.
void quitVideo() {
  // Video is counted by SDL, so this undoes exactly one successful or attempted start of it.
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) {
    SDL_Quit();
  }
}

const DeviceKey* mapKey(SDL_Keycode key, int viewQuarters) {
  for (const HostKey& k : kHostKeys) {
    if (k.key == key) {
      return findDeviceKey(k.deviceKey);
    }
  }
  for (const HostArrow& a : kHostArrows) {
    if (a.key == key) {
      return findDeviceKey(kDeviceArrows[static_cast<int>(deviceArrowOfView(a.direction, viewQuarters))]);
    }
  }
  return nullptr;
}

// Host pixels to view pixels, rounding down also left of and above the window.
LONG toView(int hostPixel, int scale) {
  return static_cast<LONG>(hostPixel >= 0 ? hostPixel / scale : (hostPixel - scale + 1) / scale);
}

class WindowPresenter final : public Presenter {
 public:
  // Limited to 1 to 4, so the window is at most 960 x 1280 and the mouse coordinates are never
  // divided by zero.
  explicit WindowPresenter(int scale) : m_scale(scale < 1 ? 1 : (scale > 4 ? 4 : scale)) {}
  ~WindowPresenter() override { stop(); }

  bool start() override {
    std::unique_lock lock(m_mutex);
    // A thread that failed stays joinable until stop(), so a repeated call returns the first
    // result instead of starting another.
    if (m_thread.joinable()) {
      return m_running;
    }
    m_thread = std::thread([this] { run(); });
    // Waiting releases the mutex, which report() needs. The condition also covers spurious
    // wake-ups.
    m_started.wait(lock, [this] { return m_ready; });
    return m_running;
  }

  void stop() override {
    // Set before joining, or the loop would not end; it is noticed after at most about one frame
    // interval of waiting. The flag is never cleared, so a presenter serves one run. Calling this
    // from the display thread would make it join itself.
    m_stop = true;
    if (m_thread.joinable()) {
      m_thread.join();
    }
  }

 private:
  void report(bool running) {
    std::lock_guard lock(m_mutex);
    m_running = running;
    m_ready = true;
    m_started.notify_all();
  }

  void run() {
    pthread_setname_np(pthread_self(), "display");
    // Ctrl-C must stop the program as usual, not become a window close.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      NKDbgPrintfW(u"[Display] no host display (%s): running headless", toUtf16(SDL_GetError()).c_str());
      quitVideo();
      report(false);
      return;
    }
    SDL_Window* window = SDL_CreateWindow("Camera device", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          kDisplayWidth * m_scale, kDisplayHeight * m_scale, 0);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    if (window != nullptr && renderer == nullptr) {
      renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    SDL_Texture* texture = renderer ? makeTexture(renderer, 0) : nullptr;
    if (texture == nullptr) {
      NKDbgPrintfW(u"[Display] the host window cannot be made (%s): running headless",
                   toUtf16(SDL_GetError()).c_str());
      if (renderer) SDL_DestroyRenderer(renderer);
      if (window) SDL_DestroyWindow(window);
      quitVideo();
      report(false);
      return;
    }
    report(true);

    std::vector<uint16_t> frame;
    std::vector<uint16_t> turned;
    uint64_t shown = ~uint64_t{0};
    auto lastPresent = std::chrono::steady_clock::now() - kRefreshInterval;
    while (!m_stop) {
      SDL_Event event;
      if (SDL_WaitEventTimeout(&event, static_cast<int>(kFrameInterval.count())) != 0) {
        do {
          handle(event);
        } while (SDL_PollEvent(&event) != 0);
      }
      const int wanted = m_followTurn ? viewTurnForContent(displayContentTurn()) : 0;
      if (wanted != m_viewQuarters) {
        if (SDL_Texture* next = makeTexture(renderer, wanted)) {
          SDL_DestroyTexture(texture);
          texture = next;
          // A held arrow would come up as another key in the new turn.
          releaseAllDeviceKeys();
          m_viewQuarters = wanted;
          const SIZE size = turnedViewSize(wanted);
          SDL_SetWindowSize(window, static_cast<int>(size.cx) * m_scale, static_cast<int>(size.cy) * m_scale);
          shown = ~uint64_t{0};
        } else {
          NKDbgPrintfW(u"[Display] the turned view cannot be made (%s)", toUtf16(SDL_GetError()).c_str());
          m_followTurn = false;
        }
      }
      // Draw when something changed, and now and then anyway: the program writes display memory
      // directly without telling anyone.
      const auto now = std::chrono::steady_clock::now();
      const uint64_t changes = DisplayMemory::instance().changes();
      if (changes != shown || now - lastPresent >= kRefreshInterval) {
        shown = changes;
        lastPresent = now;
        DisplayMemory::instance().compose(frame);
        if (m_viewQuarters == 0) {
          SDL_UpdateTexture(texture, nullptr, frame.data(), kDisplayStrideBytes);
        } else {
          turnFrame(frame, m_viewQuarters, turned);
          SDL_UpdateTexture(texture, nullptr, turned.data(),
                            static_cast<int>(turnedViewSize(m_viewQuarters).cx) * 2);
        }
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
      }
    }
    releaseAllDeviceKeys();
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    quitVideo();
  }

  void handle(const SDL_Event& event) {
    switch (event.type) {
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        if (event.key.repeat == 0 && event.key.keysym.sym == kTurnToggleKey) {
          if (event.type == SDL_KEYDOWN) m_followTurn = !m_followTurn;
        } else if (event.key.repeat == 0) {
          if (const DeviceKey* key = mapKey(event.key.keysym.sym, m_viewQuarters)) {
            sendHostKey(*key, event.type == SDL_KEYDOWN ? KeyAction::kDown : KeyAction::kUp);
          }
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT) {
          stylus(event.button.x, event.button.y,
                 event.type == SDL_MOUSEBUTTONDOWN ? StylusAction::kDown : StylusAction::kUp);
        }
        break;
      case SDL_MOUSEMOTION:
        if (event.motion.state & SDL_BUTTON_LMASK) {
          stylus(event.motion.x, event.motion.y, StylusAction::kMove);
        }
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
          releaseAllDeviceKeys();
        }
        break;
      case SDL_QUIT:
        // Closing the host window asks the program in front to close, as its own close would.
        if (HWND front = GetForegroundWindow()) {
          PostMessageW(front, WM_CLOSE, 0, 0);
        }
        break;
      default:
        break;
    }
  }

  // The panel's picture as the view shows it (turned viewQuarters clockwise).
  static SDL_Texture* makeTexture(SDL_Renderer* renderer, int viewQuarters) {
    const SIZE size = turnedViewSize(viewQuarters);
    return SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING,
                             static_cast<int>(size.cx), static_cast<int>(size.cy));
  }

  // A mouse point of the window, back through the turn to display coordinates.
  void stylus(int x, int y, StylusAction action) const {
    const POINT at = displayPointOfView(POINT{toView(x, m_scale), toView(y, m_scale)}, m_viewQuarters);
    sendHostStylus(static_cast<int>(at.x), static_cast<int>(at.y), action);
  }

  const int m_scale;
  // Presenter thread only.
  bool m_followTurn = true;
  int m_viewQuarters = 0;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  std::mutex m_mutex;
  std::condition_variable m_started;
  // This and m_running are written by the display thread and read by start(), both under m_mutex.
  bool m_ready = false;
  bool m_running = false;
};

}  // namespace

std::unique_ptr<Presenter> makeWindowPresenter(int scale) {
  return std::make_unique<WindowPresenter>(scale);
}

}  // namespace platform

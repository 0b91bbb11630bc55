// The start banner, printed when the program's start-up is over.
#include "platform/linux/host/start_banner.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "platform/linux/display/display.h"
#include "platform/linux/host/program_window.h"
#include "platform/linux/kernel/clock.h"
#include "platform/linux/kernel/device.h"
#include "platform/linux/window/control.h"

namespace platform {
namespace {

// Host time of one idle wait, so a stop is noticed soon whatever the clock speed.
constexpr auto kSlice = std::chrono::milliseconds(200);
constexpr double kSliceHostMs = 200;

std::filesystem::path executableFolder() {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : self.parent_path();
}

// Quoted for a shell when it holds anything but plain path characters.
std::string shellWord(const std::string& text) {
  if (text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+") ==
      std::string::npos)
    return text;
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

std::string startBanner(const std::filesystem::path& device, bool headless,
                        const std::filesystem::path& toolFolder) {
  const std::string tool = shellWord((toolFolder / "camera-device").string());
  std::string text =
      "The camera is up on the device " + device.string() + (headless ? ", headless.\n" : ", in a window.\n");
  text += "  Drive it from another shell:  " + tool + " help\n";
  text += "  Stop it:                      Ctrl-C, or " + tool + " close\n";
  return text;
}

void StartBannerPrinter::start() {
  if (m_thread.joinable()) return;
  m_stop = false;
  m_thread = std::thread([this] {
    pthread_setname_np(pthread_self(), "banner");
    while (!stopping()) {
      const double slice = std::clamp(kSliceHostMs * clockSpeed(), 1.0, 3600.0 * 1000);
      // Idle with only a start-up gate's box up is not up.
      if (programMainWindow() && waitUntilIdle(static_cast<DWORD>(slice), nullptr) && programMainWindow()) {
        const std::string text = startBanner(deviceFolder(), displayIsHeadless(), executableFolder());
        (void)!::write(STDERR_FILENO, text.data(), text.size());
        return;
      }
      std::unique_lock lock(m_mutex);
      m_wake.wait_for(lock, kSlice, [this] { return m_stop; });
    }
  });
}

bool StartBannerPrinter::stopping() {
  std::lock_guard lock(m_mutex);
  return m_stop;
}

void StartBannerPrinter::stop() {
  {
    std::lock_guard lock(m_mutex);
    m_stop = true;
  }
  m_wake.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

}  // namespace platform

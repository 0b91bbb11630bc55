// The line a person sees once the program is up: where its device is and how to drive and stop it.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

// The banner's text for a device folder, a window or not, and the folder of the device tools.
[[nodiscard]] std::string startBanner(const std::filesystem::path& device, bool headless,
                                      const std::filesystem::path& toolFolder);

// Owned by the host start-up around the program's run. The thread "banner" waits until the
// program's main window exists and its UI threads are idle (the start-up is over, as
// `camera-device idle` sees it), then writes the banner to stderr once. A program that ends
// before (a second instance, a start-up gate) prints nothing.
class StartBannerPrinter {
 public:
  StartBannerPrinter() = default;
  StartBannerPrinter(const StartBannerPrinter&) = delete;
  StartBannerPrinter& operator=(const StartBannerPrinter&) = delete;
  ~StartBannerPrinter() { stop(); }

  void start();
  // Joins the thread; an idle wait under way ends within a fraction of a second of host time.
  void stop();

 private:
  bool stopping();

  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_stop = false;  // guarded by m_mutex
  std::thread m_thread;
};

}  // namespace platform

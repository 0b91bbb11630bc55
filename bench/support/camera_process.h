// The real camera program in a process of its own, headless on a temporary device, and what the
// whole-program benchmarks read from outside it: its trace, the CPU time of all its threads, its
// memory. A folder without a CMakeLists.txt, so bench/ does not take it for a benchmark.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"

namespace bench_support {

// The folder of this benchmark program, which also holds camera, camera-device and the resources.
inline std::filesystem::path BinFolder() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
}

// A device folder under TMPDIR, removed with the object; several starts may share it.
class TempDeviceFolder {
 public:
  TempDeviceFolder() {
    std::random_device rd;
    m_path = std::filesystem::temp_directory_path() / ("camera-bench-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(m_path);
  }
  ~TempDeviceFolder() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  TempDeviceFolder(const TempDeviceFolder&) = delete;
  TempDeviceFolder& operator=(const TempDeviceFolder&) = delete;
  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

inline std::map<std::string, std::string> DeviceEnvironment(const std::filesystem::path& device) {
  return {{"CAMERA_DEVICE", device.string()}, {"CAMERA_DISPLAY", "headless"}};
}

// camera-device on the device; its exit code.
inline int DeviceCommand(const std::filesystem::path& device, const std::vector<std::string>& args) {
  return RunProcess(BinFolder() / "camera-device", args, DeviceEnvironment(device)).exitCode;
}

// One start of the camera on a device; killed if it still runs when the object goes.
class CameraProcess {
 public:
  CameraProcess(const std::filesystem::path& device, const std::vector<std::string>& args = {})
      : m_device(device), m_traceStart(TraceSize(device)),
        m_started(std::chrono::steady_clock::now()),
        m_child(std::make_unique<ChildProcess>(BinFolder() / "camera", args, DeviceEnvironment(device))) {}

  bool started() const { return m_child->started(); }
  pid_t pid() const { return m_child->pid(); }
  std::chrono::steady_clock::time_point startTime() const { return m_started; }

  // Waits until this start's trace holds text; false after limit (real time). Polls finely, so
  // the moment it returns is within a fraction of a millisecond of the line being written.
  bool WaitForTrace(const std::string& text, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string seen;
    uintmax_t offset = m_traceStart;
    while (std::chrono::steady_clock::now() < deadline) {
      std::ifstream in(m_device / "trace.log", std::ios::binary);
      if (in) {
        in.seekg(static_cast<std::streamoff>(offset));
        std::string chunk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        offset += chunk.size();
        seen += chunk;
        if (seen.find(text) != std::string::npos) return true;
      }
      if (m_child->wait(std::chrono::milliseconds(0)) >= 0) return false;  // it ended
      std::this_thread::sleep_for(std::chrono::microseconds(250));
    }
    return false;
  }

  // CPU time of every thread of the process so far, in nanoseconds (the scheduler's own count,
  // /proc/PID/task/*/schedstat, far finer than the clock ticks of /proc/PID/stat).
  uint64_t CpuNs() const {
    uint64_t total = 0;
    const std::string tasks = "/proc/" + std::to_string(pid()) + "/task";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(tasks, ec)) {
      std::ifstream in(entry.path() / "schedstat");
      uint64_t ns = 0;
      if (in >> ns) total += ns;
    }
    return total;
  }

  // A "kB" field of /proc/PID/status (VmHWM, VmRSS), in bytes; -1 when it cannot be read.
  long long StatusBytes(const std::string& field) const {
    std::ifstream in("/proc/" + std::to_string(pid()) + "/status");
    for (std::string line; std::getline(in, line);) {
      if (line.rfind(field + ":", 0) == 0) {
        std::istringstream values(line.substr(field.size() + 1));
        long long kib = -1;
        values >> kib;
        return kib < 0 ? -1 : kib * 1024;
      }
    }
    return -1;
  }

  // Asks the program to close and waits for its end; false when it did not end in time.
  bool Close() {
    DeviceCommand(m_device, {"close"});
    return m_child->wait(std::chrono::seconds(30)) == 0;
  }

  std::string output() const { return m_child->output(); }

 private:
  static uintmax_t TraceSize(const std::filesystem::path& device) {
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(device / "trace.log", ec);
    return ec ? 0 : size;
  }

  std::filesystem::path m_device;
  uintmax_t m_traceStart;
  std::chrono::steady_clock::time_point m_started;
  std::unique_ptr<ChildProcess> m_child;
};

// The median; NaN when there is none or any run failed (NaN).
inline double Median(std::vector<double> values) {
  if (values.empty() || std::any_of(values.begin(), values.end(), [](double v) { return v != v; })) {
    return 0.0 / 0.0;
  }
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Whether a Google Benchmark style --benchmark_filter on the command line lets the named
// benchmark run (a plain substring or regular expression match; no filter runs everything).
inline bool FilterAllows(int argc, char** argv, const std::string& name) {
  const std::string flag = "--benchmark_filter=";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind(flag, 0) != 0) continue;
    const std::string filter = arg.substr(flag.size());
    if (filter.empty() || filter == "all" || filter == ".") return true;
    try {
      return std::regex_search(name, std::regex(filter));
    } catch (const std::regex_error&) {
      return name.find(filter) != std::string::npos;
    }
  }
  return true;
}

}  // namespace bench_support

// Runs the project's programs from a test: in the foreground with a time limit, or in the background.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

// Starts a program with an adjusted environment, collects its output in a temporary file and
// reports how it ended. The ChildProcess constructor spawns it, wait polls for its end and output
// reads the file. The destructor kills a child still running and deletes the file, so output has
// to be read while the object lives. RunProcess does these steps in order for a foreground run.
extern char** environ;

struct ProcessResult {
  int exitCode = -1;  // -1 when it did not end within the limit (it is then killed)
  std::string output; // stdout and stderr together
};

// A child process with its own environment additions; killed when the object goes if still running.
class ChildProcess {
 public:
  ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& env) {
    // The process id and the counter keep the files of parallel test processes and of several
    // children apart.
    m_outPath = std::filesystem::temp_directory_path() / ("camera-child-" + std::to_string(::getpid()) + "-" +
                                                         std::to_string(s_counter++) + ".out");
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
      std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      // Inherited variables that env also names are left out, so each override appears once, with
      // the new value.
      if (!env.count(name)) envStrings.push_back(entry);
    }
    for (const auto& [name, value] : env) envStrings.push_back(name + "=" + value);
    std::vector<char*> envp;
    // The pointers refer into the strings, so envStrings must not change from here until the
    // spawn; the same holds for argStrings.
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStrings{program.string()};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argStrings) argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, m_outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // This must follow the open of descriptor 1. Sharing one open file lets both streams append at
    // a common offset instead of overwriting each other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // The program is not looked up in PATH. After a failed spawn wait returns -1, as it does on a
    // timeout; started() tells the two apart.
    if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~ChildProcess() {
    if (m_pid > 0 && !m_done) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
    // The error code form keeps a missing file from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove(m_outPath, ec);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return m_pid > 0; }
  pid_t pid() const { return m_pid; }

  // Waits up to the limit; the exit code, or -1 when still running (left running).
  int wait(std::chrono::milliseconds limit) {
    if (m_pid <= 0) return -1;
    if (m_done) return m_exitCode;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
      int status = 0;
      const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
      if (r == m_pid) {
        // The child is reaped now and its id may be reused, so later calls return the stored code
        // and the destructor sends no signal.
        m_done = true;
        // A child ended by a signal reports 128 plus its number, as shells do: SIGKILL (9) gives
        // 137.
        m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return m_exitCode;
      }
      if (std::chrono::steady_clock::now() >= deadline) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // Reads from the start each time, so a running child yields what it has written so far; a file
  // that cannot be opened yields an empty string.
  std::string output() const {
    std::string text;
    if (FILE* f = std::fopen(m_outPath.c_str(), "rb")) {
      char buf[4096];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
      std::fclose(f);
    }
    return text;
  }

 private:
  static inline int s_counter = 0;
  pid_t m_pid = -1;
  bool m_done = false;
  int m_exitCode = -1;
  std::filesystem::path m_outPath;
};

inline ProcessResult RunProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                                const std::map<std::string, std::string>& env,
                                std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  ChildProcess child(program, args, env);
  ProcessResult result;
  result.exitCode = child.wait(limit);
  // After a timeout this is the partial output; the child is killed when it goes out of scope on
  // return.
  result.output = child.output();
  return result;
}

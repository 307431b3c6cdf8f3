// melodrift-cli run by a benchmark as a process of its own, with its wall time, CPU time and
// peak resident set.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace melodrift::bench {

// melodrift-cli beside the benchmarks (bench/ in the build folder).
inline std::string CliBesideTheBenchmarks() {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() /
          "melodrift-cli")
      .string();
}

struct ProcessRun {
  int status = -1;
  double peak_mb = 0;
  double seconds = 0;      // wall
  double cpu_seconds = 0;  // user and system, all threads
};

// Runs `program` with `args`, its standard output and error thrown away.
inline ProcessRun RunProcess(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
    }
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ProcessRun run;
  int status = 0;
  rusage usage{};
  if (pid > 0 && ::wait4(pid, &status, 0, &usage) == pid) {
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024;  // kilobytes on Linux
    const auto seconds = [](const timeval& t) {
      return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    run.cpu_seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return run;
}

}  // namespace melodrift::bench

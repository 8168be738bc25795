// SPDX-License-Identifier: MIT
// Runs commands in turns and prints the shortest and the median wall time of each, in microseconds,
// with the page faults and the CPU time of its fastest run. Each run is started with posix_spawn
// (no copy of this process's memory), so that the times hold the command's own start and end, not a
// shell's fork.
//
//   spawn_times RUNS NAME OUT COMMAND [ARG]... [-- NAME OUT COMMAND [ARG]...]...
//
// OUT is the file that takes the command's standard output (created or emptied before each run), or
// "-" for /dev/null. Prints "NAME BEST MEDIAN FAULTS CPU" per command; exit status 1 when a run
// fails.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Command {
  std::string name;
  std::string out;
  std::vector<char*> argv;
  std::vector<long> times;  // microseconds
  long faults = 0;          // of the fastest run
  long cpu = 0;             // microseconds of user and system time of the fastest run
};

long Micros(const timespec& t) { return t.tv_sec * 1000000L + t.tv_nsec / 1000; }
long Micros(const timeval& t) { return t.tv_sec * 1000000L + t.tv_usec; }

// One run; false when it could not be started or did not end with status 0.
bool RunOnce(Command& c) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, c.out == "-" ? "/dev/null" : c.out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  timespec start{};
  timespec end{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  pid_t pid = 0;
  const int failed = posix_spawnp(&pid, c.argv[0], &actions, nullptr, c.argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    std::fprintf(stderr, "spawn_times: cannot start %s\n", c.argv[0]);
    return false;
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  clock_gettime(CLOCK_MONOTONIC, &end);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "spawn_times: %s failed\n", c.name.c_str());
    return false;
  }
  const long t = Micros(end) - Micros(start);
  if (c.times.empty() || t < *std::min_element(c.times.begin(), c.times.end())) {
    c.faults = usage.ru_minflt + usage.ru_majflt;
    c.cpu = Micros(usage.ru_utime) + Micros(usage.ru_stime);
  }
  c.times.push_back(t);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: spawn_times RUNS NAME OUT COMMAND [ARG]... [-- NAME OUT COMMAND [ARG]...]...\n");
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  std::vector<Command> commands;
  for (int k = 2; k < argc;) {
    if (argc - k < 3) {
      std::fprintf(stderr, "spawn_times: a command needs NAME OUT COMMAND\n");
      return 2;
    }
    Command c;
    c.name = argv[k++];
    c.out = argv[k++];
    while (k < argc && std::string(argv[k]) != "--") c.argv.push_back(argv[k++]);
    c.argv.push_back(nullptr);
    ++k;  // the "--"
    commands.push_back(std::move(c));
  }
  for (int r = 0; r < runs; ++r) {
    for (auto& c : commands) {
      if (!RunOnce(c)) return 1;
    }
  }
  for (auto& c : commands) {
    std::sort(c.times.begin(), c.times.end());
    std::printf("%s %ld %ld %ld %ld\n", c.name.c_str(), c.times.front(), c.times[c.times.size() / 2], c.faults, c.cpu);
  }
  return 0;
}

// SPDX-License-Identifier: MIT
// Running tarnwick-convert as a separate process in a folder of its own: its exit status or signal,
// what it printed, and the files it left.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/random_bytes.h"

namespace tarnwick::testing {

namespace fs = std::filesystem;

struct Result {
  int status = -1;  // the exit status, or -1 when the process was killed
  int signal = 0;   // the signal that ended it, if any
  std::string out;  // standard output
  std::string err;  // standard error
};

struct SpawnOptions {
  long fileSizeLimit = -1;           // >= 0: RLIMIT_FSIZE in the child
  std::string locale = "C.UTF-8";
  std::vector<std::string> prefix;   // a command that runs the program, such as strace and its flags
  std::vector<std::string> env;      // NAME=VALUE, added to the environment
  uid_t uid = 0;                     // with asUser: the user and group the child runs as
  gid_t gid = 0;
  std::vector<gid_t> groups;
  bool asUser = false;

  static SpawnOptions Limit(long bytes) {
    SpawnOptions o;
    o.fileSizeLimit = bytes;
    return o;
  }
  static SpawnOptions Locale(std::string name) {
    SpawnOptions o;
    o.locale = std::move(name);
    return o;
  }
};

inline std::string ReadFile(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return "<missing>";
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Bytes the process passed to read() ("rchar") or write() ("wchar"), from /proc/PID/io; -1 where the
// kernel keeps no such counts.
inline long long IoCount(pid_t pid, const std::string& key) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string name;
  long long value = 0;
  while (io >> name >> value) {
    if (name == key + ":") return value;
  }
  return -1;
}

// A fixture with a work folder (the program's working directory) inside a root folder that also
// takes the program's standard output and error.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tarnwick-program-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    work_ = root_ / "work";
    fs::create_directory(work_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // Starts tarnwick-convert with `args` in the work folder.
  pid_t Spawn(const std::vector<std::string>& args, const SpawnOptions& options = {}) {
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(work_.c_str()) != 0) _exit(120);
      const int out = open((root_ / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open((root_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(121);
      if (options.fileSizeLimit >= 0) {
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = static_cast<rlim_t>(options.fileSizeLimit);
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(122);
      }
      if (options.asUser && (setgroups(options.groups.size(), options.groups.data()) != 0 ||
                             setgid(options.gid) != 0 || setuid(options.uid) != 0)) {
        _exit(124);
      }
      // The program must ignore SIGXFSZ itself, and see the other signals as a shell leaves them.
      for (int s : {SIGXFSZ, SIGTERM, SIGINT, SIGHUP, SIGQUIT}) std::signal(s, SIG_DFL);
      setenv("LC_ALL", options.locale.c_str(), 1);
      for (const auto& e : options.env) putenv(const_cast<char*>(e.c_str()));
      std::vector<std::string> words = options.prefix;
      words.push_back(TARNWICK_CONVERT);
      words.insert(words.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (auto& w : words) argv.push_back(w.data());
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(123);
    }
    return pid;
  }

  Result Wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    Result r;
    if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    r.out = ReadFile(root_ / "stdout");
    r.err = ReadFile(root_ / "stderr");
    return r;
  }

  Result Run(const std::vector<std::string>& args, const SpawnOptions& options = {}) {
    return Wait(Spawn(args, options));
  }

  // The names in the work folder (or its subfolder `sub`), hidden ones too, sorted, joined with
  // spaces: a temporary file left behind shows here.
  std::string Entries(const fs::path& sub = {}) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(work_ / sub)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const auto& n : names) joined += (joined.empty() ? "" : " ") + n;
    return joined;
  }

  fs::path root_;
  fs::path work_;
};

}  // namespace tarnwick::testing

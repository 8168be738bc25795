// SPDX-License-Identifier: MIT
// The smallest program that shows what Ctrl+C does to a process that has not yet registered a
// console control handler, as every program is while it starts: it says "ready" on standard
// error, sleeps ten seconds and ends with status 3. On Windows, Ctrl+C during the sleep ends it
// with STATUS_CONTROL_C_EXIT; under Wine 8 (its SIGINT) it ends with status 0, a false success that
// no program can prevent before its own code runs (default_ctrl_c.sh, the README).
#include <windows.h>

#include <cstdio>

int main() {
  std::fputs("ready\n", stderr);
  std::fflush(stderr);
  Sleep(10000);
  return 3;
}

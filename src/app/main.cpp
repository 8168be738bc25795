// SPDX-License-Identifier: MIT
#include "startup.h"

// Exits with 1 without a graphical session, 0 once the window program returns.
int main(int argc, char** argv) { return tarnwick::RunTarnwick(argc, argv); }

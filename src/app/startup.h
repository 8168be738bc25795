// The program's start-up, from main() to the window's event loop.
#pragma once

namespace tarnwick {

// Sets the working directory to the folder of the executable, registers the embedded icon, starts
// Qt's widgets with the system's message font, sets the application title "Tarnwick" and creates the
// one TMain, whose loop ends the process. Returns only if that loop ever returns (then 0).
int RunTarnwick(int argc, char** argv);

// Makes the folder holding the running executable the working directory. False when that folder
// cannot be found or entered (the working directory then stays).
bool EnterExecutableFolder();

// Registers the resources of the window library (the embedded icon). Safe to call more than once.
void RegisterResources();

}  // namespace tarnwick

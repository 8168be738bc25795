// SPDX-License-Identifier: MIT
// The program's start-up, from main() to the window's event loop.
#pragma once

class QLocale;

namespace tarnwick {

// Ends with a message on standard error and status 1 when there is no graphical session (see
// HasGraphicalSession). Otherwise sets the working directory to the folder of the executable,
// registers the embedded icon, starts Qt's widgets with the system's message font and Qt's own
// translations for the system's language, sets the application title "Tarnwick" and creates the
// one TMain, whose loop ends the process. Returns only if that loop ever returns (then 0).
int RunTarnwick(int argc, char** argv);

// Makes the folder holding the running executable the working directory. False when that folder
// cannot be found or entered (the working directory then stays).
bool EnterExecutableFolder();

// Whether a window can be opened: DISPLAY or WAYLAND_DISPLAY names a session, or QT_QPA_PLATFORM
// chooses a platform itself (offscreen, for example). Without any of them Qt would abort the
// program with its own message about reinstalling it.
bool HasGraphicalSession();

// Loads Qt's own translations (qtbase_*.qm from Qt's translations folder) for `locale` into the
// running application, so that the buttons of the requesters and message boxes (OK, Cancel, Open,
// Save...) speak the desktop's language. The program's own texts stay as they are. False when Qt
// has no translation for that language (English, or qt6-translations-l10n not installed).
bool LoadQtTranslations(const QLocale& locale);

// Registers the resources of the window library (the embedded icon). Safe to call more than once.
void RegisterResources();

}  // namespace tarnwick

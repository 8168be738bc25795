// SPDX-License-Identifier: MIT
// The ids of tarnwick.exe's resources, shared by its resource script and its code (a resource
// script takes only macros).
#pragma once

// The program's icon group (RT_GROUP_ICON), built from the embedded icon file tarnwick.ico.
#define TARNWICK_ICON_GROUP 1

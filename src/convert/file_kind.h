// The reasons that messages about files give, worded as the system words them.
#pragma once

#include <string>

namespace tarnwick {

// The system's text for the error number `code` ("No space left on device").
std::string SystemReason(int code);

// Why a folder or a device, pipe or socket is refused where a regular file is needed.
std::string FolderReason();
std::string NotRegularReason();

}  // namespace tarnwick

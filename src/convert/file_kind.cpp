#include "system_error.h"

#include <system_error>

namespace tarnwick {

std::string SystemReason(int code) { return std::generic_category().message(code); }

std::string FolderReason() { return "it is a folder, not a file"; }

std::string NotRegularReason() { return "it is a device, pipe or socket, not a regular file"; }

}  // namespace tarnwick

// SPDX-License-Identifier: MIT
// The debug log: a sink for diagnostic texts. By default nothing listens and every text is discarded;
// a test (or a developer) may install a sink that records them.
#pragma once

#include <functional>
#include <string_view>

namespace tarnwick {

using DebugSink = std::function<void(std::string_view text)>;

// Installs `sink` as the one listener (an empty function removes it) and returns the previous one.
// Not meant to be called while another thread logs.
DebugSink SetDebugSink(DebugSink sink);

// True when a sink listens. Callers format a text only when this is true, so that a hot path pays
// nothing for a log that nobody reads.
bool DebugLogEnabled() noexcept;

// Passes `text` to the sink, if any.
void DebugLog(std::string_view text);

}  // namespace tarnwick

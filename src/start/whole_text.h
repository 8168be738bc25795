// SPDX-License-Identifier: MIT
// The operations on a whole text at once that the file format is described by: read the rest of a
// file as one array, read one line, write a text as lines. Nothing in the program calls them: the
// conversions stream through fixed buffers instead (conversion.h). They are kept, and tested, as the
// plain statement of what the streaming conversions must equal (as TBase64::Encode and Decode are
// for the codec's fast paths).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "codec.h"
#include "progress.h"
#include "stream.h"

namespace tarnwick {

// All bytes of `in` from its position to its end, as one array (empty at the end or on a read error).
codec::ByteArray ReadRest(TInputStream& in);

// Reads byte by byte up to the end, a line feed (10) or a NUL (0), consuming that byte without
// keeping it; carriage returns (13) are dropped wherever they stand. No length limit.
std::string ReadLine(TInputStream& in);

// Writes `text` to `out` as lines of `lineLength` characters (0: one line), each ended by CR LF, and
// moves the bar after each line but the last; sets it to 1 at the end. False when a write failed
// (out.WriteError() says why). Does not commit.
bool WriteWrapped(std::string_view text, TOutputStream& out, std::uint32_t lineLength, TProgress& progress);

}  // namespace tarnwick

// SPDX-License-Identifier: MIT
// The Base64 codec: everything the layers above it use.
//
//   tbase64.h         TBase64: the alphabet, the decoding table, the group functions, Encode, Decode
//   base64_decoder.h  TBase64Decoder: a text that arrives in pieces; TDecodeError
//   text_layout.h     the lines of the Base64 text file
//   kernels.h         the bulk paths chosen at run time
//   debuglog.h        the debug log
#pragma once

#include "base64_decoder.h"
#include "debuglog.h"
#include "kernels.h"
#include "tbase64.h"
#include "text_layout.h"

// Code extraction: each function's bytes are found through the program headers, read with
// one seek and one read, hashed, and its address replaced by the record offset.
#pragma once

#include <cstdint>
#include <cstdio>

#include "readers/ElfImage.h"
#include "readers/FunctionList.h"
#include "records/CheckRecord.h"

namespace quorvex {

// Completes every entry of list from the executable in stream (described by image), with
// offsets relative to base. With verbose prints each entry's dump, showing the absolute
// address when relative is set. Stops at the first entry that fails, after printing its
// message. Neither opens nor closes stream.
bool ExtractFunctionCode(FunctionList& list, const ElfImage& image, std::FILE* stream,
                         std::uint64_t base, bool relative, VersionCode versionCode, bool verbose);

}  // namespace quorvex

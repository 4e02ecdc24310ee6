// Code extraction: each function's bytes are found through the program headers, read with
// one positioned read, hashed, and its address replaced by the record offset.
#pragma once

#include <cstdint>

#include "platform/InputFile.h"

#include "readers/ElfImage.h"
#include "readers/FunctionList.h"
#include "records/CheckRecord.h"

namespace quorvex {

// Completes every entry of list from the executable input (described by image), with
// offsets relative to base. With verbose prints each entry's dump, showing the absolute
// address when relative is set. Stops at the first entry that fails, after printing its
// message. Neither opens nor closes input.
bool ExtractFunctionCode(FunctionList& list, const ElfImage& image, const InputFile& input,
                         std::uint64_t base, bool relative, VersionCode versionCode, bool verbose);

}  // namespace quorvex

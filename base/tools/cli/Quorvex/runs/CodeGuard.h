// The code-only guard (-codeOnly): every range a run will read must lie in executable,
// read-only code of the executable, so that records never protect data (a table, a
// function descriptor, a string) in place of the code they are meant for.
#pragma once

#include <cstdint>
#include <string>

#include "readers/ElfImage.h"
#include "readers/Failure.h"

namespace quorvex {

// Tests the range of length bytes at address, named name in the message, against the
// program headers of image. The segment that holds the range is the first loadable one
// (PT_LOAD) in table order whose memory holds address; the range must then be executable,
// not writable, and end within the bytes the file holds for it.
[[nodiscard]] ReadResult CheckCodeRange(const ElfImage& image, const std::string& name,
                                        std::uint64_t address, std::uint32_t length);

}  // namespace quorvex

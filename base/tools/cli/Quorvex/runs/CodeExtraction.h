// Code extraction: each function's bytes are found through the program headers, read with
// one positioned read, hashed, and its address replaced by the record offset.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/InputFile.h"

#include "readers/ElfImage.h"
#include "readers/FunctionList.h"
#include "records/CheckRecord.h"

namespace quorvex {

enum class CodeHashOutcome { Hashed, NoProgramHeader, Unreadable };

// Finds ranges of code through the program headers and hashes their bytes, each with one
// positioned read into one buffer that only grows. The extraction hashes every function
// with it, and the verify run every record.
class CodeHasher {
  public:
    // image and input must outlive the hasher.
    CodeHasher(const ElfImage& image, const InputFile& input);
    ~CodeHasher();
    CodeHasher(const CodeHasher&) = delete;
    CodeHasher& operator=(const CodeHasher&) = delete;

    // Hashes the length bytes at address: the first program header whose range holds the
    // address (the end inclusive) places them in the file. NoProgramHeader when no header
    // holds it, Unreadable when the file does not hold all the bytes.
    CodeHashOutcome HashCode(std::uint64_t address, std::uint32_t length, std::uint32_t& hash);

  private:
    struct Parts;
    const InputFile& input_;
    std::unique_ptr<Parts> parts_;
};

// A record's offset: address - base as a signed 64-bit number, refused (false) when its
// magnitude is above 0x7FFFFFFF.
bool ComputeRecordOffset(std::uint64_t address, std::uint64_t base, std::int64_t& offset);

// The address that a record's offset stands for: base plus the offset read as a signed
// 32-bit number, modulo 2^64.
std::uint64_t AbsoluteAddress(std::uint64_t base, std::uint32_t offset);

// Completes every entry of list from the executable input (described by image), with
// offsets relative to base. With verbose prints each entry's dump, showing the absolute
// address when relative is set. Stops at the first entry that fails, after printing its
// message. Neither opens nor closes input.
bool ExtractFunctionCode(FunctionList& list, const ElfImage& image, const InputFile& input,
                         std::uint64_t base, bool relative, VersionCode versionCode, bool verbose);

}  // namespace quorvex

// Code extraction: each function's bytes are found through the program headers, read with
// one positioned read of exactly its bytes, and hashed. One engine does it for both the
// generation run, which completes each function list entry with its record's offset and
// hash, and the verify run, which recomputes every record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/InputFile.h"

#include "readers/ElfImage.h"
#include "readers/Failure.h"
#include "readers/FunctionList.h"
#include "records/CheckRecord.h"

namespace quorvex {

// A range of code: where it starts in the program's address space and how many bytes.
struct CodeRange {
    std::uint64_t address = 0;
    std::uint32_t length = 0;
};

enum class CodeHashOutcome { Hashed, NoProgramHeader, Unreadable };

// What the extraction gives for one range: its hash, or why it has none (no program header
// holds its address; the file does not hold all its bytes).
struct CodeHashResult {
    CodeHashOutcome outcome = CodeHashOutcome::Hashed;
    std::uint32_t hash = 0;  // when Hashed
};

// The ranges of an extraction, by their position in its order.
using CodeRangeSource = std::function<CodeRange(std::size_t index)>;

// Hashes count ranges and yields their results one by one, in order. A range's address is
// placed in the file by the first program header whose range holds it (the end inclusive).
// Each range is read with one positioned read, a few ranges ahead of the one whose result
// is due, and the ranges read are hashed side by side; a range that fails does not stop
// the ranges after it.
class CodeExtraction {
  public:
    // image and input must outlive the extraction; input is neither opened nor closed.
    CodeExtraction(const ElfImage& image, const InputFile& input, std::size_t count,
                   CodeRangeSource source);
    ~CodeExtraction();
    CodeExtraction(const CodeExtraction&) = delete;
    CodeExtraction& operator=(const CodeExtraction&) = delete;

    // The result of the next range in order, and its index; false once every range has
    // been given.
    bool Next(std::size_t& index, CodeHashResult& result);

  private:
    class Lanes;
    std::unique_ptr<Lanes> lanes_;
};

// A record's offset: address - base as a signed 64-bit number, refused (false) when its
// magnitude is above 0x7FFFFFFF.
bool ComputeRecordOffset(std::uint64_t address, std::uint64_t base, std::int64_t& offset);

// The address that a record's offset stands for: base plus the offset read as a signed
// 32-bit number, modulo 2^64.
std::uint64_t AbsoluteAddress(std::uint64_t base, std::uint32_t offset);

// The record of a completed list entry.
CheckRecord EntryRecord(const FunctionEntry& entry, VersionCode versionCode);

// Completes every entry of list from the executable input (described by image): its hash,
// and its record's offset relative to base. With verbose prints each entry's dump, showing
// the absolute address when relative is set. Stops at the first entry that fails, giving
// its failure. Neither opens nor closes input.
[[nodiscard]] ReadResult ExtractFunctionCode(FunctionList& list, const ElfImage& image,
                                             const InputFile& input, std::uint64_t base,
                                             bool relative, VersionCode versionCode, bool verbose);

}  // namespace quorvex

#include "runs/CodeExtraction.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <queue>
#include <vector>

#include "platform/Platform.h"
#include "records/CodeHash.h"

namespace quorvex {
namespace {

constexpr std::int64_t maxOffsetMagnitude = 0x7FFFFFFF;

// The first program header whose range holds address; the upper bound is inclusive, so an
// address one past a header's last file byte still belongs to it. Every header takes part,
// whatever its type, and the earlier one wins where headers overlap.
const ProgramHeader* FindProgramHeader(const ElfImage& image, std::uint64_t address) {
    for (const ProgramHeader& header : image.programHeaders) {
        if (header.vaddr <= address && address <= header.vaddr + header.filesz) {
            return &header;
        }
    }
    return nullptr;
}

// The same answers as FindProgramHeader, in time logarithmic in the number of headers.
// Executables have a handful of headers, which the walk above serves best; but the count
// is a 16-bit field, and a table of thousands of headers walked once for each of
// hundreds of thousands of functions would cost their product. The address space is cut
// at every point where a header's range starts or ends, and each piece records the first
// header, in table order, whose range covers it.
class HeaderIndex {
  public:
    explicit HeaderIndex(const ElfImage& image) : image_(image) {
        if (image.programHeaders.size() <= linearLimit) {
            return;
        }
        // A range whose end wraps past 2^64 holds no address, as the test above shows.
        struct Boundary {
            std::uint64_t at;
            std::uint32_t header;
            bool starts;
        };
        std::vector<Boundary> boundaries;
        const std::vector<ProgramHeader>& headers = image.programHeaders;
        for (std::uint32_t i = 0; i < headers.size(); ++i) {
            std::uint64_t first = headers[i].vaddr;
            std::uint64_t last = first + headers[i].filesz;
            if (last < first) {
                continue;
            }
            boundaries.push_back({first, i, true});
            if (last != UINT64_MAX) {
                boundaries.push_back({last + 1, i, false});
            }
        }
        std::sort(boundaries.begin(), boundaries.end(),
                  [](const Boundary& a, const Boundary& b) { return a.at < b.at; });
        // Sweep: the covering headers in a min-heap of table positions; a header whose
        // range has ended leaves the heap lazily, when it comes to the top.
        std::vector<bool> open(headers.size(), false);
        std::priority_queue<std::uint32_t, std::vector<std::uint32_t>, std::greater<>> covering;
        for (std::size_t i = 0; i < boundaries.size();) {
            std::uint64_t at = boundaries[i].at;
            for (; i < boundaries.size() && boundaries[i].at == at; ++i) {
                open[boundaries[i].header] = boundaries[i].starts;
                if (boundaries[i].starts) {
                    covering.push(boundaries[i].header);
                }
            }
            while (!covering.empty() && !open[covering.top()]) {
                covering.pop();
            }
            pieceStarts_.push_back(at);
            pieceHeaders_.push_back(covering.empty() ? none : covering.top());
        }
        indexed_ = true;
    }

    const ProgramHeader* Find(std::uint64_t address) const {
        if (!indexed_) {
            return FindProgramHeader(image_, address);
        }
        auto after = std::upper_bound(pieceStarts_.begin(), pieceStarts_.end(), address);
        if (after == pieceStarts_.begin()) {
            return nullptr;
        }
        std::uint32_t header =
            pieceHeaders_[static_cast<std::size_t>(after - pieceStarts_.begin()) - 1];
        return header == none ? nullptr : &image_.programHeaders[header];
    }

  private:
    static constexpr std::size_t linearLimit = 16;
    static constexpr std::uint32_t none = UINT32_MAX;

    const ElfImage& image_;
    bool indexed_ = false;
    std::vector<std::uint64_t> pieceStarts_;   // ascending; a piece runs to the next start
    std::vector<std::uint32_t> pieceHeaders_;  // the first covering header, or none
};

// The one read buffer of an extraction: it only grows, to twice the length that did not
// fit, so that functions of growing sizes rarely need a new block.
struct ReadBuffer {
    std::unique_ptr<unsigned char[]> block;
    std::uint64_t size = 0;

    bool Fit(std::uint32_t length) {
        if (length <= size) {
            return true;
        }
        block.reset();
        size = 0;
        std::uint64_t doubled = std::uint64_t{length} * 2;
        block.reset(new (std::nothrow) unsigned char[doubled]);
        if (!block) {
            return false;
        }
        size = doubled;
        return true;
    }
};

// Reads the entry's bytes at position into buffer with one positioned read. Fails
// without allocating when the bytes cannot all lie in the file, and always for an input
// that cannot be read at positions (a pipe).
bool ReadFunctionBytes(const InputFile& input, std::uint64_t position, std::uint32_t length,
                       ReadBuffer& buffer) {
    if (length == 0) {
        return true;
    }
    if (!InputHoldsRange(input, position, length)) {
        return false;
    }
    return buffer.Fit(length) && ReadInputAt(input, position, buffer.block.get(), length);
}

}  // namespace

struct CodeHasher::Parts {
    explicit Parts(const ElfImage& image) : headers(image) {}

    HeaderIndex headers;
    ReadBuffer buffer;
};

CodeHasher::CodeHasher(const ElfImage& image, const InputFile& input)
    : input_(input), parts_(std::make_unique<Parts>(image)) {}

CodeHasher::~CodeHasher() = default;

CodeHashOutcome CodeHasher::HashCode(std::uint64_t address, std::uint32_t length,
                                     std::uint32_t& hash) {
    const ProgramHeader* header = parts_->headers.Find(address);
    if (header == nullptr) {
        return CodeHashOutcome::NoProgramHeader;
    }
    std::uint64_t position = address - header->vaddr + header->offset;
    if (!ReadFunctionBytes(input_, position, length, parts_->buffer)) {
        return CodeHashOutcome::Unreadable;
    }
    const unsigned char* bytes = parts_->buffer.block.get();
    hash = ComputeCodeHash(bytes, bytes + length);
    return CodeHashOutcome::Hashed;
}

bool ComputeRecordOffset(std::uint64_t address, std::uint64_t base, std::int64_t& offset) {
    offset = static_cast<std::int64_t>(address - base);
    return offset <= maxOffsetMagnitude && offset >= -maxOffsetMagnitude;
}

std::uint64_t AbsoluteAddress(std::uint64_t base, std::uint32_t offset) {
    return base + static_cast<std::uint64_t>(std::int64_t{static_cast<std::int32_t>(offset)});
}

bool ExtractFunctionCode(FunctionList& list, const ElfImage& image, const InputFile& input,
                         std::uint64_t base, bool relative, VersionCode versionCode, bool verbose) {
    if (list.empty()) {
        return true;
    }
    CodeHasher hasher(image, input);
    for (FunctionEntry& entry : list) {
        const char* text = entry.text.c_str();
        CodeHashOutcome hashed = hasher.HashCode(entry.address, entry.length, entry.hash);
        if (hashed == CodeHashOutcome::NoProgramHeader) {
            std::printf("Could not find appropriate elf section for symbol \"%s\".\n", text);
            return false;
        }
        if (hashed == CodeHashOutcome::Unreadable) {
            std::printf("Could not read from elf file for symbol \"%s\".\n", text);
            return false;
        }

        std::int64_t offset = 0;
        if (!ComputeRecordOffset(entry.address, base, offset)) {
            std::printf(
                "Symbol \"%s\" has a relative offset of 0x%s after relative offset applied, "
                "which is too large.\n",
                text, FormatHex64(static_cast<std::uint64_t>(offset)).c_str());
            return false;
        }
        entry.address = static_cast<std::uint32_t>(offset);

        if (verbose) {
            std::printf("%s:\n", text);
            CheckRecord record{versionCode, static_cast<std::uint32_t>(entry.address), entry.length,
                               entry.hash, static_cast<std::uint32_t>(entry.flags)};
            std::optional<std::uint64_t> absolute;
            if (relative) {
                absolute = AbsoluteAddress(base, record.offset);
            }
            PrintRecordDump(record, absolute);
        }
    }
    return true;
}

}  // namespace quorvex

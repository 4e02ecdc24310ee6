#include "runs/CodeExtraction.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <queue>
#include <utility>
#include <vector>

#include "readers/PortableText.h"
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

// Reads the length bytes of code at address into buffer: the first program header whose
// range holds the address places them in the file.
CodeHashOutcome ReadCode(const HeaderIndex& headers, const InputFile& input, std::uint64_t address,
                         std::uint32_t length, ReadBuffer& buffer) {
    const ProgramHeader* header = headers.Find(address);
    if (header == nullptr) {
        return CodeHashOutcome::NoProgramHeader;
    }
    std::uint64_t position = address - header->vaddr + header->offset;
    if (!ReadFunctionBytes(input, position, length, buffer)) {
        return CodeHashOutcome::Unreadable;
    }
    return CodeHashOutcome::Hashed;
}

}  // namespace

// The lanes of an extraction: ranges hashed a few at a time, side by side. Each range is
// read, in order, into the buffer of a lane of its own, and the lanes are mixed together
// (MixHashLanes); a lane whose range is done takes the next one. Ranges finish out of
// order, so each result waits in a window until every range before it has been given.
class CodeExtraction::Lanes {
  public:
    Lanes(const ElfImage& image, const InputFile& input, std::size_t count, CodeRangeSource source)
        : headers_(image), input_(input), count_(count), source_(std::move(source)) {}

    bool Next(std::size_t& index, CodeHashResult& result) {
        if (nextReport_ == count_) {
            return false;
        }
        // The range due has either failed (its result is in the window), or been read into
        // a busy lane, or not been read yet, when every lane is idle.
        const Finished& due = window_[nextReport_ % windowSize];
        while (due.index != nextReport_) {
            FillLanes();
            if (due.index != nextReport_) {
                MixLanes();
            }
        }
        result = due.result;
        index = nextReport_++;
        return true;
    }

  private:
    // Lanes hashed side by side: enough to keep the processor's arithmetic units busy.
    static constexpr std::size_t laneCount = 3;
    static_assert(laneCount <= maxHashLanes);
    // How far reading may run ahead of the first range whose result is not given yet.
    static constexpr std::size_t windowSize = 64;

    struct Lane {
        ReadBuffer buffer;
        bool busy = false;
        std::size_t index = 0;
        const unsigned char* cursor = nullptr;
        std::size_t left = 0;
        std::uint32_t state = 0;
    };
    struct Finished {
        std::size_t index = SIZE_MAX;
        CodeHashResult result;
    };

    // Reads into idle lanes until they are all busy, the window is full or every range has
    // been read. A range that cannot be read has its result at once and takes no lane.
    void FillLanes() {
        for (Lane& lane : lanes_) {
            while (!lane.busy) {
                if (nextRead_ == count_ || nextRead_ - nextReport_ == windowSize) {
                    return;
                }
                const std::size_t index = nextRead_++;
                const CodeRange range = source_(index);
                CodeHashOutcome read =
                    ReadCode(headers_, input_, range.address, range.length, lane.buffer);
                if (read != CodeHashOutcome::Hashed) {
                    window_[index % windowSize] = Finished{index, CodeHashResult{read, 0}};
                    continue;
                }
                lane.busy = true;
                lane.index = index;
                lane.cursor = lane.buffer.block.get();
                lane.left = range.length;
                lane.state = HashSeed;
            }
        }
    }

    // Mixes the busy lanes up to the end of the shortest range among them and moves the
    // finished hashes to the window.
    void MixLanes() {
        std::uint32_t states[maxHashLanes];
        const unsigned char* cursors[maxHashLanes];
        Lane* busy[maxHashLanes];
        std::size_t count = 0;
        std::size_t shortest = SIZE_MAX;
        for (Lane& lane : lanes_) {
            if (lane.busy) {
                states[count] = lane.state;
                cursors[count] = lane.cursor;
                busy[count++] = &lane;
                shortest = std::min(shortest, lane.left);
            }
        }
        if (count == 0) {
            return;
        }
        MixHashLanes(states, cursors, count, shortest);
        for (std::size_t i = 0; i < count; ++i) {
            Lane& lane = *busy[i];
            lane.state = states[i];
            lane.cursor = cursors[i];
            lane.left -= shortest;
            if (lane.left == 0) {
                window_[lane.index % windowSize] = Finished{
                    lane.index, CodeHashResult{CodeHashOutcome::Hashed, FinishHash(lane.state)}};
                lane.busy = false;
            }
        }
    }

    HeaderIndex headers_;
    const InputFile& input_;
    std::size_t count_;
    CodeRangeSource source_;
    Lane lanes_[laneCount];
    Finished window_[windowSize];
    std::size_t nextRead_ = 0;    // the next range to read
    std::size_t nextReport_ = 0;  // the next range whose result is due
};

CodeExtraction::CodeExtraction(const ElfImage& image, const InputFile& input, std::size_t count,
                               CodeRangeSource source)
    : lanes_(std::make_unique<Lanes>(image, input, count, std::move(source))) {}

CodeExtraction::~CodeExtraction() = default;

bool CodeExtraction::Next(std::size_t& index, CodeHashResult& result) {
    return lanes_->Next(index, result);
}

bool ComputeRecordOffset(std::uint64_t address, std::uint64_t base, std::int64_t& offset) {
    offset = static_cast<std::int64_t>(address - base);
    return offset <= maxOffsetMagnitude && offset >= -maxOffsetMagnitude;
}

std::uint64_t AbsoluteAddress(std::uint64_t base, std::uint32_t offset) {
    return base + static_cast<std::uint64_t>(std::int64_t{static_cast<std::int32_t>(offset)});
}

CheckRecord EntryRecord(const FunctionEntry& entry, VersionCode versionCode) {
    return {versionCode, entry.offset, entry.length, entry.hash,
            static_cast<std::uint32_t>(entry.flags)};
}

ReadResult ExtractFunctionCode(FunctionList& list, const ElfImage& image, const InputFile& input,
                               std::uint64_t base, bool relative, VersionCode versionCode,
                               bool verbose) {
    CodeExtraction extraction(image, input, list.size(), [&list](std::size_t index) {
        return CodeRange{list[index].address, list[index].length};
    });
    std::size_t index = 0;
    CodeHashResult result;
    while (extraction.Next(index, result)) {
        FunctionEntry& entry = list[index];
        const char* text = entry.text.c_str();
        if (result.outcome == CodeHashOutcome::NoProgramHeader) {
            return FailInput("Could not find appropriate elf section for symbol \"%s\".\n", text);
        }
        if (result.outcome == CodeHashOutcome::Unreadable) {
            return FailInput("Could not read from elf file for symbol \"%s\".\n", text);
        }
        std::int64_t offset = 0;
        if (!ComputeRecordOffset(entry.address, base, offset)) {
            return FailInput(
                "Symbol \"%s\" has a relative offset of 0x%s after relative offset "
                "applied, which is too large.\n",
                text, FormatHex64(static_cast<std::uint64_t>(offset)).c_str());
        }
        entry.offset = static_cast<std::uint32_t>(offset);
        entry.hash = result.hash;

        if (verbose) {
            std::printf("%s:\n", text);
            CheckRecord record = EntryRecord(entry, versionCode);
            std::optional<std::uint64_t> absolute;
            if (relative) {
                absolute = AbsoluteAddress(base, record.offset);
            }
            PrintRecordDump(record, absolute);
        }
    }
    return std::nullopt;
}

}  // namespace quorvex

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
    CodeHashOutcome read = ReadCode(parts_->headers, input_, address, length, parts_->buffer);
    if (read == CodeHashOutcome::Hashed) {
        const unsigned char* bytes = parts_->buffer.block.get();
        hash = ComputeCodeHash(bytes, bytes + length);
    }
    return read;
}

bool ComputeRecordOffset(std::uint64_t address, std::uint64_t base, std::int64_t& offset) {
    offset = static_cast<std::int64_t>(address - base);
    return offset <= maxOffsetMagnitude && offset >= -maxOffsetMagnitude;
}

std::uint64_t AbsoluteAddress(std::uint64_t base, std::uint32_t offset) {
    return base + static_cast<std::uint64_t>(std::int64_t{static_cast<std::int32_t>(offset)});
}

namespace {

// The functions of a list hashed a few at a time, side by side. Each function is read with
// one positioned read, in list order, into the buffer of a lane of its own, and the lanes
// are mixed together (MixHashLanes); a lane whose function is done takes the next one.
// Functions finish out of order, so each finished hash waits in a window until every
// function before it has finished: the list is completed, and everything printed, in list
// order, exactly as one function at a time would.
class LaneExtraction {
  public:
    LaneExtraction(FunctionList& list, const ElfImage& image, const InputFile& input)
        : list_(list), headers_(image), input_(input) {}

    // Reads into idle lanes until they are all busy, the window is full, the list is done
    // or a read fails (which stops all further reads).
    void FillLanes() {
        for (Lane& lane : lanes_) {
            if (lane.busy) {
                continue;
            }
            if (failure_ || nextRead_ == list_.size() || nextRead_ - nextReport_ == windowSize) {
                return;
            }
            FunctionEntry& entry = list_[nextRead_];
            CodeHashOutcome read =
                ReadCode(headers_, input_, entry.address, entry.length, lane.buffer);
            if (read != CodeHashOutcome::Hashed) {
                failure_ = read;
                return;
            }
            lane.busy = true;
            lane.index = nextRead_++;
            lane.cursor = lane.buffer.block.get();
            lane.left = entry.length;
            lane.state = HashSeed;
        }
    }

    // Mixes the busy lanes up to the end of the shortest function among them and moves
    // the finished hashes to the window. False when no lane is busy.
    bool MixLanes() {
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
            return false;
        }
        MixHashLanes(states, cursors, count, shortest);
        for (std::size_t i = 0; i < count; ++i) {
            Lane& lane = *busy[i];
            lane.state = states[i];
            lane.cursor = cursors[i];
            lane.left -= shortest;
            if (lane.left == 0) {
                Finished& finished = window_[lane.index % windowSize];
                finished.hash = FinishHash(lane.state);
                finished.index = lane.index;
                lane.busy = false;
            }
        }
        return true;
    }

    // The entry whose turn it is, when its hash is ready: gives its index and sets its
    // hash. False when there is none.
    bool NextReady(std::size_t& index) {
        if (nextReport_ == nextRead_) {
            return false;
        }
        const Finished& finished = window_[nextReport_ % windowSize];
        if (finished.index != nextReport_) {
            return false;
        }
        list_[nextReport_].hash = finished.hash;
        index = nextReport_++;
        return true;
    }

    // True when nothing is left to read: the list is done, or a read failed.
    bool ReadingDone() const { return failure_ || nextRead_ == list_.size(); }

    // Why a read failed, if one did, and the entry it failed for: the one after every
    // entry read before it.
    std::optional<CodeHashOutcome> Failure() const { return failure_; }
    std::size_t FailedIndex() const { return nextRead_; }

  private:
    // Lanes hashed side by side: enough to keep the processor's arithmetic units busy.
    static constexpr std::size_t laneCount = 3;
    static_assert(laneCount <= maxHashLanes);
    // How far reading may run ahead of the first unfinished function.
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
        std::uint32_t hash = 0;
    };

    FunctionList& list_;
    HeaderIndex headers_;
    const InputFile& input_;
    Lane lanes_[laneCount];
    Finished window_[windowSize];
    std::size_t nextRead_ = 0;    // the next entry to read
    std::size_t nextReport_ = 0;  // the next entry to complete, in list order
    std::optional<CodeHashOutcome> failure_;
};

}  // namespace

bool ExtractFunctionCode(FunctionList& list, const ElfImage& image, const InputFile& input,
                         std::uint64_t base, bool relative, VersionCode versionCode, bool verbose) {
    if (list.empty()) {
        return true;
    }
    LaneExtraction lanes(list, image, input);
    for (;;) {
        lanes.FillLanes();
        bool mixed = lanes.MixLanes();
        std::size_t index = 0;
        while (lanes.NextReady(index)) {
            FunctionEntry& entry = list[index];
            const char* text = entry.text.c_str();
            std::int64_t offset = 0;
            if (!ComputeRecordOffset(entry.address, base, offset)) {
                std::printf(
                    "Symbol \"%s\" has a relative offset of 0x%s after relative offset "
                    "applied, which is too large.\n",
                    text, FormatHex64(static_cast<std::uint64_t>(offset)).c_str());
                return false;
            }
            entry.address = static_cast<std::uint32_t>(offset);

            if (verbose) {
                std::printf("%s:\n", text);
                CheckRecord record{versionCode, static_cast<std::uint32_t>(entry.address),
                                   entry.length, entry.hash,
                                   static_cast<std::uint32_t>(entry.flags)};
                std::optional<std::uint64_t> absolute;
                if (relative) {
                    absolute = AbsoluteAddress(base, record.offset);
                }
                PrintRecordDump(record, absolute);
            }
        }
        // With no lane busy every entry read has been completed; unless reading is done,
        // the window was full and the lanes fill again.
        if (!mixed && lanes.ReadingDone()) {
            break;
        }
    }
    std::optional<CodeHashOutcome> failure = lanes.Failure();
    if (!failure) {
        return true;
    }
    const char* text = list[lanes.FailedIndex()].text.c_str();
    if (*failure == CodeHashOutcome::NoProgramHeader) {
        std::printf("Could not find appropriate elf section for symbol \"%s\".\n", text);
    } else {
        std::printf("Could not read from elf file for symbol \"%s\".\n", text);
    }
    return false;
}

}  // namespace quorvex

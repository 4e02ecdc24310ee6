/*
 * Checks how ReadElfImage accepts, rejects and decodes 64-bit ELF files for two consoles in both
 * byte orders. The reader tests shape a file with ElfBuilder, then ReadMemory or ReadPath makes an
 * open input of it and passes it to CallReader, which runs the reader, captures its output and
 * fills a ReadOutcome. Rejections are driven by a table: RunValidations starts from ValidFile,
 * applies faults from Validations and compares the printed message exactly, so the order of the
 * table's entries is itself under test. The remaining tests cover decoding, empty tables, tables
 * outside the file and offsets beyond 32 bits. A ReadOutcome owns the bytes behind an input in
 * memory, so it has to live as long as that input is used.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/ElfBuilder.h"
#include "fixtures/TestText.h"
#include "fixtures/ToolRunner.h"
#include "platform/InputFile.h"
#include "readers/ByteOrder.h"
#include "readers/ElfImage.h"

namespace quorvex::testing {
namespace {

using testing::SucceedsOrPrints;

// The places of the fields, the same in either byte order.
using FileHeader = elf::FileHeaderLayout<std::endian::big>;
using ProgramHeaderBytes = elf::ProgramHeaderLayout<std::endian::big>;

constexpr std::uint32_t codeFlags = elf::segmentReadable | elf::segmentExecutable;
constexpr std::uint32_t dataFlags = elf::segmentReadable | elf::segmentWritable;

// Everything one call of the reader left behind.
struct ReadOutcome {
    // Stays false when the file could not be opened and the reader was never called.
    bool ok = false;
    std::string out;                 // all it printed
    ElfImage image;                  // as the reader left it
    InputFile input;                 // the input read, which the caller keeps either way
    std::unique_ptr<char[]> memory;  // the bytes behind an input in memory
};

// Marks the image so that a reader that writes it on failure is caught.
constexpr ProgramHeader untouchedEntry{.offset = 0xDEAD, .vaddr = 0xBEEF, .filesz = 0xF00D};

// Runs the reader once on an input that is already open and records the result, the output and the
// image. The checks that hold for every call sit here, so each test that reads through ReadMemory
// or ReadPath makes them too.
void CallReader(ReadOutcome& outcome, const char* path, ElfKind kind) {
    // One recognisable entry goes in first. After a failure the vector must still hold exactly
    // this entry; after a success the tests compare the whole table, so a reader that appended
    // instead of replacing would be caught as well.
    outcome.image.programHeaders = {untouchedEntry};
    ::testing::internal::CaptureStdout();
    outcome.ok = SucceedsOrPrints(ReadElfImage(path, outcome.image, kind, outcome.input));
    // The capture ends before the first expectation below, because a failure reported while it was
    // active would go into the captured text instead of the test log.
    outcome.out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(outcome.input.IsOpen()) << "the reader must leave the input to its caller";
    if (!outcome.ok) {
        EXPECT_TRUE(outcome.image.programHeaders == std::vector<ProgramHeader>{untouchedEntry});
    }
}

// Reads bytes through an input in memory, as the fuzzers do, under the name "game.elf".
ReadOutcome ReadMemory(const std::string& bytes, ElfKind kind) {
    ReadOutcome outcome;
    // The block is exactly as long as the input, without the null that a std::string keeps after
    // its characters, so a memory checker can notice a read one byte past the end. It lives on the
    // heap, so its address stays the same when the outcome is moved to the caller.
    outcome.memory = std::make_unique<char[]>(bytes.size());
    std::memcpy(outcome.memory.get(), bytes.data(), bytes.size());
    outcome.input = InputFromBytes(outcome.memory.get(), bytes.size());
    CallReader(outcome, "game.elf", kind);
    return outcome;
}

// Reads the file at path opened the way the driver opens it.
ReadOutcome ReadPath(const std::string& path, ElfKind kind) {
    ReadOutcome outcome;
    // An ASSERT macro returns without a value and cannot be used in a function that returns one,
    // so the failure is recorded here and the early return below is written out.
    EXPECT_TRUE(OpenInputFile(path.c_str(), outcome.input)) << path;
    if (!outcome.input.IsOpen()) {
        // The outcome goes back with ok false and no output, so a caller that expects a message
        // fails too instead of calling the reader on a closed input.
        return outcome;
    }
    CallReader(outcome, path.c_str(), kind);
    return outcome;
}

const char* ConsoleName(ElfKind kind) {
    return kind == ElfKind::Ps4 ? "PS4" : "PS3";
}

// message with every '@' replaced by the console's name.
std::string ForConsole(std::string message, ElfKind kind) {
    // Each search starts again at the front of the string. The loop ends because the inserted
    // names contain no '@', so every pass leaves one fewer.
    for (std::size_t at = message.find('@'); at != std::string::npos; at = message.find('@')) {
        message.replace(at, 1, ConsoleName(kind));
    }
    return message;
}

// A console paired with a byte order. The two vary independently: the reader has to accept either
// order for either console, so the order cannot be derived from the kind.
struct Profile {
    ElfKind kind;
    bool bigEndian;
};
constexpr Profile allProfiles[] = {
    {ElfKind::Ps3, true}, {ElfKind::Ps3, false}, {ElfKind::Ps4, true}, {ElfKind::Ps4, false}};

std::string Describe(const Profile& profile) {
    return std::string(ConsoleName(profile.kind)) + (profile.bigEndian ? " big" : " little") +
           "-endian";
}

// A file the reader accepts: one loadable segment and its bytes.
ElfBuilder ValidFile(const Profile& profile) {
    ElfBuilder builder(profile.kind, profile.bigEndian);
    // The file header takes 64 bytes and the single program header 56, so the headers end at 120,
    // below the data at 0x100 (256). The data ends at 288, which is the file's size unless a test
    // changes it. The faults on the program header table count on this small size.
    builder.AddLoadableSegment({.offset = 0x100, .vaddr = 0x10000, .filesz = 0x20}, codeFlags, 0x20,
                               0x10);
    builder.PlaceData(0x100, std::string(0x20, 'x'));
    return builder;
}

// The two bytes of value in the byte order opposite to the file's.
std::string SwappedBytes(const ElfBuilder& builder, std::uint16_t value) {
    const char high = static_cast<char>(value >> 8);
    const char low = static_cast<char>(value & 0xFF);
    // In a big-endian file the high byte normally comes first, so the swapped form puts the low
    // byte first; a little-endian file gets the reverse.
    return builder.IsBigEndian() ? std::string{low, high} : std::string{high, low};
}

using Fault = std::function<void(ElfBuilder&, ElfKind)>;

// The profile of the console that kind is not.
const elf::ConsoleProfile& OtherProfile(ElfKind kind) {
    return elf::ProfileOf(kind == ElfKind::Ps3 ? ElfKind::Ps4 : ElfKind::Ps3);
}

// One test of the reader, in the order the reader makes them, with the faults that must
// trip it; the first fault of each stands for the test when later ones are broken too.
struct Validation {
    const char* what;
    const char* message;  // '@' stands for the console's name
    // Must not be empty, since RunValidations calls front() on it for every test that comes later.
    std::vector<Fault> faults;
};

// Builds the table in the order of the reader's checks. An entry's first fault is also applied on
// top of the faults of every entry before it, so it must not touch the same field or size as
// those, or it could undo the fault being tested.
std::vector<Validation> Validations() {
    auto ident = [](std::size_t index, std::uint8_t value) {
        // The index and value are captured by copy because the returned fault is stored in the
        // table and runs long after ident's arguments are gone.
        return [=](ElfBuilder& b, ElfKind) {
            b.EditHeader([&](auto& header) { header.ident[index] = value; });
        };
    };
    // A new entry belongs at the position where the reader makes that check. Put too early, it
    // would be expected to win over a check that in fact runs before it, and the run with later
    // faults would fail.
    return {
        {"header read",
         "'game.elf' appears to be corrupt - too short\n",
         {[](ElfBuilder& b, ElfKind) { b.SetFileSize(63); },
          [](ElfBuilder& b, ElfKind) { b.SetFileSize(1); }}},
        {"magic",
         "'game.elf' is not a valid ELF file (Invalid ident).\n",
         {ident(0, 0x7E), ident(1, 'e'), ident(2, 'l'), ident(3, 'G')}},
        {"class",
         "'game.elf' is not a valid ELF file (Not 64-bit).\n",
         {ident(elf::identClass, 1), ident(elf::identClass, 0)}},
        {"data",
         "'game.elf' is not a valid ELF file (Invalid endian).\n",
         {ident(elf::identData, 0), ident(elf::identData, 3)}},
        {"ident version",
         "'game.elf' is not a valid ELF file (Invalid version).\n",
         {ident(elf::identVersion, 0), ident(elf::identVersion, 2)}},
        {"OS ABI",
         "'game.elf' is not a @ ELF file (Invalid OS ABI).\n",
         {[](ElfBuilder& b, ElfKind kind) {
              // The other console's own value is the more telling fault, as it is a valid OS ABI
              // that is merely wrong for the kind asked for. The plain 0 below belongs to neither
              // console.
              b.EditHeader(
                  [&](auto& header) { header.ident[elf::identOsAbi] = OtherProfile(kind).osAbi; });
          },
          ident(elf::identOsAbi, 0)}},
        {"e_ehsize",
         "'game.elf' is not a valid ELF file (Invalid e_ehsize).\n",
         {[](ElfBuilder& b, ElfKind) {
              b.PatchBytes(offsetof(FileHeader, ehsize), SwappedBytes(b, elf::fileHeaderSize));
          },
          [](ElfBuilder& b, ElfKind) {
              // One below the required 64, so the check must be for equality and not just for an
              // upper limit.
              b.EditHeader([](auto& header) { header.ehsize = elf::fileHeaderSize - 1; });
          },
          [](ElfBuilder& b, ElfKind) {
              // The size of a program header, 56, in the place of the file header's size catches a
              // reader that mixes up the two constants. The e_phentsize faults do the same the
              // other way round.
              b.EditHeader([](auto& header) { header.ehsize = elf::programHeaderSize; });
          }}},
        {"e_phentsize",
         "'game.elf' is not a valid ELF file (Invalid e_phentsize).\n",
         {[](ElfBuilder& b, ElfKind) {
              b.PatchBytes(offsetof(FileHeader, phentsize),
                           SwappedBytes(b, elf::programHeaderSize));
          },
          [](ElfBuilder& b, ElfKind) {
              b.EditHeader([](auto& header) { header.phentsize = elf::fileHeaderSize; });
          },
          [](ElfBuilder& b, ElfKind) {
              b.EditHeader([](auto& header) { header.phentsize = elf::programHeaderSize - 1; });
          }}},
        {"console",
         "'game.elf' is not a @ ELF file\n",
         {[](ElfBuilder& b, ElfKind kind) {
              // Type, machine and version share one message. Each fault in this entry breaks just
              // one of them and leaves the other two right, so a reader that skipped any of the
              // three would accept one of these files.
              b.EditHeader([&](auto& header) { header.type = OtherProfile(kind).type; });
          },
          [](ElfBuilder& b, ElfKind kind) {
              b.PatchBytes(offsetof(FileHeader, type), SwappedBytes(b, elf::ProfileOf(kind).type));
          },
          [](ElfBuilder& b, ElfKind kind) {
              b.EditHeader([&](auto& header) { header.machine = OtherProfile(kind).machine; });
          },
          [](ElfBuilder& b, ElfKind kind) {
              b.PatchBytes(offsetof(FileHeader, machine),
                           SwappedBytes(b, elf::ProfileOf(kind).machine));
          },
          [](ElfBuilder& b, ElfKind) { b.EditHeader([](auto& header) { header.version = 0; }); },
          [](ElfBuilder& b, ElfKind) {
              // This is version 1 with its four bytes reversed, which a reader using the wrong
              // byte order would take for a valid 1.
              b.EditHeader([](auto& header) { header.version = 0x01000000; });
          }}},
        {"program header table",
         "'game.elf' appears to be corrupt - too short\n",
         {[](ElfBuilder& b, ElfKind) { b.SetProgramHeaderCount(5); },
          [](ElfBuilder& b, ElfKind) {
              // 64 + 56 - 1 is 119 bytes: the file header is complete and the only program header
              // lacks its last byte. This cannot be the entry's first fault, because it sets the
              // same file size that the "header read" faults cut to 63 or 1. The count of 5 above
              // leaves the size alone and still fails, as 64 + 5 * 56 is 344 and the file ends at
              // 288.
              b.SetFileSize(elf::fileHeaderSize + elf::programHeaderSize - 1);
          },
          [](ElfBuilder& b, ElfKind) { b.SetProgramHeaderCount(0xFFFF); }}},
    };
}

// Runs every fault of every test on every profile. With laterFaults, the file also carries
// one fault for each test that comes later, which must not be the one reported.
void RunValidations(bool laterFaults) {
    const std::vector<Validation> validations = Validations();
    for (const Profile& profile : allProfiles) {
        SCOPED_TRACE(Describe(profile));
        // The unbroken file has to pass first; otherwise a rejection further down would prove
        // nothing about the fault. A failure here returns from the function and skips the
        // remaining profiles.
        ReadOutcome valid = ReadMemory(ValidFile(profile).Build(), profile.kind);
        ASSERT_TRUE(valid.ok) << valid.out;
        for (std::size_t test = 0; test < validations.size(); ++test) {
            const Validation& validation = validations[test];
            for (std::size_t fault = 0; fault < validation.faults.size(); ++fault) {
                SCOPED_TRACE(std::string(validation.what) + " fault " + std::to_string(fault));
                // Each fault starts from a fresh builder, so nothing carries over from the fault
                // before it.
                ElfBuilder builder = ValidFile(profile);
                validation.faults[fault](builder, profile.kind);
                // For the test "class", for example, this also breaks data, ident version, OS ABI,
                // both sizes, the console and the program header table, and the class message must
                // still be the one printed. The last entry has nothing after it, so it runs the
                // same way in both modes.
                for (std::size_t later = test + 1; laterFaults && later < validations.size();
                     ++later) {
                    validations[later].faults.front()(builder, profile.kind);
                }
                ReadOutcome outcome = ReadMemory(builder.Build(), profile.kind);
                EXPECT_FALSE(outcome.ok);
                // The whole output is compared, so a second message printed after the right one is
                // a failure too.
                EXPECT_EQ(outcome.out, ForConsole(validation.message, profile.kind));
            }
        }
    }
}

// Both directions are checked against bytes written out by hand, not by a round trip, since a
// reversal made in both Value and Store would cancel itself out. The bytes all differ, so any
// misplaced one changes the result.
TEST(ElfImageByteOrder, PackedIntegersReadAndStoreInTheirOwnOrder) {
    const std::uint8_t stored[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    U64<std::endian::big> big64;
    U64<std::endian::little> little64;
    U32<std::endian::big> big32;
    U16<std::endian::little> little16;
    std::memcpy(big64.bytes, stored, 8);
    std::memcpy(little64.bytes, stored, 8);
    std::memcpy(big32.bytes, stored, 4);
    std::memcpy(little16.bytes, stored, 2);
    EXPECT_EQ(big64.Value(), 0x0102030405060708u);
    EXPECT_EQ(little64.Value(), 0x0807060504030201u);
    EXPECT_EQ(big32.Value(), 0x01020304u);
    EXPECT_EQ(little16.Value(), 0x0201u);

    big64.Store(0x1122334455667788u);
    little64.Store(0x1122334455667788u);
    const std::uint8_t bigBytes[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    const std::uint8_t littleBytes[8] = {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11};
    EXPECT_EQ(std::memcmp(big64.bytes, bigBytes, 8), 0);
    EXPECT_EQ(std::memcmp(little64.bytes, littleBytes, 8), 0);
}

TEST(ElfImageValidation, EachFaultGetsItsOwnTestsMessage) {
    RunValidations(false);
}

TEST(ElfImageValidation, TheFirstFailingTestInOrderIsReported) {
    RunValidations(true);
}

// The console is told by the OS ABI before any size is looked at, whichever console's file
// is offered in place of the other.
TEST(ElfImageValidation, OtherConsolesFileFailsAtTheOsAbi) {
    for (const Profile& profile : allProfiles) {
        SCOPED_TRACE(Describe(profile));
        ElfBuilder builder = ValidFile(profile);
        // Both sizes are made invalid and the count of 40 puts the table's end at 64 + 40 * 56 =
        // 2304, far past the end of the file. Each of these would give another message if it were
        // checked before the OS ABI.
        builder.EditHeader([](auto& header) {
            header.ehsize = 0;
            header.phentsize = 0;
        });
        builder.SetProgramHeaderCount(40);
        const ElfKind expected = profile.kind == ElfKind::Ps3 ? ElfKind::Ps4 : ElfKind::Ps3;
        ReadOutcome outcome = ReadMemory(builder.Build(), expected);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.out,
                  ForConsole("'game.elf' is not a @ ELF file (Invalid OS ABI).\n", expected));
    }
}

// The kept fields of every entry arrive in host order, whatever the file's byte order; the
// fields around them, every one set to bytes of its own, take no part.
TEST(ElfImageRead, AcceptsEveryProfileWithTheKeptFieldsInHostOrder) {
    for (const Profile& profile : allProfiles) {
        SCOPED_TRACE(Describe(profile));
        ElfBuilder builder(profile.kind, profile.bigEndian);
        builder.EditHeader([](auto& header) {
            // Starts at 8 to leave the magic, class, data, version and OS ABI bytes intact, since
            // the reader checks those. The remaining bytes become 0xF8 to 0xFF and must not lead
            // to a rejection.
            for (std::uint8_t i = 8; i < elf::identSize; ++i) {
                header.ident[i] = static_cast<std::uint8_t>(0xF0 + i);
            }
            header.entry = 0x1122334455667788;
            // An odd offset, 147, puts the table away from its usual place right after the header
            // and leaves its fields unaligned, so the reader has to follow e_phoff and cannot rely
            // on alignment.
            header.phoff = 0x93;
            header.shoff = 0x0102030405060708;
            header.flags = 0xA1B2C3D4;
            header.shentsize = 0x4142;
            header.shnum = 0x0304;
            header.shstrndx = 0x0506;
        });
        std::vector<ProgramHeader> entries;
        for (std::uint32_t i = 0; i < 3; ++i) {
            // The entry's index goes into the top byte, which is zero in all the constants below,
            // so the entries differ from each other. The offset of entry 2, for example, is
            // 0x0201020304050607. A value cut to 32 bits or read in the wrong order would not
            // match.
            const std::uint64_t tag = std::uint64_t{i} << 56;
            entries.push_back({.offset = tag | 0x0001020304050607,
                               .vaddr = tag | 0x0011121314151617,
                               .filesz = tag | 0x0031323334353637,
                               .type = 0x60000001 + i,
                               .flags = 0x0A0B0C00 + i,
                               .memsz = tag | 0x0041424344454647});
            builder.AddProgramHeader([&](auto& entry) {
                entry.type = entries.back().type;
                entry.flags = entries.back().flags;
                entry.offset = entries.back().offset;
                entry.vaddr = entries.back().vaddr;
                // The physical address and the alignment are written to the file but have no
                // counterpart in entries. Their distinct values would show up if the reader took a
                // field from a neighbouring place.
                entry.paddr = tag | 0x0021222324252627;
                entry.filesz = entries.back().filesz;
                entry.memsz = entries.back().memsz;
                entry.align = tag | 0x0051525354555657;
            });
        }
        // 147 + 3 * 56 is 315. Placing more bytes there makes the file go on after the table, so
        // the number of entries has to come from the header and not from where the file ends.
        const std::uint64_t tableEnd = 0x93 + 3 * elf::programHeaderSize;
        builder.PlaceData(tableEnd, "after the table");

        ReadOutcome outcome = ReadMemory(builder.Build(), profile.kind);
        ASSERT_TRUE(outcome.ok) << outcome.out;
        EXPECT_EQ(outcome.out, "");
        EXPECT_TRUE(outcome.image.programHeaders == entries);
        EXPECT_EQ(outcome.image.bigEndian, profile.bigEndian);
        EXPECT_EQ(outcome.image.machine, elf::ProfileOf(profile.kind).machine);
        // The section table's offset lies far outside this small file and the read still succeeds,
        // so the reader records the place without following it. The outer parentheses keep the
        // preprocessor from splitting the macro's argument at the commas in the braces.
        EXPECT_TRUE(outcome.image.sectionTable ==
                    (SectionTablePlace{0x0102030405060708, 0x4142, 0x0304, 0x0506}));
    }
}

// Raw bytes at the documented offsets, not the builder's own serialisation, decide what the
// reader sees.
TEST(ElfImageRead, FieldsAreTakenFromTheirOffsetsInTheFilesOrder) {
    struct Case {
        bool bigEndian;
        std::uint64_t offset;
        std::string bytes;
        bool accepted;
    };
    // The explicit lengths are needed because the strings contain zero bytes; without them
    // "\x00\x40" would become an empty string. The rejected rows hold an accepted value with its
    // bytes reversed, which shows that the reader really looks at that offset and in that order.
    const Case cases[] = {
        {true, offsetof(FileHeader, ehsize), std::string("\x00\x40", 2), true},
        {true, offsetof(FileHeader, ehsize), std::string("\x40\x00", 2), false},
        {false, offsetof(FileHeader, ehsize), std::string("\x40\x00", 2), true},
        {false, offsetof(FileHeader, ehsize), std::string("\x00\x40", 2), false},
        {true, offsetof(FileHeader, phentsize), std::string("\x00\x38", 2), true},
        {true, offsetof(FileHeader, type), std::string("\x00\x02", 2), true},
        {true, offsetof(FileHeader, type), std::string("\x02\x00", 2), false},
        {true, offsetof(FileHeader, machine), std::string("\x00\x15", 2), true},
        {true, offsetof(FileHeader, version), std::string("\x00\x00\x00\x01", 4), true},
        {true, offsetof(FileHeader, version), std::string("\x01\x00\x00\x00", 4), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + (c.bigEndian ? " big" : " little"));
        ElfBuilder builder = ValidFile({ElfKind::Ps3, c.bigEndian});
        builder.PatchBytes(c.offset, c.bytes);
        ReadOutcome outcome = ReadMemory(builder.Build(), ElfKind::Ps3);
        EXPECT_EQ(outcome.ok, c.accepted) << outcome.out;
    }

    ElfBuilder builder = ValidFile({ElfKind::Ps3, true});
    constexpr std::size_t table = elf::fileHeaderSize;
    // The entry address gets eight different bytes merely to show that the reader accepts any
    // value there.
    builder.PatchBytes(offsetof(FileHeader, entry),
                       std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
    builder.PatchBytes(table + offsetof(ProgramHeaderBytes, offset),
                       std::string("\x00\x00\x00\x00\x00\x01\x23\x45", 8));
    builder.PatchBytes(table + offsetof(ProgramHeaderBytes, vaddr),
                       std::string("\x00\x00\x00\x00\x82\x01\x00\x10", 8));
    // The size becomes 4 GiB and the offset above 0x12345, both far beyond this file of 288 bytes.
    // The read must still succeed, so the reader does not check segments against the file's size;
    // code that uses the entries cannot assume that it did.
    builder.PatchBytes(table + offsetof(ProgramHeaderBytes, filesz),
                       std::string("\x00\x00\x00\x01\x00\x00\x00\x00", 8));
    ReadOutcome outcome = ReadMemory(builder.Build(), ElfKind::Ps3);
    ASSERT_TRUE(outcome.ok) << outcome.out;
    ASSERT_EQ(outcome.image.programHeaders.size(), 1u);
    EXPECT_EQ(outcome.image.programHeaders[0].offset, 0x12345u);
    EXPECT_EQ(outcome.image.programHeaders[0].vaddr, 0x82010010u);
    EXPECT_EQ(outcome.image.programHeaders[0].filesz, 0x100000000u);
}

// No table at all is a table of zero entries: reading zero bytes succeeds wherever e_phoff
// points, inside the file, past its end or beyond any file position.
TEST(ElfImageRead, NoProgramHeadersGiveAnEmptyTable) {
    // The file is cut to 100 bytes, so these offsets are its start, the end of the file header and
    // the exact end of the file.
    for (std::uint64_t phoff : {std::uint64_t{0}, std::uint64_t{64}, std::uint64_t{100}}) {
        SCOPED_TRACE(phoff);
        ElfBuilder builder(ElfKind::Ps4, true);
        builder.EditHeader([&](auto& header) { header.phoff = phoff; });
        builder.SetFileSize(100);
        ReadOutcome outcome = ReadMemory(builder.Build(), ElfKind::Ps4);
        ASSERT_TRUE(outcome.ok) << outcome.out;
        EXPECT_TRUE(outcome.image.programHeaders.empty());
    }
    ScratchDir scratch;
    // These files are 200 bytes long. 4096 lies past the end, and the largest 64-bit value does
    // not fit a signed file position, so a reader that moved to e_phoff before looking at the
    // count could fail here.
    for (std::uint64_t phoff : {std::uint64_t{4096}, std::uint64_t{0xFFFFFFFFFFFFFFFF}}) {
        SCOPED_TRACE(phoff);
        ElfBuilder builder(ElfKind::Ps3, true);
        builder.EditHeader([&](auto& header) { header.phoff = phoff; });
        builder.SetFileSize(200);
        const std::string path = scratch.File("empty-table.elf");
        builder.WriteFile(path);
        ReadOutcome outcome = ReadPath(path, ElfKind::Ps3);
        EXPECT_TRUE(outcome.ok) << outcome.out;
        EXPECT_TRUE(outcome.image.programHeaders.empty());
    }
}

// A table that does not lie wholly inside the file, or that starts where no file position
// reaches, is a file that ends too early; on disk as in memory.
TEST(ElfImageRead, TableOutsideTheFileIsTooShort) {
    struct Case {
        const char* what;
        std::uint64_t phoff;
        std::uint16_t phnum;
        std::uint64_t fileSize;
    };
    // The largest offset guards against overflow: adding the 56 bytes of one entry wraps round to
    // 55, which looks like an end well inside 200 bytes. In the last case the start still fits a
    // signed 64-bit position, but the end, 0x8000000000000028, does not.
    const Case cases[] = {
        {"last byte missing", elf::fileHeaderSize, 2,
         elf::fileHeaderSize + 2 * elf::programHeaderSize - 1},
        {"table starts at the end", 200, 1, 200},
        {"table starts beyond the end", 4096, 1, 200},
        {"offset above the largest file position", 0x8000000000000000, 1, 200},
        {"largest offset", 0xFFFFFFFFFFFFFFFF, 1, 200},
        {"table's end past the largest file position", 0x7FFFFFFFFFFFFFF0, 1, 200},
    };
    ScratchDir scratch;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ElfBuilder builder(ElfKind::Ps3, true);
        builder.EditHeader([&](auto& header) { header.phoff = c.phoff; });
        // Only the count in the header is set and no entry is added, so the file promises a table
        // that it does not contain.
        builder.SetProgramHeaderCount(c.phnum);
        builder.SetFileSize(c.fileSize);
        const std::string path = scratch.File("cut.elf");
        builder.WriteFile(path);

        ReadOutcome fromFile = ReadPath(path, ElfKind::Ps3);
        EXPECT_FALSE(fromFile.ok);
        EXPECT_EQ(fromFile.out, "'" + path + "' appears to be corrupt - too short\n");
        ReadOutcome fromMemory = ReadMemory(builder.Build(), ElfKind::Ps3);
        EXPECT_FALSE(fromMemory.ok);
        EXPECT_EQ(fromMemory.out, "'game.elf' appears to be corrupt - too short\n");
    }
}

// Positions past 2 GiB and past 4 GiB are used whole; the file is written sparse and read
// in place, so it costs a few blocks.
TEST(ElfImageRead, TableBeyondFourGibibytesInASparseFile) {
    ScratchDir scratch;
    // The first offset is 2 GiB + 64, which turns negative in a signed 32-bit integer. The second
    // is 5 GiB + 8, which a 32-bit integer would cut to 0x40000008, a hole in the file.
    for (std::uint64_t phoff : {std::uint64_t{0x80000040}, std::uint64_t{0x140000008}}) {
        SCOPED_TRACE(phoff);
        ElfBuilder builder(ElfKind::Ps4, false);
        builder.EditHeader([&](auto& header) { header.phoff = phoff; });
        const ProgramHeader first{.offset = 0x1000,
                                  .vaddr = 0x400000,
                                  .filesz = 0x2000,
                                  .type = elf::segmentLoadable,
                                  .flags = codeFlags,
                                  .memsz = 0x2000};
        const ProgramHeader second{.offset = 0x180000000,
                                   .vaddr = 0x900000000,
                                   .filesz = 0x10,
                                   .type = elf::segmentLoadable,
                                   .flags = dataFlags,
                                   .memsz = 0x20};
        builder.AddLoadableSegment(first, first.flags, first.memsz, 0x1000);
        builder.AddLoadableSegment(second, second.flags, second.memsz, 0x1000);
        // The data at 6 GiB lies behind both places of the table, so it alone sets the file's
        // length, 0x180000010.
        builder.PlaceData(0x180000000, std::string(0x10, 'c'));
        const std::string path = scratch.File("large.elf");
        builder.WriteFile(path);

        ReadOutcome outcome = ReadPath(path, ElfKind::Ps4);
        ASSERT_TRUE(outcome.ok) << outcome.out;
        ASSERT_EQ(outcome.image.programHeaders.size(), 2u);
        EXPECT_TRUE(outcome.image.programHeaders[0] == first);
        EXPECT_TRUE(outcome.image.programHeaders[1] == second);
        // The same path is measured and written again below, so the input is closed first.
        CloseInputFile(outcome.input);

        EXPECT_EQ(std::filesystem::file_size(PathOf(path)), 0x180000010u);
        // file_size counts the holes as well, so the blocks really allocated are checked
        // separately. Less than 1 MiB shows that the gigabytes between the pieces were never
        // written.
        EXPECT_LT(AllocatedBytes(path), 1u << 20) << "not sparse";

        // The file now ends one byte before the end of the second entry. The check for a short
        // table must therefore use the full 64-bit end, 0x140000078 for the larger offset, and not
        // just its low 32 bits.
        builder.SetFileSize(phoff + 2 * elf::programHeaderSize - 1);
        builder.WriteFile(path);
        ReadOutcome cut = ReadPath(path, ElfKind::Ps4);
        EXPECT_FALSE(cut.ok);
        EXPECT_EQ(cut.out, "'" + path + "' appears to be corrupt - too short\n");
    }
}

}  // namespace
}  // namespace quorvex::testing

// Writes the bundled sample of a generation run into a folder: a small big-endian PS3
// executable with a handful of functions, its .sym file and linker map file, a function
// list naming functions both by symbol and by address and length, and a version file;
// and a little-endian PS4 executable with the same functions at the same addresses, built
// for x86-64, which the same symbol files and function list describe.
//
//   quorvex_make_sample FOLDER          writes the files
//   quorvex_make_sample --check FOLDER  fails unless FOLDER holds exactly those bytes
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/ElfBuilder.h"
#include "fixtures/TestText.h"

namespace {

using quorvex::ElfKind;
using quorvex::testing::ElfBuilder;
using quorvex::testing::HexDigits;

struct SampleFunction {
    const char* name;
    std::vector<std::uint32_t> code;  // 64-bit PowerPC instruction words
    std::vector<std::uint8_t> x86;    // x86-64 code, padded with int3 to the same size
};

// Common instruction words of a PowerPC function with a stack frame.
constexpr std::uint32_t mflrR0 = 0x7C0802A6;     // mflr r0
constexpr std::uint32_t stduFrame = 0xF821FF81;  // stdu r1,-128(r1)
constexpr std::uint32_t stdR0 = 0xF8010090;      // std r0,144(r1)
constexpr std::uint32_t ldR0 = 0xE8010090;       // ld r0,144(r1)
constexpr std::uint32_t mtlrR0 = 0x7C0803A6;     // mtlr r0
constexpr std::uint32_t popFrame = 0x38210080;   // addi r1,r1,128
constexpr std::uint32_t blr = 0x4E800020;        // blr
constexpr std::uint32_t nop = 0x60000000;        // nop

std::vector<SampleFunction> SampleFunctions() {
    return {
        {"_start",
         {0x3C400002, 0x38420000, mflrR0, stduFrame, stdR0, 0x48000041, nop, 0x38600000, 0x48000F01,
          ldR0, mtlrR0, popFrame, blr, nop, nop, nop},
         {0x31, 0xED, 0x48, 0x83, 0xE4, 0xF0, 0xE8, 0x35, 0x00, 0x00, 0x00,
          0x89, 0xC7, 0xB8, 0x3C, 0x00, 0x00, 0x00, 0x0F, 0x05, 0xF4}},
        {"main",
         {mflrR0,     stduFrame,  stdR0,      0xFBE10078, 0x7C7F1B78, 0x38800005, 0x38600007,
          0x48000031, 0x7C7F1B78, 0x48000069, 0x2C030000, 0x41820010, 0x38600001, 0xEBE10078,
          ldR0,       mtlrR0,     popFrame,   blr,        0x38600000, 0x4BFFFFF0},
         {0x55, 0x48, 0x89, 0xE5, 0xBE, 0x05, 0x00, 0x00, 0x00, 0xBF, 0x07, 0x00, 0x00, 0x00, 0xE8,
          0x3D, 0x00, 0x00, 0x00, 0x85, 0xC0, 0x0F, 0x94, 0xC0, 0x0F, 0xB6, 0xC0, 0x5D, 0xC3}},
        {"AddValues", {0x7C632214, 0x7C6307B4, blr, nop}, {0x8D, 0x04, 0x37, 0x48, 0x98, 0xC3}},
        {"UpdatePlayer",
         {mflrR0, stduFrame, stdR0, 0x81230000, 0x39290001, 0x91230000, 0xC0030008, 0xC002FFF0,
          0xEC00002A, 0xD0030008, 0x8123000C, 0x7C6321D6, 0x9123000C, ldR0, mtlrR0, popFrame, blr,
          nop},
         {0x83, 0x07, 0x01, 0x8B, 0x47, 0x0C, 0x0F, 0xAF, 0xC6, 0x89, 0x47, 0x0C, 0xC3}},
        {"ApplyDamage",
         {0x81230010, 0x7D244850, 0x2C090000, 0x40800008, 0x39200000, 0x91230010, 0x7D234B78, blr},
         {0x8B, 0x47, 0x10, 0x29, 0xF0, 0x31, 0xD2, 0x85, 0xC0, 0x0F, 0x48, 0xC2, 0x89, 0x47, 0x10,
          0xC3}},
        {"CheckIntegrity",
         {mflrR0, stduFrame, stdR0, 0x3D20DEAD, 0x6129BEEF, 0x7C634A78, 0x5463063E, 0x2C0300FF,
          0x4082000C, 0x38600001, 0x48000008, 0x38600000, ldR0, mtlrR0, popFrame, blr},
         {0x81, 0xF7, 0xEF, 0xBE, 0xAD, 0xDE, 0x40, 0x0F, 0xB6, 0xC7, 0x3D,
          0xFF, 0x00, 0x00, 0x00, 0x0F, 0x94, 0xC0, 0x0F, 0xB6, 0xC0, 0xC3}},
    };
}

constexpr std::uint64_t textAddress = 0x10200;
constexpr std::uint64_t textFileOffset = 0x200;
constexpr std::uint64_t dataAddress = 0x20000;

struct PlacedFunction {
    std::string name;
    std::uint64_t address;
    std::uint64_t size;
};

// line followed by spaces up to column (counted from 0), so that what comes next starts
// there: map files are read by fixed columns.
std::string PadTo(std::string line, std::size_t column) {
    line.resize(column < line.size() ? line.size() : column, ' ');
    return line;
}

constexpr std::uint8_t int3 = 0xCC;

// A code segment holding text at textAddress and a data segment at dataAddress.
std::string BuildSampleElf(ElfKind kind, bool bigEndian, const std::string& text) {
    std::string data = "Quorvex sample data segment\0\x01\x02\x03\xfe\xff";

    ElfBuilder elf(kind, bigEndian);
    elf.EditHeader([](auto& header) { header.entry = textAddress; });
    const std::uint64_t dataFileOffset =
        textFileOffset + ((text.size() + 0xFF) & ~std::uint64_t{0xFF});
    elf.AddLoadableSegment({.offset = textFileOffset, .vaddr = textAddress, .filesz = text.size()},
                           quorvex::elf::segmentReadable | quorvex::elf::segmentExecutable,
                           text.size(), 0x100);
    elf.AddLoadableSegment({.offset = dataFileOffset, .vaddr = dataAddress, .filesz = data.size()},
                           quorvex::elf::segmentReadable | quorvex::elf::segmentWritable, 0x400,
                           0x100);
    elf.PlaceData(textFileOffset, text);
    elf.PlaceData(dataFileOffset, data);
    return elf.Build();
}

std::map<std::string, std::string> MakeSample() {
    std::string text;
    std::string ps4Text;
    std::vector<PlacedFunction> placed;
    for (const SampleFunction& function : SampleFunctions()) {
        placed.push_back({function.name, textAddress + text.size(), function.code.size() * 4});
        for (std::uint32_t word : function.code) {
            for (int shift = 24; shift >= 0; shift -= 8) {
                text.push_back(static_cast<char>((word >> shift) & 0xFF));
            }
        }
        ps4Text.append(function.x86.begin(), function.x86.end());
        ps4Text.resize(text.size(), static_cast<char>(int3));
    }

    std::string sym;
    std::string map =
        "Address  Size     Align Out     In      File    Symbol\n"
        "=================================================================\n"
        "00010200 " +
        HexDigits(text.size(), 8) + "   256 .text\n" +
        PadTo("00010200 " + HexDigits(text.size(), 8) + "     4", 40) + "sample.o\n";
    for (const PlacedFunction& function : placed) {
        sym += HexDigits(function.address, 8) + " T " + HexDigits(function.size, 8) + " " +
               function.name + "\n";
        map += PadTo(HexDigits(function.address, 8) + " " + HexDigits(function.size, 8) + "     4",
                     48) +
               function.name + "\n";
    }
    map += "00020000 00000400   256 .data\n";

    const PlacedFunction& start = placed.front();
    std::string functions =
        "# Functions whose code the game checks at run time.\n"
        "# Each line: a symbol name, or a hexadecimal address and length, then optional\n"
        "# decimal flags for the record.\n"
        "main\n"
        "AddValues        1\n"
        "UpdatePlayer     3   # checked every frame\n"
        "0x" +
        HexDigits(start.address, 5) + " 0x" + HexDigits(start.size, 2) +
        "     2   # _start, by address\n"
        "CheckIntegrity\n";

    std::string version =
        "# Version of the build the records are made for.\n"
        "[VERSION_NUMBER] 1234\n";

    return {{"sample.elf", BuildSampleElf(ElfKind::Ps3, true, text)},
            {"sample-ps4.elf", BuildSampleElf(ElfKind::Ps4, false, ps4Text)},
            {"sample.sym", sym},
            {"sample.map", map},
            {"functions.txt", functions},
            {"version.txt", version}};
}

bool ReadWhole(const std::string& path, std::string& bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bool check = argc == 3 && std::string(argv[1]) == "--check";
    if (argc != 2 && !check) {
        std::printf("usage: quorvex_make_sample [--check] FOLDER\n");
        return 2;
    }
    std::string folder = argv[argc - 1];
    int status = 0;
    for (const auto& [name, bytes] : MakeSample()) {
        std::string path = folder + "/" + name;
        if (check) {
            std::string stored;
            if (!ReadWhole(path, stored) || stored != bytes) {
                std::printf("%s differs from what quorvex_make_sample writes\n", path.c_str());
                status = 1;
            }
            continue;
        }
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!file) {
            std::printf("cannot write %s\n", path.c_str());
            status = 1;
        }
    }
    return status;
}

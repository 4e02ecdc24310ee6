/*
 * Prints what an executable's headers and symbols hold and where they depart from the two console
 * profiles. RunInspect ends early when the file cannot be opened or its file header cannot be
 * read. Past that point, a part that cannot be read becomes a line of output, so a damaged file
 * still gives the rest of its facts. One open InputFile serves the header, table and symbol reads,
 * so it must stay open until the symbols are printed.
 */
#include "runs/ExecutableFacts.h"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/InputFile.h"
#include "readers/ElfFormat.h"
#include "readers/ElfImage.h"
#include "readers/ElfSymbols.h"
#include "readers/PortableText.h"

namespace quorvex {
namespace {

// The width in digits is a minimum, padded with zeros, not a limit: Hex(2, 4) gives 0x0002, and a
// wider value is printed in full. A 64-bit value needs at most 19 bytes with its prefix and
// terminator, which fits in text.
std::string Hex(std::uint64_t value, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*llx", digits, static_cast<unsigned long long>(value));
    return text;
}

std::string Hex64(std::uint64_t value) {
    return std::string("0x") + FormatHex64(value).c_str();
}

// Each test ReadElfImage makes of a file that is a 64-bit ELF file at all, with the value
// found and the one the console's profile expects, in the order the reader makes them.
std::vector<std::string> FailedChecks(const ElfHeaderFields& fields, bool tableRead,
                                      const elf::ConsoleProfile& profile) {
    std::vector<std::string> failed;
    // Adds a line only on a mismatch, so an empty result means that the file fits. A type of 3
    // where 2 is expected gives "type 0x0003, expected 0x0002".
    auto check = [&failed](const char* what, std::uint64_t found, std::uint64_t expected,
                           int digits) {
        if (found != expected) {
            failed.push_back(std::string(what) + " " + Hex(found, digits) + ", expected " +
                             Hex(expected, digits));
        }
    };
    check("ident version", fields.identVersion, elf::currentVersion, 2);
    check("OS ABI", fields.osAbi, profile.osAbi, 2);
    check("header size", fields.headerSize, elf::fileHeaderSize, 4);
    check("program header size", fields.programEntrySize, elf::programHeaderSize, 4);
    check("type", fields.type, profile.type, 4);
    check("machine", fields.machine, profile.machine, 4);
    check("version", fields.version, elf::currentVersion, 8);
    // A wrong entry size is already listed above and explains a table that was not read, so the
    // table gets its own line only when that size is right.
    if (fields.programEntrySize == elf::programHeaderSize && !tableRead) {
        failed.push_back("program header table outside the file");
    }
    return failed;
}

void PrintProfileLine(const char* name, const std::vector<std::string>& failed) {
    std::string line = name;
    if (failed.empty()) {
        line += "fits";
    }
    // The separator goes before all but the first entry, so two failures read "a; b". An empty
    // list skips the loop and leaves the line at "fits".
    for (std::size_t index = 0; index < failed.size(); ++index) {
        line += (index == 0 ? "" : "; ") + failed[index];
    }
    std::printf("%s\n", line.c_str());
}

// Each letter keeps its place and a clear bit gives a dash, so a readable and executable segment
// shows as R-X.
std::string FlagLetters(std::uint32_t flags) {
    std::string letters;
    letters += (flags & elf::segmentReadable) != 0 ? 'R' : '-';
    letters += (flags & elf::segmentWritable) != 0 ? 'W' : '-';
    letters += (flags & elf::segmentExecutable) != 0 ? 'X' : '-';
    return letters;
}

// A file whose symbols cannot be read is a fact to print, not a failure of the run: the reason
// goes on the symbols line and RunInspect carries on to its end.
void PrintSymbols(const char* path, const ElfImage& image, const InputFile& input, bool verbose) {
    SymbolTable table;
    ElfSymbols symbols;
    if (ReadResult failure = ReadElfSymbols(path, image, input, table, symbols)) {
        std::printf("Symbols: none. %s\n", failure->message.c_str());
        return;
    }
    std::printf("Symbols: %llu\n", static_cast<unsigned long long>(table.Count()));
    if (!verbose) {
        return;
    }
    table.ForEach([&](const SymbolInfo& symbol) {
        // Tested before the address lookup, because a name with several addresses has no single
        // one to print. Returning from the lambda ends this symbol only, and the walk goes on to
        // the next.
        if (IsAmbiguousSymbol(symbols, symbol)) {
            std::printf("  %s: defined at more than one address\n", symbol.name);
            return;
        }
        std::uint64_t address = 0;
        if (ReadResult failure = FindCodeAddress(symbols, image, input, symbol, address)) {
            std::printf("  %s: %s\n", symbol.name, failure->message.c_str());
            return;
        }
        std::printf("  %s: address %s, size %s\n", symbol.name, Hex64(address).c_str(),
                    Hex64(symbol.size).c_str());
    });
}

}  // namespace

// Succeeded means that the facts were printed, not that the file fits a profile: a file that fails
// both still ends this way.
RunOutcome RunInspect(const char* path, bool verbose) {
    InputFile input;
    if (!OpenInputFile(path, input)) {
        return EndRun(FailStep(RunOutcome::FileUnreadable, OpenFailure(path)));
    }
    ElfHeaderFields fields;
    if (ReadResult failure = ReadElfHeaderFields(path, input, fields)) {
        CloseInputFile(input);
        return EndRun(FailStep(RunOutcome::FileUnreadable, std::move(*failure)));
    }
    ElfImage image;
    // Neither this result nor the section one ends the run. Both are kept for the lines below, and
    // FailedChecks takes this one for both profiles.
    const bool tableRead = LoadElfProgramHeaders(fields, input, image);
    SectionTable sections;
    const ReadResult sectionFailure = FindSectionTable(path, image, input, sections);

    std::printf("'%s': 64-bit ELF file\n", path);
    // The number in parentheses is derived from the bigEndian flag, not read from the file again.
    std::printf("Byte order: %s (%s)\n", fields.bigEndian ? "big-endian" : "little-endian",
                Hex(fields.bigEndian ? elf::dataBigEndian : elf::dataLittleEndian, 2).c_str());
    std::printf("OS ABI: %s\n", Hex(fields.osAbi, 2).c_str());
    std::printf("Type: %s\n", Hex(fields.type, 4).c_str());
    std::printf("Machine: %s\n", Hex(fields.machine, 4).c_str());
    std::printf("Program headers: %u\n", static_cast<unsigned>(fields.programCount));
    if (sectionFailure) {
        std::printf("Sections: the section header table cannot be read\n");
    } else {
        std::printf("Sections: %llu\n", static_cast<unsigned long long>(sections.count));
    }
    PrintProfileLine("PS3 (-elf): ", FailedChecks(fields, tableRead, elf::ps3Profile));
    PrintProfileLine("PS4 (-ps4elf): ", FailedChecks(fields, tableRead, elf::ps4Profile));
    if (!tableRead) {
        std::printf("Program header table: cannot be read\n");
    }
    for (std::size_t index = 0; index < image.programHeaders.size(); ++index) {
        const ProgramHeader& header = image.programHeaders[index];
        std::printf(
            "Program header %u: type %s, flags %s (%s), offset %s, address %s, file size %s, "
            "memory size %s\n",
            static_cast<unsigned>(index), Hex(header.type, 8).c_str(),
            FlagLetters(header.flags).c_str(), Hex(header.flags, 8).c_str(),
            Hex64(header.offset).c_str(), Hex64(header.vaddr).c_str(),
            Hex64(header.filesz).c_str(), Hex64(header.memsz).c_str());
    }
    PrintSymbols(path, image, input, verbose);
    // Closed only now because PrintSymbols passes the open file to its symbol and address reads.
    CloseInputFile(input);
    return RunOutcome::Succeeded;
}

}  // namespace quorvex

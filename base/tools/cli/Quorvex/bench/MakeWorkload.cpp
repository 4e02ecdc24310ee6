// Writes the benchmark workloads, deterministically, into a folder:
//
//   large/    a 512 MiB big-endian PS3 executable with several program headers, a .sym
//             file and a map file of 1,000,000 symbols, a function list of 200,000 entries
//             covering about 256 MiB of code, and a version file
//   symbols/  the symbol-heavy variant: 2,000,000 symbols, 100,000 short functions, a
//             256 MiB executable
//   typical/  a run of the usual size: 50,000 symbols, 2,000 functions, a 20 MiB executable
//   crc/      a 1 GiB file for the file-hash mode
//
// and on request (not in the default set):
//
//   headers/     the large workload with its code in 65,531 program headers
//   fewlisted/   a large symbol file for a short list: 2,000,000 symbols (a .sym file and a
//                map file), 2,000 functions, a 256 MiB executable
//   elfsymbols/  the large workload's executable carrying a symbol table of its 1,000,000
//                symbols (the same names, addresses, sizes and order as its .sym file,
//                which stands beside it), a function list of 2,000 entries, each naming a
//                function in the code segment by name, and a version file
//
// Beside the tool's inputs each workload folder holds ranges.bin: the file offset and
// length of every listed function, in list order, as two host-order 64-bit numbers, which
// the hash floor program reads.
//
// Usage: quorvex_make_workload FOLDER [large|symbols|typical|fewlisted|crc|headers|elfsymbols]...
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "Workload.h"
#include "fixtures/ElfBuilder.h"

namespace quorvex::bench {
namespace {

constexpr std::size_t chunkSize = 8 << 20;

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

void WriteAll(int fd, const char* bytes, std::size_t count, const std::string& path) {
    while (count > 0) {
        ssize_t written = ::write(fd, bytes, count);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            Fail("cannot write " + path);
        }
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
}

int OpenForWriting(const std::string& path, bool truncate = true) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | (truncate ? O_TRUNC : 0), 0644);
    if (fd < 0) {
        Fail("cannot create " + path);
    }
    return fd;
}

void CloseFile(int fd, const std::string& path) {
    if (::close(fd) != 0) {
        Fail("cannot close " + path);
    }
}

void WriteText(const std::string& path, const std::string& text) {
    int fd = OpenForWriting(path);
    WriteAll(fd, text.data(), text.size(), path);
    CloseFile(fd, path);
}

// Fills [out, out + count) with pseudo-random bytes; count is a multiple of 8.
void FillRandom(Random& random, unsigned char* out, std::size_t count) {
    for (std::size_t i = 0; i < count; i += 8) {
        std::uint64_t word = random.Next();
        std::memcpy(out + i, &word, 8);
    }
}

// Writes size pseudo-random bytes to path in large sequential writes; prefix, when given,
// stands at the start of the file. With keepRest, the file is written over from its start
// and whatever it holds beyond size stays.
void WriteRandomFile(const std::string& path, std::uint64_t size, std::uint64_t seed,
                     const std::string& prefix = std::string(), bool keepRest = false) {
    int fd = OpenForWriting(path, !keepRest);
    Random random(seed);
    std::vector<unsigned char> chunk(chunkSize);
    for (std::uint64_t at = 0; at < size; at += chunkSize) {
        std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(chunkSize, size - at));
        FillRandom(random, chunk.data(), (count + 7) / 8 * 8);
        if (at == 0) {
            std::memcpy(chunk.data(), prefix.data(), std::min(prefix.size(), count));
        }
        WriteAll(fd, reinterpret_cast<const char*>(chunk.data()), count, path);
    }
    CloseFile(fd, path);
}

// The executable's file header and program header table. The code segment comes second, so
// that finding a function walks more than one header; it is cut into codePieces headers of
// equal size (the last one takes the rest) that follow each other.
testing::ElfBuilder MakeExecutableBuilder(const ExecutableLayout& layout,
                                          std::uint64_t codePieces) {
    testing::ElfBuilder builder(ElfKind::Ps3, true);
    builder.EditHeader([&](auto& header) { header.entry = layout.codeVaddr + 0x10000; });
    auto add = [&](std::uint32_t type, std::uint32_t flags, std::uint64_t offset,
                   std::uint64_t vaddr, std::uint64_t filesz, std::uint64_t memsz,
                   std::uint64_t align) {
        builder.AddProgramHeader([&](auto& header) {
            header.type = type;
            header.flags = flags;
            header.offset = offset;
            header.vaddr = vaddr;
            header.paddr = vaddr;
            header.filesz = filesz;
            header.memsz = memsz;
            header.align = align;
        });
    };
    const std::uint64_t data = layout.dataOffset;
    const std::uint64_t dataVaddr = layout.dataVaddr;
    constexpr std::uint32_t readable = elf::segmentReadable;
    constexpr std::uint32_t code = elf::segmentReadable | elf::segmentExecutable;
    constexpr std::uint32_t writable = elf::segmentReadable | elf::segmentWritable;
    // process parameters
    add(elf::segmentOsSpecific + 1, readable, data + 0x100, dataVaddr + 0x100, 0x40, 0x40, 8);
    const std::uint64_t piece = layout.codeFileSize / codePieces;
    for (std::uint64_t i = 0; i < codePieces; ++i) {
        const std::uint64_t at = i * piece;
        const std::uint64_t size = i + 1 < codePieces ? piece : layout.codeFileSize - at;
        add(elf::segmentLoadable, code, at, layout.codeVaddr + at, size, size, 0x10000);
    }
    add(elf::segmentLoadable, writable, data, dataVaddr, layout.dataFileSize,
        layout.dataFileSize + 0x400000, 0x10000);
    add(elf::segmentThreadLocal, readable, data, dataVaddr, 0x100, 0x200, 16);
    // module parameters
    add(elf::segmentOsSpecific + 2, readable, data + 0x140, dataVaddr + 0x140, 0x40, 0x40, 8);
    return builder;
}

// The executable's first bytes: the file header and the program header table.
std::string MakeExecutablePrefix(const testing::ElfBuilder& builder) {
    return builder.SerializeHeader() + builder.SerializeProgramHeaders();
}

void WriteRanges(const std::string& path, const WorkloadModel& model) {
    std::vector<std::uint64_t> ranges;
    ranges.reserve(model.functions.size() * 2);
    for (const ListedFunction& function : model.functions) {
        const WorkloadSymbol& symbol = model.symbols[function.symbol];
        ranges.push_back(FileOffsetOf(model.layout, symbol.address));
        ranges.push_back(symbol.size);
    }
    int fd = OpenForWriting(path);
    WriteAll(fd, reinterpret_cast<const char*>(ranges.data()), ranges.size() * 8, path);
    CloseFile(fd, path);
}

void MakeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
        Fail("cannot create " + path);
    }
}

void WriteGenerationWorkload(const std::string& folder, const WorkloadShape& shape,
                             std::uint64_t executableSize, std::uint64_t codePieces = 1) {
    MakeFolder(folder);
    WorkloadModel model = MakeWorkloadModel(shape, executableSize);
    WriteRandomFile(folder + "/game.elf", model.layout.fileSize, shape.seed * 31 + 5,
                    MakeExecutablePrefix(MakeExecutableBuilder(model.layout, codePieces)));
    WriteText(folder + "/game.sym", MakeSymText(model));
    WriteText(folder + "/game.map", MakeMapText(model));
    WriteText(folder + "/functions.txt", MakeFunctionListText(model));
    WriteText(folder + "/version.txt", MakeVersionText(1234));
    WriteRanges(folder + "/ranges.bin", model);
    std::printf("%s: %zu symbols, %zu functions, %.1f MiB of listed code, %.1f MiB executable\n",
                folder.c_str(), model.symbols.size(), model.functions.size(),
                static_cast<double>(model.listedBytes) / (1 << 20),
                static_cast<double>(model.layout.fileSize) / (1 << 20));
}

// The large workload's executable with its symbols in a symbol table after its segments,
// the same symbols as a .sym file, and a list of the first 2,000 listed functions, every
// one by name (an entry by address and length names its function, with its flags).
void WriteElfSymbolsWorkload(const std::string& folder) {
    constexpr std::size_t listedCount = 2'000;
    MakeFolder(folder);
    WorkloadShape shape;
    WorkloadModel model = MakeWorkloadModel(shape, std::uint64_t{512} << 20);
    model.functions.resize(std::min(model.functions.size(), listedCount));
    model.listedBytes = 0;
    for (ListedFunction& function : model.functions) {
        if (function.form == EntryForm::AddressLength) {
            function.form = EntryForm::NameFlags;
        }
        model.listedBytes += model.symbols[function.symbol].size;
    }
    testing::ElfBuilder builder = MakeExecutableBuilder(model.layout, 1);
    AddWorkloadSymbolTable(builder, model, model.layout.fileSize);
    const std::string path = folder + "/game.elf";
    // The tables first, then the segments' bytes over the gap before them.
    builder.WriteFile(path);
    WriteRandomFile(path, model.layout.fileSize, shape.seed * 31 + 5, MakeExecutablePrefix(builder),
                    true);
    WriteText(folder + "/game.sym", MakeSymText(model));
    WriteText(folder + "/functions.txt", MakeFunctionListText(model));
    WriteText(folder + "/version.txt", MakeVersionText(1234));
    WriteRanges(folder + "/ranges.bin", model);
    struct stat written = {};
    if (::stat(path.c_str(), &written) != 0) {
        Fail("cannot read the size of " + path);
    }
    std::printf(
        "%s: %zu symbols in the executable and the .sym file, %zu functions by name, "
        "%.1f MiB of listed code, %.1f MiB executable\n",
        folder.c_str(), model.symbols.size(), model.functions.size(),
        static_cast<double>(model.listedBytes) / (1 << 20),
        static_cast<double>(written.st_size) / (1 << 20));
}

void WriteWorkload(const std::string& root, const std::string& which) {
    if (which == "large") {
        WorkloadShape shape;
        WriteGenerationWorkload(root + "/large", shape, std::uint64_t{512} << 20);
    } else if (which == "headers") {
        // The large workload with the most program headers the table can count: its code
        // in 65,531 of them, beside the four others.
        WorkloadShape shape;
        WriteGenerationWorkload(root + "/headers", shape, std::uint64_t{512} << 20, 65'531);
    } else if (which == "symbols") {
        WorkloadShape shape;
        shape.symbolCount = 2'000'000;
        shape.functionCount = 100'000;
        shape.listedMeanSize = 96;
        shape.otherMeanSize = 90;
        shape.seed = 2;
        WriteGenerationWorkload(root + "/symbols", shape, std::uint64_t{256} << 20);
    } else if (which == "typical") {
        WorkloadShape shape;
        shape.symbolCount = 50'000;
        shape.functionCount = 2'000;
        shape.seed = 4;
        WriteGenerationWorkload(root + "/typical", shape, std::uint64_t{20} << 20);
    } else if (which == "fewlisted") {
        WorkloadShape shape;
        shape.symbolCount = 2'000'000;
        shape.functionCount = 2'000;
        shape.otherMeanSize = 90;
        shape.seed = 5;
        WriteGenerationWorkload(root + "/fewlisted", shape, std::uint64_t{256} << 20);
    } else if (which == "elfsymbols") {
        WriteElfSymbolsWorkload(root + "/elfsymbols");
    } else if (which == "crc") {
        MakeFolder(root + "/crc");
        WriteRandomFile(root + "/crc/big.bin", std::uint64_t{1} << 30, 3);
        std::printf("%s/crc: 1024.0 MiB file\n", root.c_str());
    } else {
        throw std::runtime_error("unknown workload " + which);
    }
}

}  // namespace
}  // namespace quorvex::bench

int main(int argc, char** argv) {
    if (argc < 2) {
        std::printf(
            "usage: %s FOLDER [large|symbols|typical|fewlisted|crc|headers|elfsymbols]...\n",
            argv[0]);
        return 2;
    }
    try {
        std::string root = argv[1];
        quorvex::bench::MakeFolder(root);
        if (argc == 2) {
            for (const char* which : {"large", "symbols", "typical", "crc"}) {
                quorvex::bench::WriteWorkload(root, which);
            }
        }
        for (int i = 2; i < argc; ++i) {
            quorvex::bench::WriteWorkload(root, argv[i]);
        }
    } catch (const std::exception& error) {
        std::printf("quorvex_make_workload: %s\n", error.what());
        return 1;
    }
    return 0;
}

// A deterministic model of a large game executable's symbols and of the function list a
// build feeds the tool, and the texts made from it: the .sym file, the linker map file and
// the function list, and the same symbols as an executable's symbol table. The workload
// generator writes them to disk; the microbenchmarks parse the same texts in memory, so
// both measure the same kind of input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvex::testing {
class ElfBuilder;
}

namespace quorvex::bench {

// splitmix64: small, fast and good enough to make workloads; never used by the tool.
class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, bound).
    std::uint64_t Below(std::uint64_t bound) { return Next() % bound; }
    // Uniform in [0, 1).
    double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

  private:
    std::uint64_t state_;
};

// The size of a workload.
struct WorkloadShape {
    std::size_t symbolCount = 1'000'000;  // lines of the .sym file (a few repeat a name)
    std::size_t functionCount = 200'000;  // entries of the function list
    double listedMeanSize = 1342;         // mean size of a listed function, bytes
    double otherMeanSize = 235;           // mean size of every other code symbol
    double dataShare = 0.1;               // share of symbols that name data, not code
    std::uint64_t seed = 1;
};

struct WorkloadSymbol {
    std::uint64_t address = 0;
    std::uint32_t size = 0;
    std::uint32_t nameId = 0;  // the same id means the same name
    char type = 'T';           // T code, D data, B zero-filled data
};

// How a function list entry names its function.
enum class EntryForm : std::uint8_t { Name, NameFlags, NameComment, AddressLength };

struct ListedFunction {
    std::uint32_t symbol = 0;  // index into WorkloadModel::symbols
    EntryForm form = EntryForm::Name;
    std::int32_t flags = 0;
};

// Where the executable's segments lie. The code segment starts at file offset 0 (it
// covers the ELF header, as on the console) and the data segment follows it.
struct ExecutableLayout {
    std::uint64_t codeVaddr = 0x10000;
    std::uint64_t codeFileSize = 0;
    std::uint64_t dataVaddr = 0;
    std::uint64_t dataOffset = 0;
    std::uint64_t dataFileSize = 0;
    std::uint64_t fileSize = 0;
};

struct WorkloadModel {
    std::vector<WorkloadSymbol> symbols;    // in address order within each segment
    std::vector<ListedFunction> functions;  // in list order
    ExecutableLayout layout;
    std::uint64_t listedBytes = 0;  // total length of the listed functions
};

// Lays out shape's symbols in the executable and picks the listed functions. The
// executable is at least minimumFileSize bytes long.
WorkloadModel MakeWorkloadModel(const WorkloadShape& shape, std::uint64_t minimumFileSize);

// Appends the symbol name of nameId: mostly nested C++ names in the usual mangled form, of
// varied length, and some plain C names. Different ids give different names.
void AppendSymbolName(std::string& out, std::uint32_t nameId);

// "address T size name" lines, LF line ends.
std::string MakeSymText(const WorkloadModel& model);

// The linker map: the 54-byte header, section lines, input-file lines and one symbol line
// (name at column 48) per symbol; CR LF line ends.
std::string MakeMapText(const WorkloadModel& model);

// The function list: names, names with flags, comments, address and length entries,
// comment and blank lines between them; CR LF line ends.
std::string MakeFunctionListText(const WorkloadModel& model);

// A version file holding version.
std::string MakeVersionText(int version);

// Gives builder a section table whose symbol table lists the model's symbols with the same
// names, addresses and sizes in the same order (code as functions, data as objects): the
// symbol entries from fileOffset on, their string table right after them, then the section
// header table (a null section, the string table, the symbol table, the section names) and
// last the section names.
void AddWorkloadSymbolTable(testing::ElfBuilder& builder, const WorkloadModel& model,
                            std::uint64_t fileOffset);

// The file offset of a code address.
inline std::uint64_t FileOffsetOf(const ExecutableLayout& layout, std::uint64_t address) {
    return address >= layout.dataVaddr ? address - layout.dataVaddr + layout.dataOffset
                                       : address - layout.codeVaddr;
}

}  // namespace quorvex::bench

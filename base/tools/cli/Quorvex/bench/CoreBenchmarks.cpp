// Microbenchmarks of the hash and the readers. Every size-dependent benchmark runs at
// several sizes so that the cost per item can be compared across them; the inputs are the
// workload model's texts, built once per size.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "PlainHash.h"
#include "Workload.h"
#include "fixtures/ElfBuilder.h"
#include "readers/ElfImage.h"
#include "readers/ElfSymbols.h"
#include "readers/FunctionList.h"
#include "readers/MapFile.h"
#include "readers/SymFile.h"
#include "readers/SymbolTable.h"
#include "readers/TextFile.h"
#include "records/CodeHash.h"
#include "runs/CodeExtraction.h"
#include "runs/Resolution.h"

namespace quorvex::bench {
namespace {

// Inputs of one size, built on first use.
struct Inputs {
    WorkloadModel model;
    std::string symText;
    std::string mapText;
    std::string functionListText;
    std::string symPath;  // symText on disk
    std::string mapPath;  // mapText on disk
};

std::vector<std::string>& TemporaryFiles() {
    static std::vector<std::string> paths;
    return paths;
}

// Writes text to a new temporary file, removed when the benchmarks end; gives its path.
std::string WriteTemporaryFile(const std::string& text) {
    char path[] = "/tmp/quorvex-bench-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) {
        return std::string();
    }
    std::FILE* stream = fdopen(fd, "wb");
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fclose(stream);
    TemporaryFiles().push_back(path);
    return path;
}

const Inputs& InputsFor(std::size_t symbolCount) {
    static std::map<std::size_t, std::unique_ptr<Inputs>> cache;
    std::unique_ptr<Inputs>& slot = cache[symbolCount];
    if (!slot) {
        slot = std::make_unique<Inputs>();
        WorkloadShape shape;
        shape.symbolCount = symbolCount;
        shape.functionCount = symbolCount / 5;
        shape.seed = symbolCount;
        slot->model = MakeWorkloadModel(shape, 0);
        slot->symText = MakeSymText(slot->model);
        slot->mapText = MakeMapText(slot->model);
        slot->functionListText = MakeFunctionListText(slot->model);
        slot->symPath = WriteTemporaryFile(slot->symText);
        slot->mapPath = WriteTemporaryFile(slot->mapText);
    }
    return *slot;
}

// A function list of exactly entryCount entries, with symbols only to name them.
const std::string& FunctionListTextFor(std::size_t entryCount) {
    static std::map<std::size_t, std::string> cache;
    std::string& text = cache[entryCount];
    if (text.empty()) {
        WorkloadShape shape;
        shape.symbolCount = entryCount + entryCount / 4;
        shape.functionCount = entryCount;
        shape.dataShare = 0;
        shape.seed = entryCount + 3;
        text = MakeFunctionListText(MakeWorkloadModel(shape, 0));
    }
    return text;
}

void RemoveTemporaryFiles() {
    for (const std::string& path : TemporaryFiles()) {
        ::unlink(path.c_str());
    }
}

// A fresh copy of the file at path, loaded the way the readers load it.
TextFile LoadText(const std::string& path) {
    TextFile file;
    LoadTextFile(path.c_str(), file);
    return file;
}

// Hands the memory of the entries just freed back to the system, so that every iteration
// starts from a heap like a new process's: without it, the next iteration's allocations
// first merge hundreds of thousands of freed blocks, which a run of the tool never does,
// while small lists run on memory already mapped, which a run of the tool never has.
void ReturnFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

std::vector<unsigned char> RandomBytes(std::size_t count) {
    std::vector<unsigned char> bytes((count + 7) / 8 * 8);
    Random random(count);
    for (std::size_t i = 0; i < bytes.size(); i += 8) {
        std::uint64_t word = random.Next();
        std::memcpy(&bytes[i], &word, 8);
    }
    bytes.resize(count);
    return bytes;
}

void ApplySizes(benchmark::internal::Benchmark* benchmark) {
    for (std::int64_t count : {10'000, 100'000, 1'000'000, 2'000'000}) {
        benchmark->Arg(count);
    }
    benchmark->Unit(benchmark::kMillisecond);
}

void ApplyHashSizes(benchmark::internal::Benchmark* benchmark) {
    for (std::int64_t bytes : {64, 1 << 10, 64 << 10, 1 << 20, 16 << 20}) {
        benchmark->Arg(bytes);
    }
}

void BM_ComputeCodeHash(benchmark::State& state) {
    std::vector<unsigned char> bytes = RandomBytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(ComputeCodeHash(bytes.data(), bytes.data() + bytes.size()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ComputeCodeHash)->Apply(ApplyHashSizes);

// The yardstick: the plain loop of the hash's definition, compiled in this binary.
void BM_PlainHashLoop(benchmark::State& state) {
    std::vector<unsigned char> bytes = RandomBytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            PlainFinish(PlainMixBytes(HashSeed, bytes.data(), bytes.data() + bytes.size())));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_PlainHashLoop)->Apply(ApplyHashSizes);

void SetSymbolCounters(benchmark::State& state, const std::string& text) {
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["ns_per_symbol"] =
        benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ParseSymText(benchmark::State& state) {
    const Inputs& inputs = InputsFor(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        TextFile text = LoadText(inputs.symPath);
        auto table = std::make_unique<SymbolTable>();
        state.ResumeTiming();
        bool parsed = !ParseSymText("bench.sym", text, *table);
        benchmark::DoNotOptimize(parsed);
        state.PauseTiming();
        if (!parsed || table->Count() == 0) {
            state.SkipWithError("the .sym text did not load or parse");
        }
        table.reset();
        text = TextFile();
        state.ResumeTiming();
    }
    SetSymbolCounters(state, inputs.symText);
}
BENCHMARK(BM_ParseSymText)->Apply(ApplySizes);

// Load and parse, from a file in the page cache.
void BM_ReadSymFile(benchmark::State& state) {
    const Inputs& inputs = InputsFor(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto text = std::make_unique<TextFile>();
        auto table = std::make_unique<SymbolTable>();
        bool read = !ReadSymFile(inputs.symPath.c_str(), *text, *table);
        benchmark::DoNotOptimize(read);
        state.PauseTiming();
        if (!read) {
            state.SkipWithError("the .sym file did not load");
        }
        table.reset();
        text.reset();
        state.ResumeTiming();
    }
    SetSymbolCounters(state, inputs.symText);
}
BENCHMARK(BM_ReadSymFile)->Apply(ApplySizes);

void BM_ParseMapText(benchmark::State& state) {
    const Inputs& inputs = InputsFor(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        TextFile text = LoadText(inputs.mapPath);
        auto table = std::make_unique<SymbolTable>();
        state.ResumeTiming();
        bool parsed = !ParseMapText("bench.map", text, *table);
        benchmark::DoNotOptimize(parsed);
        state.PauseTiming();
        if (!parsed || table->Count() == 0) {
            state.SkipWithError("the map text did not load or parse");
        }
        table.reset();
        text = TextFile();
        state.ResumeTiming();
    }
    SetSymbolCounters(state, inputs.mapText);
}
BENCHMARK(BM_ParseMapText)->Apply(ApplySizes);

// The argument is the number of list entries; the symbols behind them are not read.
void BM_ParseFunctionListText(benchmark::State& state) {
    std::size_t entries = static_cast<std::size_t>(state.range(0));
    const std::string& text = FunctionListTextFor(entries);
    for (auto _ : state) {
        auto list = std::make_unique<FunctionList>();
        list->reserve(1024);
        ParseFunctionListText(text.c_str(), *list);
        benchmark::DoNotOptimize(list->data());
        state.PauseTiming();
        if (list->size() != entries) {
            state.SkipWithError("the function list did not give every entry");
        }
        list.reset();
        ReturnFreedMemory();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * entries));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["ns_per_entry"] =
        benchmark::Counter(static_cast<double>(state.iterations() * entries),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParseFunctionListText)->Apply(ApplySizes);

// The argument is the number of symbols in the table; the list holds a fifth as many
// entries, most of them by name, in the shuffled order of the workload.
void BM_ResolveFunctions(benchmark::State& state) {
    const Inputs& inputs = InputsFor(static_cast<std::size_t>(state.range(0)));
    TextFile text = LoadText(inputs.symPath);
    SymbolTable table;
    if (ParseSymText("bench.sym", text, table)) {
        state.SkipWithError("the .sym text did not parse");
        return;
    }
    FunctionList list;
    ParseFunctionListText(inputs.functionListText.c_str(), list);
    for (auto _ : state) {
        bool resolved = !ResolveFunctions(list, table);
        benchmark::DoNotOptimize(resolved);
        if (!resolved) {
            state.SkipWithError("an entry did not resolve");
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * list.size()));
    state.counters["ns_per_lookup"] =
        benchmark::Counter(static_cast<double>(state.iterations() * list.size()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ResolveFunctions)->Apply(ApplySizes);

// The symbols of a workload as two inputs that hold the same names, addresses and sizes:
// its .sym file, and a big-endian PS3 executable whose symbol table lists them in the same
// order (code as functions, data as objects); and the names of the first 2,000 listed
// functions, which a run looks up.
struct SymbolSources {
    std::string symPath;
    std::string elfPath;
    std::vector<std::string> lookups;
};

constexpr std::size_t lookedUpCount = 2'000;

const SymbolSources& SymbolSourcesFor(std::size_t symbolCount) {
    static std::map<std::size_t, std::unique_ptr<SymbolSources>> cache;
    std::unique_ptr<SymbolSources>& slot = cache[symbolCount];
    if (!slot) {
        const Inputs& inputs = InputsFor(symbolCount);
        slot = std::make_unique<SymbolSources>();
        slot->symPath = inputs.symPath;
        testing::ElfBuilder builder(ElfKind::Ps3, true);
        AddWorkloadSymbolTable(builder, inputs.model, 0x1000);
        slot->elfPath = WriteTemporaryFile(builder.Build());
        for (std::size_t i = 0; i < inputs.model.functions.size() && i < lookedUpCount; ++i) {
            std::string name;
            AppendSymbolName(name, inputs.model.symbols[inputs.model.functions[i].symbol].nameId);
            slot->lookups.push_back(std::move(name));
        }
    }
    return *slot;
}

// The bytes the process holds in memory now, from the system's count of its resident pages.
double ResidentMebibytes() {
    long pages = 0;
    long resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
           (1024.0 * 1024.0);
}

void SetSourceCounters(benchmark::State& state, double heldMebibytes) {
    state.counters["ns_per_symbol"] =
        benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["held_MiB"] = heldMebibytes;
}

// The argument is the number of symbols. Each iteration reads the .sym file into a new
// table and looks up the 2,000 names; held_MiB is what the text and the table added to the
// resident memory, measured before they are released.
void BM_SymbolsFromSymFile(benchmark::State& state) {
    const SymbolSources& sources = SymbolSourcesFor(static_cast<std::size_t>(state.range(0)));
    double held = 0;
    for (auto _ : state) {
        const double before = ResidentMebibytes();
        auto text = std::make_unique<TextFile>();
        auto table = std::make_unique<SymbolTable>();
        bool read = !ReadSymFile(sources.symPath.c_str(), *text, *table);
        std::uint64_t sum = 0;
        for (const std::string& name : sources.lookups) {
            const SymbolInfo* found = table->Find(name.c_str());
            sum += found != nullptr ? found->address : 0;
        }
        benchmark::DoNotOptimize(sum);
        state.PauseTiming();
        held = ResidentMebibytes() - before;
        if (!read || sum == 0) {
            state.SkipWithError("the .sym file did not load");
        }
        table.reset();
        text.reset();
        state.ResumeTiming();
    }
    SetSourceCounters(state, held);
}
BENCHMARK(BM_SymbolsFromSymFile)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// The same symbols from the executable's symbol table: the executable opened and its
// header read, the symbols read into a new table, and each of the 2,000 names looked up
// as a run looks it up (found, tested for ambiguity, its code address found).
void BM_SymbolsFromExecutable(benchmark::State& state) {
    const SymbolSources& sources = SymbolSourcesFor(static_cast<std::size_t>(state.range(0)));
    double held = 0;
    for (auto _ : state) {
        const double before = ResidentMebibytes();
        auto input = std::make_unique<InputFile>();
        auto image = std::make_unique<ElfImage>();
        auto table = std::make_unique<SymbolTable>();
        auto symbols = std::make_unique<ElfSymbols>();
        bool read = OpenInputFile(sources.elfPath.c_str(), *input) &&
                    !ReadElfImage(sources.elfPath.c_str(), *image, ElfKind::Ps3, *input) &&
                    !ReadElfSymbols(sources.elfPath.c_str(), *image, *input, *table, *symbols);
        std::uint64_t sum = 0;
        for (const std::string& name : sources.lookups) {
            const SymbolInfo* found = table->Find(name.c_str());
            std::uint64_t address = 0;
            if (found != nullptr && !IsAmbiguousSymbol(*symbols, *found) &&
                !FindCodeAddress(*symbols, *image, *input, *found, address)) {
                sum += address;
            }
        }
        benchmark::DoNotOptimize(sum);
        state.PauseTiming();
        held = ResidentMebibytes() - before;
        if (!read || sum == 0) {
            state.SkipWithError("the executable's symbols did not load");
        }
        table.reset();
        symbols.reset();
        image.reset();
        input.reset();
        state.ResumeTiming();
    }
    SetSourceCounters(state, held);
}
BENCHMARK(BM_SymbolsFromExecutable)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// A program header table of headerCount headers, each placing headerSpan bytes of the
// address space, one after the other, and the addresses of lookupCount functions spread
// over them at random, as a shuffled function list would give them.
struct HeaderTable {
    ElfImage image;
    std::vector<std::uint64_t> addresses;
};

constexpr std::uint64_t headerSpan = 0x10000;
constexpr std::size_t lookupCount = 200'000;

const HeaderTable& HeaderTableFor(std::size_t headerCount) {
    static std::map<std::size_t, std::unique_ptr<HeaderTable>> cache;
    std::unique_ptr<HeaderTable>& slot = cache[headerCount];
    if (!slot) {
        slot = std::make_unique<HeaderTable>();
        const std::uint64_t codeVaddr = 0x10000000;
        for (std::size_t i = 0; i < headerCount; ++i) {
            ProgramHeader header;
            header.offset = i * headerSpan;
            header.vaddr = codeVaddr + i * headerSpan;
            header.filesz = headerSpan;
            slot->image.programHeaders.push_back(header);
        }
        Random random(headerCount);
        for (std::size_t i = 0; i < lookupCount; ++i) {
            slot->addresses.push_back(codeVaddr + random.Below(headerCount * headerSpan));
        }
    }
    return *slot;
}

void ApplyHeaderCounts(benchmark::internal::Benchmark* benchmark) {
    for (std::int64_t count : {4, 64, 1024, 16384, 65535}) {
        benchmark->Arg(count);
    }
    benchmark->Unit(benchmark::kMillisecond);
}

void SetLookupCounters(benchmark::State& state) {
    state.counters["ns_per_lookup"] =
        benchmark::Counter(static_cast<double>(state.iterations() * lookupCount),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The argument is the number of program headers. The extraction of lookupCount empty
// ranges: finding each one's header (through the index above the tool's small-table
// limit, with the index built in every iteration, as a run builds it), and what the
// extraction costs besides for a range of no bytes.
void BM_HeaderLookupExtraction(benchmark::State& state) {
    const HeaderTable& table = HeaderTableFor(static_cast<std::size_t>(state.range(0)));
    const unsigned char noBytes[1] = {};
    InputFile input = InputFromBytes(noBytes, 0);
    for (auto _ : state) {
        CodeExtraction extraction(table.image, input, table.addresses.size(),
                                  [&table](std::size_t index) {
                                      return CodeRange{table.addresses[index], 0};
                                  });
        std::size_t index = 0;
        CodeHashResult result;
        while (extraction.Next(index, result)) {
            if (result.outcome != CodeHashOutcome::Hashed) {
                state.SkipWithError("an address found no program header");
                return;
            }
            benchmark::DoNotOptimize(result.hash);
        }
    }
    SetLookupCounters(state);
}
BENCHMARK(BM_HeaderLookupExtraction)->Apply(ApplyHeaderCounts);

// The same lookups as a plain walk of the table in order to the first header whose range
// holds the address (the end inclusive), the way the tool finds headers below its limit:
// what each lookup would cost without the index.
void BM_HeaderLookupWalk(benchmark::State& state) {
    const HeaderTable& table = HeaderTableFor(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        for (std::uint64_t address : table.addresses) {
            const ProgramHeader* found = nullptr;
            for (const ProgramHeader& header : table.image.programHeaders) {
                if (header.vaddr <= address && address <= header.vaddr + header.filesz) {
                    found = &header;
                    break;
                }
            }
            if (found == nullptr) {
                state.SkipWithError("an address found no program header");
                return;
            }
            benchmark::DoNotOptimize(found->offset);
        }
    }
    SetLookupCounters(state);
}
BENCHMARK(BM_HeaderLookupWalk)->Apply(ApplyHeaderCounts);

}  // namespace
}  // namespace quorvex::bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    quorvex::bench::RemoveTemporaryFiles();
    return 0;
}

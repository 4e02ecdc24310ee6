/*
 * Builds a seeded model of an executable's symbols and function list, then renders it as text or
 * as an ELF symbol table. MakeWorkloadModel comes first; the map, .sym, function list and symbol
 * table writers only read its result. Names are not stored: a symbol carries a nameId, and
 * AppendSymbolName rebuilds the same spelling from it wherever it is needed, which keeps the
 * outputs in agreement. Generators are local and seeded from the shape, the id or the symbol
 * count, so no state is shared between calls. Adding, dropping or reordering a draw changes what
 * follows it in that generator's stream.
 */
#include "Workload.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <utility>

#include "fixtures/ElfBuilder.h"

namespace quorvex::bench {
namespace {

// The namespace, prefix, verb and noun tables are indexed by digits of the name id, so their order
// and length decide which name an id gets. Entries within each of these tables must stay distinct,
// or two ids would yield the same name.
constexpr std::string_view namespaces[] = {
    "rage",    "game",   "net",    "gfx",    "snd",      "phys",  "ai",    "ui",
    "script",  "world",  "anim",   "io",     "core",     "math",  "fx",    "streaming",
    "vehicle", "ped",    "weapon", "camera", "task",     "path",  "audio", "render",
    "hud",     "save",   "online", "replay", "cutscene", "water", "fire",  "cloth",
    "ragdoll", "pickup", "garage", "radio",  "train",    "plane", "boat",  "mapdata"};
constexpr std::string_view prefixes[] = {
    "Static", "Dynamic", "Base", "Async", "Shared", "Local", "Global",  "Render", "Net", "Anim",
    "Phys",   "Audio",   "Ui",   "Game",  "World",  "Ped",   "Vehicle", "Weapon", "Ai",  "Path"};
constexpr std::string_view verbs[] = {
    "Update", "Render",  "Get",    "Set",    "Compute", "Find",    "Load",    "Save",
    "Init",   "Reset",   "Apply",  "Build",  "Parse",   "Draw",    "Process", "Handle",
    "Create", "Destroy", "Attach", "Detach", "Query",   "Resolve", "Submit",  "Flush"};
constexpr std::string_view nouns[] = {
    "Bounds", "Matrix", "State",  "Entity", "Buffer", "Texture", "Shader",  "Node",   "Path",
    "Event",  "Task",   "Queue",  "Frame",  "Mesh",   "Anim",    "Physics", "Sound",  "Input",
    "Camera", "Light",  "Socket", "Packet", "Stream", "Cache",   "Pool",    "Handle", "Script"};
// Chosen at random and appended as they stand. Uniqueness of names does not rest on this table or
// on templateArguments, so a repeated entry here would only make that choice more frequent.
constexpr std::string_view parameterTypes[] = {"i",
                                               "j",
                                               "f",
                                               "b",
                                               "Pv",
                                               "PKc",
                                               "RKNS_7Vector3E",
                                               "PNS_8fwEntityE",
                                               "S0_",
                                               "S1_",
                                               "RK11Matrix34",
                                               "Pi",
                                               "l",
                                               "m",
                                               "d",
                                               "h",
                                               "t",
                                               "s",
                                               "PKv",
                                               "RS_",
                                               "NS_9atHashKeyE"};
constexpr std::string_view templateArguments[] = {"IiE",
                                                  "IfE",
                                                  "INS_8fwEntityEE",
                                                  "IN4rage7atArrayIhLi0EtEEE",
                                                  "IjLj16EE",
                                                  "INS_13fwRefAwareBaseEE",
                                                  "IPvE"};
constexpr std::string_view objectFiles[] = {"main.o",
                                            "obj/render/Mesh.o",
                                            "obj/game/PedTasks.o",
                                            "lib/libnet.a(Socket.o)",
                                            "obj/physics/Broadphase.o",
                                            "obj/audio/Mixer.o",
                                            "x.o",
                                            "obj/ui/Hud.o"};

// With the tables above there are 40 namespaces, 20 * 27 = 540 classes and 24 * 27 = 648 methods,
// which makes nameIdLimit 40 * 540 * 648 = 13,996,800. That fits the 32-bit nameId; tables grown
// far enough to pass 2^32 would not.
constexpr std::size_t namespaceCount = std::size(namespaces);
constexpr std::size_t classCount = std::size(prefixes) * std::size(nouns);
constexpr std::size_t methodCount = std::size(verbs) * std::size(nouns);
// Ids below this give different (namespace, class, method) triples.
constexpr std::uint64_t nameIdLimit = namespaceCount * classCount * methodCount;
// Coprime with nameIdLimit, so that i * nameIdStep mod nameIdLimit is a bijection.
constexpr std::uint64_t nameIdStep = 1'000'003;

// Mangled names prefix each identifier with its decimal length: "net" becomes "3net".
void AppendComponent(std::string& out, std::string_view part) {
    out += std::to_string(part.size());
    out += part;
}

// Joins two words into one identifier under a single length, so "Local" and "Handle" become
// "11LocalHandle".
void AppendComponent(std::string& out, std::string_view first, std::string_view second) {
    out += std::to_string(first.size() + second.size());
    out += first;
    out += second;
}

void AppendLowerWord(std::string& out, std::string_view word) {
    for (char c : word) {
        out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
}

// A value that is already a multiple stays as it is: to 16, 20 gives 32 and 32 gives 32. The
// divisor to must not be 0.
std::uint64_t RoundUp(std::uint64_t value, std::uint64_t to) {
    return (value + to - 1) / to * to;
}

// A size drawn so that log2(size) is uniform over spread octaves, with the given mean,
// rounded to whole 4-byte instructions.
std::uint32_t DrawSize(Random& random, double mean, double spread) {
    // The mean of 2^(spread * u) for u uniform in [0, 1). Dividing by it gives the smallest size,
    // so that the average comes out at mean. For mean 1342 and spread 6 it is 63 / 4.159, about
    // 15.15, and sizes run from about 88 to about 5670 bytes. spread must be above 0, as it is a
    // divisor.
    double meanFactor = (std::exp2(spread) - 1) / (spread * std::log(2.0));
    double size = mean / meanFactor * std::exp2(spread * random.Unit());
    // Rounds to the nearest multiple of 4. The floor of 4 keeps a very small draw from becoming a
    // symbol of size 0.
    return std::max<std::uint32_t>(4, static_cast<std::uint32_t>(std::lround(size / 4)) * 4);
}

// Each formatted piece must stay below 96 characters: snprintf returns the full length even when
// it cuts the output, and append copies that many. Symbol and object names, whose length varies,
// are therefore appended separately by the callers.
void AppendFormatted(std::string& out, const char* format, auto... values) {
    char line[96];
    int length = std::snprintf(line, sizeof line, format, values...);
    out.append(line, static_cast<std::size_t>(length));
}

}  // namespace

void AppendSymbolName(std::string& out, std::uint32_t nameId) {
    // Seeded from nameId alone, so the random parts of a name are the same in each output and do
    // not depend on which symbols were named before.
    Random random(nameId * 0x2545F4914F6CDD1Dull + 7);
    std::uint64_t id = nameId;
    // Splits the id into mixed-radix digits: namespace first, then class, then method. Id
    // 1,000,003 gives namespace 3 (gfx), class 160 (5 * 27 + 25, LocalHandle) and method 46 (1 *
    // 27 + 19, RenderLight).
    std::string_view space = namespaces[id % namespaceCount];
    std::size_t classIndex = (id / namespaceCount) % classCount;
    std::size_t methodIndex = (id / namespaceCount / classCount) % methodCount;
    std::string_view classPrefix = prefixes[classIndex / std::size(nouns)];
    std::string_view classNoun = nouns[classIndex % std::size(nouns)];
    std::string_view verb = verbs[methodIndex / std::size(nouns)];
    std::string_view noun = nouns[methodIndex % std::size(nouns)];

    // Out of 100, forms 0 to 7 are C names, 8 to 19 const member functions and 20 to 99 other
    // member functions, of which those from 90 on have a templated class.
    std::uint64_t form = random.Below(100);
    if (form < 8) {
        // A C function: the id keeps it unique.
        AppendLowerWord(out, space);
        out += '_';
        AppendLowerWord(out, verb);
        out += '_';
        AppendLowerWord(out, noun);
        out += '_';
        // The words before it leave out the class, so ids 3242 and 3282, which differ only in
        // class, would otherwise both read net_update_bounds if both took this form.
        out += std::to_string(nameId);
        return;
    }
    // A member function: namespace, optional inner namespaces, class, method. The first and
    // the last two components come from the id, so different ids never meet.
    out += form < 20 ? "_ZNK" : "_ZN";
    AppendComponent(out, space);
    // A draw of 0 or 1 adds no inner namespace, 2 adds one and 3 adds two, so about half of the
    // member names have none.
    for (std::uint64_t inner = random.Below(4); inner > 1; --inner) {
        AppendComponent(out, namespaces[random.Below(namespaceCount)]);
    }
    AppendComponent(out, classPrefix, classNoun);
    if (form >= 90) {
        out += templateArguments[random.Below(std::size(templateArguments))];
    }
    AppendComponent(out, verb, noun);
    out += 'E';
    std::uint64_t parameters = random.Below(6);
    // In the mangled form an empty parameter list is written as a single v.
    if (parameters == 0) {
        out += 'v';
    }
    for (; parameters > 0; --parameters) {
        out += parameterTypes[random.Below(std::size(parameterTypes))];
    }
}

WorkloadModel MakeWorkloadModel(const WorkloadShape& shape, std::uint64_t minimumFileSize) {
    WorkloadModel model;
    Random random(shape.seed);
    // dataShare has to lie between 0 and 1; a larger share would make the unsigned subtraction for
    // codeCount wrap. The default shape gives 100,000 data and 900,000 code symbols.
    std::size_t dataCount = static_cast<std::size_t>(
        std::llround(static_cast<double>(shape.symbolCount) * shape.dataShare));
    std::size_t codeCount = shape.symbolCount - dataCount;
    std::size_t functionCount = std::min(shape.functionCount, codeCount);

    // Code symbols from file offset 64 KiB on, each on a 16-byte boundary. Exactly
    // functionCount of them are listed (selection sampling); a few unlisted ones repeat
    // the name of an earlier unlisted one, as static functions of different objects do.
    model.symbols.reserve(shape.symbolCount);
    std::vector<std::uint32_t> listed;
    listed.reserve(functionCount);
    std::vector<std::uint32_t> repeatable;
    std::uint64_t address = model.layout.codeVaddr + 0x10000;
    std::size_t stillToList = functionCount;
    for (std::size_t i = 0; i < codeCount; ++i) {
        WorkloadSymbol symbol;
        // Stepping by nameIdStep scatters neighbouring symbols over the name space: i = 1 gives id
        // 1,000,003 and i = 14 gives 14,000,042 - 13,996,800 = 3242. Ids stay distinct as long as
        // there are no more than nameIdLimit symbols.
        symbol.nameId = static_cast<std::uint32_t>(i * nameIdStep % nameIdLimit);
        // Lists this symbol with probability stillToList / (symbols left), at first 200,000 /
        // 900,000 by default. Once as many symbols are left as entries are wanted, the test always
        // holds, so the count comes out exact.
        bool isListed = random.Below(codeCount - i) < stillToList;
        if (isListed) {
            --stillToList;
            symbol.size = DrawSize(random, shape.listedMeanSize, 6);
            listed.push_back(static_cast<std::uint32_t>(model.symbols.size()));
            model.listedBytes += symbol.size;
        } else {
            symbol.size = DrawSize(random, shape.otherMeanSize, 4);
            // Only unlisted symbols give or take a repeated name, so a name in the function list
            // still means one symbol. The empty check must come first, since Below(0) would divide
            // by zero.
            if (!repeatable.empty() && random.Below(1000) == 0) {
                symbol.nameId = model.symbols[repeatable[random.Below(repeatable.size())]].nameId;
            } else if (random.Below(64) == 0) {
                repeatable.push_back(static_cast<std::uint32_t>(model.symbols.size()));
            }
        }
        symbol.address = address;
        model.symbols.push_back(symbol);
        address = RoundUp(address + symbol.size, 16);
    }
    std::uint64_t codeEnd = address - model.layout.codeVaddr;

    // Data symbols in a segment of their own, which follows the code in the file and lies
    // at the next 16 MiB boundary after it in memory.
    std::size_t firstData = model.symbols.size();
    std::uint64_t dataEnd = 0;
    for (std::size_t i = 0; i < dataCount; ++i) {
        WorkloadSymbol symbol;
        symbol.nameId = static_cast<std::uint32_t>((codeCount + i) * nameIdStep % nameIdLimit);
        symbol.size = DrawSize(random, 120, 6);
        symbol.type = random.Below(4) == 0 ? 'B' : 'D';
        // Still an offset from the start of the data segment. The segment's address depends on the
        // final code size, which is known only after the data has been measured, so dataVaddr is
        // added further down.
        symbol.address = dataEnd;
        model.symbols.push_back(symbol);
        dataEnd = RoundUp(dataEnd + symbol.size, 8);
    }

    ExecutableLayout& layout = model.layout;
    layout.dataFileSize = RoundUp(dataEnd, 0x10000);
    layout.codeFileSize = RoundUp(codeEnd, 0x10000);
    if (layout.codeFileSize + layout.dataFileSize < minimumFileSize) {
        // Pads the code segment, not the data, to reach the minimum. The check above guarantees
        // that the subtraction cannot wrap and that the segment only grows.
        layout.codeFileSize = minimumFileSize - layout.dataFileSize;
    }
    layout.dataOffset = layout.codeFileSize;
    layout.fileSize = layout.dataOffset + layout.dataFileSize;
    // Rounds up and then adds another 16 MiB, so at least that much address space separates the
    // segments: code ending at 0x5010000 puts the data at 0x7000000. FileOffsetOf tells the
    // segments apart by this address, so it must lie above the code.
    layout.dataVaddr = RoundUp(layout.codeVaddr + layout.codeFileSize, 0x1000000) + 0x1000000;
    for (std::size_t i = firstData; i < model.symbols.size(); ++i) {
        model.symbols[i].address += layout.dataVaddr;
    }

    // The list in an order of its own, as a build assembles it from many modules.
    for (std::size_t i = listed.size(); i > 1; --i) {
        // Fisher-Yates shuffle: Below(i) can also pick the element's own place, which a uniform
        // order needs. Entries are indices into model.symbols, so the symbols themselves stay in
        // address order.
        std::swap(listed[i - 1], listed[random.Below(i)]);
    }
    model.functions.reserve(listed.size());
    for (std::uint32_t symbol : listed) {
        ListedFunction function;
        function.symbol = symbol;
        std::uint64_t form = random.Below(100);
        // Shares of 70, 12, 3 and 15 percent, in the order of the cases. A Name entry has no place
        // for flags in the text, so its flags are 0 in the model too.
        function.form = form < 70   ? EntryForm::Name
                        : form < 82 ? EntryForm::NameFlags
                        : form < 85 ? EntryForm::NameComment
                                    : EntryForm::AddressLength;
        function.flags =
            function.form == EntryForm::Name ? 0 : static_cast<std::int32_t>(random.Below(16));
        model.functions.push_back(function);
    }
    return model;
}

std::string MakeSymText(const WorkloadModel& model) {
    std::string out;
    out.reserve(model.symbols.size() * 80);
    for (const WorkloadSymbol& symbol : model.symbols) {
        AppendFormatted(out, "%08llx %c %08x ", static_cast<unsigned long long>(symbol.address),
                        symbol.type, symbol.size);
        AppendSymbolName(out, symbol.nameId);
        out += '\n';
    }
    return out;
}

std::string MakeMapText(const WorkloadModel& model) {
    std::string out;
    out.reserve(model.symbols.size() * 100);
    out += "Address  Size     Align Out     In      File    Symbol\r\n";
    const ExecutableLayout& layout = model.layout;
    // A generator of its own, seeded from the symbol count, makes the map text repeatable for a
    // given model however often or in whatever order the texts are made.
    Random random(model.symbols.size() + 11);
    std::size_t objectLeft = 0;
    bool inData = false;
    AppendFormatted(out, "%08llx %08llx %5u .text\r\n",
                    static_cast<unsigned long long>(layout.codeVaddr),
                    static_cast<unsigned long long>(layout.codeFileSize), 16u);
    for (const WorkloadSymbol& symbol : model.symbols) {
        bool data = symbol.type != 'T';
        // Relies on the data symbols following all code symbols, so the .data line is written
        // once, or not at all without data. Clearing objectLeft makes an input-file line follow it
        // at once, so no object spans both sections.
        if (data && !inData) {
            inData = true;
            objectLeft = 0;
            AppendFormatted(out, "%08llx %08llx %5u .data\r\n",
                            static_cast<unsigned long long>(layout.dataVaddr),
                            static_cast<unsigned long long>(layout.dataFileSize), 128u);
        }
        unsigned align = data ? 8 : 16;
        if (objectLeft == 0) {
            // An input-file line: the object's name at column 40; long ones run past 48.
            objectLeft = 5 + random.Below(56);
            AppendFormatted(out, "%08llx %08llx %5u                 ",
                            static_cast<unsigned long long>(symbol.address), 0x100u, align);
            out += objectFiles[random.Below(std::size(objectFiles))];
            out += "\r\n";
        }
        --objectLeft;
        // Three fields and their separators take 8 + 1 + 8 + 1 + 5 = 23 characters, and the
        // padding brings the name to column 48. This holds while addresses fit in eight hex
        // digits; a longer one would shift the name.
        AppendFormatted(out, "%08llx %08x %5u                         ",
                        static_cast<unsigned long long>(symbol.address), symbol.size, align);
        AppendSymbolName(out, symbol.nameId);
        out += "\r\n";
    }
    return out;
}

std::string MakeFunctionListText(const WorkloadModel& model) {
    std::string out;
    out.reserve(model.functions.size() * 80);
    out += "# Functions whose code is checked at run time.\r\n";
    out += "# name [flags]   or   address length flags\r\n\r\n";
    std::size_t index = 0;
    for (const ListedFunction& function : model.functions) {
        // Holds for index 0 as well, so the first entry already stands under "# module 0".
        if (index % 1000 == 0) {
            AppendFormatted(out, "\r\n# module %zu\r\n", index / 1000);
        }
        const WorkloadSymbol& symbol = model.symbols[function.symbol];
        switch (function.form) {
            case EntryForm::Name:
                AppendSymbolName(out, symbol.nameId);
                break;
            case EntryForm::NameFlags:
                AppendSymbolName(out, symbol.nameId);
                // Alternates the separator by position, so a reader of the list meets both tabs
                // and runs of spaces.
                AppendFormatted(out, index % 2 == 0 ? "\t%d" : "    %d", function.flags);
                break;
            case EntryForm::NameComment:
                AppendSymbolName(out, symbol.nameId);
                AppendFormatted(out, " %d  # hot path", function.flags);
                break;
            case EntryForm::AddressLength:
                // Address and length are hexadecimal in both spellings. Odd entries have no 0x and
                // no padding, so address 0x20000 with size 0x58 reads "20000 58" and must not be
                // taken as decimal.
                AppendFormatted(out, index % 2 == 0 ? "0x%08llx 0x%x %d" : "%llx %x %d",
                                static_cast<unsigned long long>(symbol.address), symbol.size,
                                function.flags);
                break;
        }
        out += "\r\n";
        ++index;
    }
    return out;
}

std::string MakeVersionText(int version) {
    return "# Build version of the game\r\n[VERSION_NUMBER]\r\n" + std::to_string(version) + "\r\n";
}

void AddWorkloadSymbolTable(testing::ElfBuilder& builder, const WorkloadModel& model,
                            std::uint64_t fileOffset) {
    std::vector<testing::FixtureSymbol> symbols;
    symbols.reserve(model.symbols.size());
    for (const WorkloadSymbol& symbol : model.symbols) {
        testing::FixtureSymbol entry;
        AppendSymbolName(entry.name, symbol.nameId);
        entry.value = symbol.address;
        entry.size = symbol.size;
        // D and B symbols both become objects; the type letter is not carried any further into the
        // table.
        entry.info = symbol.type == 'T' ? elf::symbolFunction : elf::symbolObject;
        symbols.push_back(std::move(entry));
    }
    // The null symbol comes first, then the symbols; the string table's leading NUL first.
    const std::uint64_t stringsAt = fileOffset + (symbols.size() + 1) * elf::symbolSize;
    // The builder is given explicit positions, so the end of the string table is computed
    // beforehand. Each name counts its length plus a NUL, repeated names included: "ab" and "c"
    // need 1 + 3 + 2 = 6 bytes.
    std::uint64_t namesEnd = stringsAt + 1;
    for (const testing::FixtureSymbol& symbol : symbols) {
        namesEnd += symbol.name.size() + 1;
    }
    constexpr std::uint64_t sectionCount = 4;
    // The header table starts right where the strings end, and the section names follow its
    // sectionCount headers. Adding a section here means raising that count, or the names would
    // overlap the last header.
    builder.SetSectionTableOffset(namesEnd);
    // ELF reserves section index 0 for the null section, so it has to be added before the others.
    builder.AddSection("", [](auto&) {});
    builder.AddSymbolTable(symbols, fileOffset, stringsAt);
    builder.AddSectionNames(namesEnd + sectionCount * elf::sectionHeaderSize);
}

}  // namespace quorvex::bench

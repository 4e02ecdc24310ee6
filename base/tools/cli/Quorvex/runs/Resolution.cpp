#include "runs/Resolution.h"

#include <cstring>

#include "readers/HexField.h"
#include "readers/PortableText.h"

namespace quorvex {
namespace {

constexpr std::uint64_t max32 = 0xFFFFFFFFu;

// Between the address and the length any run of spaces, control bytes and bytes 0x80 to
// 0xFF is passed over (the bytes whose signed 8-bit value is at most 32).
const char* SkipSeparators(const char* cursor) {
    while (*cursor != '\0' && static_cast<signed char>(*cursor) <= 32) {
        ++cursor;
    }
    return cursor;
}

RunFailure Unresolved(InputFailure failure) {
    return FailStep(RunOutcome::ResolutionFailed, std::move(failure));
}

// "address length": the length is required to be a well-formed field too; whatever follows
// the space after it is ignored.
StepResult ResolveAddressAndLength(FunctionEntry& entry, std::uint64_t address,
                                   const char* cursor) {
    if (address > max32) {
        return Unresolved(FailInput("Invalid address: 0x%s. Address must be 32-bit.\n",
                                    FormatPointer(address).c_str()));
    }
    entry.address = address;
    const char* lengthStart = SkipSeparators(cursor);
    const char* lengthEnd = lengthStart;
    bool failed = false;
    std::uint64_t length = ParseHexField(lengthEnd, failed);
    if (failed) {
        return Unresolved(
            FailInput("Invalid address & length or symbol name: \"%s\".\n", entry.text.c_str()));
    }
    if (length > max32) {
        return Unresolved(FailInput("Invalid length: %.*s. Length must be 32-bit.\n",
                                    static_cast<int>(lengthEnd - lengthStart), lengthStart));
    }
    entry.length = static_cast<std::uint32_t>(length);
    return std::nullopt;
}

StepResult ResolveSymbol(FunctionEntry& entry, const SymbolTable& table, bool symbolsHeld,
                         const ExecutableLookup* executable, std::uint32_t hash) {
    const char* name = entry.text.c_str();
    if (!symbolsHeld) {
        return Unresolved(FailInput(
            "Symbol \"%s\" referenced in function list file, but no symbol file was specified "
            "with -sym.\n",
            name));
    }
    const SymbolInfo* symbol = table.FindHashed(name, hash);
    if (symbol == nullptr) {
        return Unresolved(FailInput("Could not find symbol \"%s\" in the symbol file.\n", name));
    }
    std::uint64_t address = 0;
    if (StepResult failure =
            LookUpSymbolAddress(executable, *symbol, RunOutcome::ResolutionFailed, address)) {
        return failure;
    }
    if (symbol->size == 0) {
        return Unresolved(FailInput("Symbol \"%s\" has a length of 0.\n", name));
    }
    entry.address = address;
    entry.length = static_cast<std::uint32_t>(symbol->size);
    return std::nullopt;
}

// What the first look at an entry's text tells: a text that starts with a well-formed
// hexadecimal field is an address and length; any other text is a symbol name, looked up
// by its hash.
struct EntryForm {
    bool isName = false;
    std::uint64_t address = 0;
    const char* afterAddress = nullptr;
    std::uint32_t hash = 0;
};

EntryForm ClassifyEntry(const FunctionEntry& entry) {
    EntryForm form;
    const char* cursor = entry.text.c_str();
    bool failed = false;
    form.address = ParseHexField(cursor, failed);
    form.afterAddress = cursor;
    form.isName = failed;
    if (failed) {
        form.hash = SymbolTable::HashName(entry.text.c_str(), std::strlen(entry.text.c_str()));
    }
    return form;
}

StepResult ResolveEntry(FunctionEntry& entry, const EntryForm& form, const SymbolTable& table,
                        bool symbolsHeld, const ExecutableLookup* executable) {
    if (!form.isName) {
        return ResolveAddressAndLength(entry, form.address, form.afterAddress);
    }
    return ResolveSymbol(entry, table, symbolsHeld, executable, form.hash);
}

// Entries between the stages of a lookup's prefetch (see SymbolTable::HashName): the
// slot of an entry stageDistance * 3 ahead is fetched, the table entry of the one
// stageDistance * 2 ahead and the name text of the one stageDistance ahead, so that by the
// time an entry is resolved its lookup finds everything in the cache.
constexpr std::size_t stageDistance = 4;
constexpr std::size_t lookahead = 3 * stageDistance;

}  // namespace

StepResult LookUpSymbolAddress(const ExecutableLookup* executable, const SymbolInfo& symbol,
                               RunOutcome ambiguous, std::uint64_t& address) {
    address = symbol.address;
    if (executable == nullptr) {
        return std::nullopt;
    }
    if (IsAmbiguousSymbol(executable->symbols, symbol)) {
        return FailStep(ambiguous, AmbiguousSymbolFailure(symbol.name));
    }
    if (ReadResult failure = FindCodeAddress(executable->symbols, executable->image,
                                             executable->input, symbol, address)) {
        return FailStep(RunOutcome::SymbolsFailed, std::move(*failure));
    }
    return std::nullopt;
}

void CollectWantedNames(const FunctionList* list, const std::string& relativeTo,
                        WantedNames& wanted) {
    if (list != nullptr) {
        for (const FunctionEntry& entry : *list) {
            if (ClassifyEntry(entry).isName) {
                wanted.Add(entry.text.c_str());
            }
        }
    }
    if (!relativeTo.empty()) {
        wanted.Add(relativeTo.c_str());
    }
}

StepResult ResolveFunctions(FunctionList& list, const SymbolTable& table,
                            const ExecutableLookup* executable) {
    return ResolveFunctions(list, table, table.Count() != 0, executable);
}

StepResult ResolveFunctions(FunctionList& list, const SymbolTable& table, bool symbolsHeld,
                            const ExecutableLookup* executable) {
    // The forms of the entries ahead, in a ring indexed by list position.
    EntryForm ahead[lookahead + 1];
    auto formOf = [&](std::size_t index) -> EntryForm& { return ahead[index % (lookahead + 1)]; };
    bool prefetch = table.Count() != 0;
    auto classify = [&](std::size_t index) {
        if (index < list.size()) {
            EntryForm& form = formOf(index);
            form = ClassifyEntry(list[index]);
            if (prefetch && form.isName) {
                table.PrefetchSlot(form.hash);
            }
        }
    };
    auto fetchEntry = [&](std::size_t index) {
        if (prefetch && index < list.size() && formOf(index).isName) {
            table.PrefetchEntry(formOf(index).hash);
        }
    };
    auto fetchKey = [&](std::size_t index) {
        if (prefetch && index < list.size() && formOf(index).isName) {
            table.PrefetchKey(formOf(index).hash);
        }
    };

    for (std::size_t index = 0; index < lookahead; ++index) {
        classify(index);
    }
    for (std::size_t index = 0; index < 2 * stageDistance; ++index) {
        fetchEntry(index);
    }
    for (std::size_t index = 0; index < stageDistance; ++index) {
        fetchKey(index);
    }
    for (std::size_t index = 0; index < list.size(); ++index) {
        classify(index + lookahead);
        fetchEntry(index + 2 * stageDistance);
        fetchKey(index + stageDistance);
        if (StepResult failure =
                ResolveEntry(list[index], formOf(index), table, symbolsHeld, executable)) {
            return failure;
        }
    }
    return std::nullopt;
}

}  // namespace quorvex

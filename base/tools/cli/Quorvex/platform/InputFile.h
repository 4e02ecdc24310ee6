// An input the tool reads: a file opened by name (a regular file, a pipe, a FIFO, a
// device) or bytes already in memory, behind one set of operations. The size of an input
// is asked once, when it is opened; seekable inputs are read at positions, the others from
// their start to their end.
//
// The same interface stands on POSIX and on Windows; what each operation guarantees is
// written beside it, with the Windows meaning where it differs in its terms.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvex {

// The operating system's name for an open file: a descriptor on POSIX, a HANDLE value on
// Windows. noInput when nothing is open.
using NativeHandle = std::intptr_t;
inline constexpr NativeHandle noInput = -1;

class InputFile {
  public:
    InputFile() = default;
    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&& other) noexcept;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();  // closes what is open

    bool IsOpen() const { return handle != noInput || memory != nullptr; }

    NativeHandle handle = noInput;          // the open file, or noInput for bytes in memory
    const unsigned char* memory = nullptr;  // the bytes of an input in memory, not owned
    // Whether the input has a size and can be read at any position: a regular file, a
    // block device, bytes in memory. Pipes, FIFOs, terminals and character devices such
    // as /dev/zero (Windows: pipes, the console, NUL) are not seekable.
    bool seekable = false;
    std::uint64_t size = 0;      // the length in bytes when seekable, 0 otherwise
    std::uint64_t consumed = 0;  // how many bytes ReadInputNext has handed out
};

// Opens the file at path, exactly as typed, for reading. Fails, printing nothing and
// leaving input closed, when the file cannot be opened or is a folder (Windows: a
// directory, including one opened through a reparse point). A regular file's size is
// taken here, once, and stays the size the input reports even if the file changes.
// On Windows the path is UTF-8 and opened through the wide-character interface, with the
// long-path prefix where it is needed; sharing allows other readers and writers.
bool OpenInputFile(const char* path, InputFile& input);

// An input over size bytes at bytes, which must outlive it; seekable, of that size.
InputFile InputFromBytes(const void* bytes, std::size_t size);

// Closes input (nothing for bytes in memory) and leaves it as a default one. Safe on an
// input that is not open.
void CloseInputFile(InputFile& input);

// Whether count bytes at position lie wholly inside a seekable input, for refusing a read
// before any memory is set aside for it. Always false for an input that is not seekable.
bool InputHoldsRange(const InputFile& input, std::uint64_t position, std::uint64_t count);

// Reads exactly count bytes at position into into. Fails when the input is not seekable,
// when any of the bytes lies past the size taken at open, or on a read error; into may
// then hold part of the bytes. Does not change consumed. Reads of more than 4 GiB and
// positions past 4 GiB work on both platforms (Windows: an offset in OVERLAPPED).
bool ReadInputAt(const InputFile& input, std::uint64_t position, void* into, std::size_t count);

// Reads the input's next bytes in order, from its start on, into into: up to count bytes,
// fewer only at the end of the input or on a read error, which sets failed. Returns how
// many bytes arrived and adds them to consumed. Interrupted reads are resumed. Works on
// every input, seekable or not (a seekable file is read from position consumed).
std::size_t ReadInputNext(InputFile& input, void* into, std::size_t count, bool& failed);

}  // namespace quorvex

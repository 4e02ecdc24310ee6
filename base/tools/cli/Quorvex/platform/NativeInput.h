// The few operating-system calls behind InputFile, one implementation per platform
// (InputFilePosix.cpp, InputFileWin32.cpp). Only platform/ includes this header; the rest
// of the tool uses InputFile.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/InputFile.h"

namespace quorvex::native {

// Opens path for reading. Fails, leaving nothing open, when it cannot be opened or is a
// folder. On success sets handle; seekable and size as InputFile describes them (POSIX:
// a regular file's st_size, a block device's end; Windows: GetFileSizeEx of a disk file,
// FILE_TYPE_DISK).
bool OpenForReading(const char* path, NativeHandle& handle, bool& seekable, std::uint64_t& size);

// One read of up to count bytes at position without moving any file position (pread;
// ReadFile with the offset in OVERLAPPED). Returns how many bytes arrived, 0 at the end
// of the file, -1 on an error. A call interrupted by a signal before any byte arrived is
// repeated; a count above what one call can take is cut to that.
std::int64_t ReadAt(NativeHandle handle, std::uint64_t position, void* into, std::size_t count);

// One read of up to count bytes from where the handle stands, for inputs that are not
// seekable. Returns as ReadAt does.
std::int64_t ReadNext(NativeHandle handle, void* into, std::size_t count);

void Close(NativeHandle handle);

}  // namespace quorvex::native

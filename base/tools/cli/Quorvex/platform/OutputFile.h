// Writing an output file without ever leaving a damaged one behind. A target that is a
// regular file, or that does not exist yet, is written to a temporary file in the folder
// of the file it names and put in its place only once every byte is written, flushed to
// disk and the file closed: atomically, or not at all. Until then, and for ever when
// anything fails, the target keeps its old bytes. Targets that are not files (devices,
// pipes, the process's own descriptors) are written directly.
//
// The same interface stands on POSIX and on Windows; what each guarantees:
//
// - Which targets are written directly. POSIX: anything that exists and is neither a
//   regular file nor a folder (/dev/null, terminals, FIFOs), opened where the path's
//   walk found it, never through a link, and only when it is still the file the walk saw
//   (the same device and inode); and a path that names one of the process's open
//   descriptors (/dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N, or a link to
//   one), known by the identity of the process's descriptor folder in any PID namespace,
//   which is written through that descriptor, so that a file the caller opened for the
//   tool, to append or not, stays that file. Standard output named that way is written
//   through stdout itself, in order with the messages. A standard stream the process was
//   started without (StandardStreams.h) is refused: it holds the null device. Windows:
//   the reserved device names (NUL, CON, and the others the system reserves, in any
//   letter case, with or without a folder or an extension), the console and pipes:
//   whatever GetFileType reports as other than FILE_TYPE_DISK once opened.
// - What is refused, touching nothing: an empty path, a path whose
//   last part is empty, "." or "..", a folder, a missing folder, a target the user may
//   not write to in place, and a target beside which no temporary file can be made (no
//   free space or inode, a folder the user may not write to although the file is
//   writable). POSIX: a file that open(O_WRONLY) refuses (a socket among them); a file
//   that is no longer what the walk saw when it is opened; a path through a symbolic
//   link in a sticky folder everyone may write to (/tmp) that belongs neither to the user
//   running the tool nor to the folder's owner, the rule the kernel applies to the links
//   it follows itself (fs.protected_symlinks); an existing FIFO or regular file, owned by
//   neither, in a sticky folder the group or everyone may write to, the rule of
//   fs.protected_fifos and fs.protected_regular at their strictest. Windows: a file with
//   the read-only attribute (MoveFileExW would replace it, so it is tested before
//   anything is made), or one that cannot be opened for writing with sharing of reads and
//   writes.
// - Links. A symbolic link stays a link: the file it names is replaced, in that file's
//   folder. POSIX walks the path itself (PathWalk.h) and keeps the last folder open: the
//   temporary file is made, named and renamed relative to it. (Windows: a symbolic link
//   or junction is resolved the same way, with GetFinalPathNameByHandleW.)
// - What the replacement keeps. POSIX: the old file's permission bits (read, write,
//   execute; not set-ID or sticky bits), its group where the user may give it, and its
//   owner where the process is privileged; otherwise the user who ran the tool owns the
//   new file. A new file gets 0666 less the umask, as fopen gives it. Windows: the old
//   file's attributes (hidden, system, archive...); a new file gets the folder's
//   inherited permissions.
// - Replacement. POSIX: rename over the target, after fsync of the temporary file.
//   Windows: FlushFileBuffers, then MoveFileExW with MOVEFILE_REPLACE_EXISTING and
//   MOVEFILE_WRITE_THROUGH; a target another process holds open without sharing fails
//   the commit and stays as it was. POSIX: a write beyond the file size limit fails the
//   commit (the tool ignores SIGXFSZ from its start).
// - What an ended process leaves. Linux: the temporary file is made unnamed (O_TMPFILE)
//   and named only when complete and closed, just before the rename, with no other
//   system call between the two, so that even kill -9 leaves nothing, except in that
//   moment. Where the file system has no unnamed files, or /proc is missing, the
//   temporary file is named ".quorvex-out-" and six letters; a signal that would end the
//   process removes it first (RemoveOnSignal.h); kill -9 leaves it. Windows: the
//   temporary file is removed by a console control handler (Ctrl+C, Ctrl+Break, the
//   console closed, log off, shut down) before the process ends; TerminateProcess leaves
//   it. Every output open at once is protected, each until its commit or discard (with
//   no system call between naming and rename for up to 16 of them at once).
// - File names are used exactly as typed. Windows: the path is UTF-8, converted to UTF-16
//   and used through the wide-character interfaces, with the \\?\ prefix for a path of
//   more than 260 characters.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

namespace quorvex {

// The stream buffer of an output the tool opens: the records of a large list make
// megabytes of text, which a large buffer writes in a few system calls.
inline constexpr std::size_t streamBufferSize = std::size_t{1} << 20;

// How a named temporary file's name begins; a few random letters follow.
inline constexpr char temporaryPrefix[] = ".quorvex-out-";

struct OutputTarget;  // what the system's part holds (NativeOutput.h)

// One output, from its open to its commit or discard.
class OutputFile {
  public:
    OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // an output never committed is discarded; the target stays as it was

    // Opens path for writing as described above. Fails, touching nothing, when the target
    // is refused or nothing can be opened to write it.
    bool Open(const char* path);

    // The path given to Open, as typed.
    const std::string& Path() const { return path_; }

    // The binary stream to write to; valid between a successful Open and the commit.
    std::FILE* Stream() const;

    // Whether the stream writes the target itself (a target written directly, as above)
    // rather than a temporary file; false when nothing is open.
    bool WritesTarget() const;

    // Flushes and closes the stream and puts the file in place. Fails when any write, the
    // flush, the sync to disk, the close or the replacement failed, or when nothing is
    // open; the target is then as it was before the open and no temporary file is left.
    // The output is closed either way.
    bool Commit();

    // Closes the stream and removes the temporary file; the target stays as it was. Safe
    // on an output that is not open.
    void Discard();

  private:
    std::string path_;
    std::unique_ptr<OutputTarget> target_;
};

}  // namespace quorvex

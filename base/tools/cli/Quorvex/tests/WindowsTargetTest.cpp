// What only Windows has, through the binary: the read-only attribute, files held open by
// another process, the NUL device, named pipes, paths longer than 260 characters, file names
// outside the ANSI code page, the text-mode standard output, and Ctrl+C in the middle of a run.
// Every failing run must leave the old output file byte for byte as it was and nothing
// beside it.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "GenerationInputs.h"
#include "platform/OutputFile.h"

namespace quorvex::testing {
namespace {

using Names = std::vector<std::string>;

const std::string oldOutput = "[1,2,3,4,5],";

std::wstring Wide(const std::string& utf8) {
    return PathOf(utf8).wstring();
}

DWORD AttributesOf(const std::string& path) {
    return GetFileAttributesW(Wide(path).c_str());
}

// The names in a folder whose path may be longer than 260 characters, which the C
// runtime's folder listing cannot open: FindFirstFileW on its long-path form.
Names ListLongFolder(const std::string& folder) {
    std::wstring pattern = L"\\\\?\\" + Wide(folder) + L"\\*";
    std::replace(pattern.begin(), pattern.end(), L'/', L'\\');
    Names names;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW(pattern.c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "cannot list " << folder;
        return names;
    }
    do {
        std::string name = TextOf(std::filesystem::path(entry.cFileName));
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

// A handle on path held for as long as the object lives, as another program would hold it.
class HeldFile {
  public:
    HeldFile(const std::string& path, DWORD access, DWORD sharing)
        : handle_(CreateFileW(Wide(path).c_str(), access, sharing, nullptr, OPEN_EXISTING, 0,
                              nullptr)) {}
    ~HeldFile() {
        if (IsOpen()) {
            CloseHandle(handle_);
        }
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }

  private:
    HANDLE handle_;
};

// One end of a named pipe that this process serves, as another program would: it hands its
// bytes to the first client that connects, or takes everything that client writes, on a
// thread of its own. A pipe no client ever opened is released when the test is done with it.
class PipeServer {
  public:
    enum Direction { feeds, collects };

    PipeServer(const std::string& name, Direction direction, std::string bytes = "")
        : path_("\\\\.\\pipe\\quorvex-test-" + std::to_string(GetCurrentProcessId()) + "-" + name),
          bytes_(std::move(bytes)) {
        pipe_ = CreateNamedPipeW(Wide(path_).c_str(),
                                 direction == feeds ? PIPE_ACCESS_OUTBOUND : PIPE_ACCESS_INBOUND,
                                 PIPE_TYPE_BYTE | PIPE_WAIT, 1, 65536, 65536, 0, nullptr);
        if (pipe_ == INVALID_HANDLE_VALUE) {
            ADD_FAILURE() << "cannot make the pipe " << path_;
            return;
        }
        serving_ = std::thread([this, direction] {
            bool connected =
                ConnectNamedPipe(pipe_, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED;
            connected_ = true;
            if (!connected) {
                CloseHandle(pipe_);
                return;
            }
            if (direction == feeds) {
                DWORD written = 0;
                for (std::size_t done = 0; done < bytes_.size(); done += written) {
                    DWORD count =
                        static_cast<DWORD>(std::min<std::size_t>(bytes_.size() - done, 1 << 16));
                    if (!::WriteFile(pipe_, bytes_.data() + done, count, &written, nullptr)) {
                        break;
                    }
                }
                FlushFileBuffers(pipe_);
            } else {
                bytes_.clear();
                char buffer[65536];
                DWORD got = 0;
                while (::ReadFile(pipe_, buffer, sizeof buffer, &got, nullptr) && got > 0) {
                    bytes_.append(buffer, got);
                }
            }
            // Closed rather than disconnected, which would throw away what the client has
            // not read yet: the client then reads to the end and finds it.
            CloseHandle(pipe_);
        });
    }

    ~PipeServer() { Finish(); }
    PipeServer(const PipeServer&) = delete;
    PipeServer& operator=(const PipeServer&) = delete;

    const std::string& Path() const { return path_; }

    // Ends the exchange and returns what was collected.
    std::string Finish() {
        if (serving_.joinable()) {
            if (!connected_) {
                // Nobody came: connect once and leave at once, which ends the wait.
                HANDLE client = CreateFileW(Wide(path_).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                            nullptr, OPEN_EXISTING, 0, nullptr);
                if (client != INVALID_HANDLE_VALUE) {
                    CloseHandle(client);
                }
            }
            serving_.join();
        }
        return bytes_;
    }

  private:
    std::string path_;
    std::string bytes_;
    HANDLE pipe_ = INVALID_HANDLE_VALUE;
    std::atomic<bool> connected_{false};
    std::thread serving_;
};

class WindowsTargets : public Generation {
  protected:
    void SetUp() override {
        Generation::SetUp();
        inputs_ = ListDir(dir_.Path());
        WriteFile(dir_.File("out.txt"), oldOutput);
    }

    // The inputs and the old output file, and nothing else.
    Names UntouchedNames() const {
        Names names = inputs_;
        names.push_back("out.txt");
        std::sort(names.begin(), names.end());
        return names;
    }

    // A generation run on the standard inputs, names resolved through the .sym file.
    ToolResult RunWithSymbols(const Args& extra) const {
        Args args{"-sym", "game.sym"};
        args.insert(args.end(), extra.begin(), extra.end());
        return Run(args);
    }

    Names inputs_;
};

TEST_F(WindowsTargets, ReadOnlyTargetIsRefusedAndKeepsItsAttribute) {
    ASSERT_TRUE(SetFileAttributesW(Wide(dir_.File("out.txt")).c_str(), FILE_ATTRIBUTE_READONLY));

    ToolResult generation = RunWithSymbols({});
    EXPECT_EQ(generation.out, std::string(versionLine) + "Failed to open output file 'out.txt'\n");
    EXPECT_EQ(generation.status, 10);
    ToolResult dummy =
        RunTool({"-out", "out.txt", "-dummyCRCs", "1", "3", "-seed", "1"}, dir_.Path());
    EXPECT_EQ(dummy.out.substr(dummy.out.rfind('\n', dummy.out.size() - 2) + 1),
              "Failed to open output file 'out.txt'\n");
    EXPECT_EQ(dummy.status, 9);

    EXPECT_NE(AttributesOf(dir_.File("out.txt")) & FILE_ATTRIBUTE_READONLY, 0u);
    SetFileAttributesW(Wide(dir_.File("out.txt")).c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(Output(), oldOutput);
    EXPECT_EQ(ListDir(dir_.Path()), UntouchedNames());
}

// The replacement carries the old file's attributes over; the new bytes are in place.
TEST_F(WindowsTargets, ReplacedFileKeepsItsAttributes) {
    const std::wstring path = Wide(dir_.File("out.txt"));
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    ASSERT_EQ(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_HIDDEN,
              DWORD{FILE_ATTRIBUTE_HIDDEN});

    ToolResult result = RunWithSymbols({});
    EXPECT_EQ(result.out, std::string(versionLine) + "Generated CRCs for 3 functions.\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(Output(), ExpectedRecords());
    EXPECT_EQ(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_HIDDEN,
              DWORD{FILE_ATTRIBUTE_HIDDEN});
    EXPECT_EQ(ListDir(dir_.Path()), UntouchedNames());
}

// Held without any sharing, the target cannot even be opened to write: refused at once.
// Held for reading and writing but not for deletion, it opens, but cannot be replaced: the
// records are written and the replacement fails, a write failure with its own message.
TEST_F(WindowsTargets, TargetHeldOpenByAnotherProgramIsLeftAsItWas) {
    {
        HeldFile held(dir_.File("out.txt"), GENERIC_READ, 0);
        ASSERT_TRUE(held.IsOpen());
        ToolResult result = RunWithSymbols({});
        EXPECT_EQ(result.out, std::string(versionLine) + "Failed to open output file 'out.txt'\n");
        EXPECT_EQ(result.status, 10);
    }
    EXPECT_EQ(Output(), oldOutput);
    EXPECT_EQ(ListDir(dir_.Path()), UntouchedNames());
    {
        HeldFile held(dir_.File("out.txt"), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
        ASSERT_TRUE(held.IsOpen());
        ToolResult result = RunWithSymbols({});
        EXPECT_EQ(result.out, std::string(versionLine) + "Failed to write output file 'out.txt'\n");
        EXPECT_EQ(result.status, 10);
    }
    EXPECT_EQ(Output(), oldOutput);
    EXPECT_EQ(ListDir(dir_.Path()), UntouchedNames());
}

// The null device answers to its name in any letter case and is written directly: no file
// is made, none replaced.
TEST_F(WindowsTargets, NulIsWrittenDirectly) {
    for (const char* device : {"NUL", "nul"}) {
        SCOPED_TRACE(device);
        ToolResult result = RunWithSymbols({"-out", device});
        EXPECT_EQ(result.out, std::string(versionLine) + "Generated CRCs for 3 functions.\n");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(Output(), oldOutput);
        EXPECT_EQ(ListDir(dir_.Path()), UntouchedNames());
    }
}

// Named pipes carry the inputs, read to their end with no size to ask for, and take the
// records, written directly: the counterparts of FIFOs.
TEST_F(WindowsTargets, NamedPipesAreReadToTheirEndAndWrittenDirectly) {
    {
        PipeServer version("version", PipeServer::feeds, ReadFile(dir_.File("version.txt")));
        PipeServer funcs("funcs", PipeServer::feeds, ReadFile(dir_.File("funcs.txt")));
        PipeServer symbols("sym", PipeServer::feeds, ReadFile(dir_.File("game.sym")));
        ToolResult result =
            Run({"-version", version.Path(), "-funcs", funcs.Path(), "-sym", symbols.Path()});
        EXPECT_EQ(result.out, std::string(versionLine) + "Generated CRCs for 3 functions.\n");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(Output(), ExpectedRecords());
    }
    {
        // More than the pipe's buffer and more than one of the tool's read blocks.
        std::string bytes = PatternBytes((std::size_t{5} << 19) + 77, 9);
        PipeServer data("data", PipeServer::feeds, bytes);
        ToolResult result = RunTool({"-crc", data.Path()}, dir_.Path());
        const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
        char hash[16];
        std::snprintf(hash, sizeof hash, "0x%08x\n",
                      static_cast<unsigned>(ComputeCodeHash(begin, begin + bytes.size())));
        EXPECT_EQ(result.out, "CRC for \"" + data.Path() + "\" is:\n" + hash);
        EXPECT_EQ(result.status, 0);
    }
    WriteFile(dir_.File("out.txt"), oldOutput);
    PipeServer records("records", PipeServer::collects);
    ToolResult result = RunWithSymbols({"-out", records.Path()});
    EXPECT_EQ(result.out, std::string(versionLine) + "Generated CRCs for 3 functions.\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(records.Finish(), ExpectedRecords());
    EXPECT_EQ(Output(), oldOutput);
    EXPECT_EQ(ListDir(dir_.Path()), UntouchedNames());
}

// Inputs and output in a folder whose full path is longer than 260 characters, named by
// absolute and by relative paths.
TEST_F(WindowsTargets, PathsLongerThanTwoHundredSixtyCharacters) {
    std::string relative;
    std::string folder = dir_.Path();
    for (char letter : {'a', 'b', 'c', 'd', 'e'}) {
        std::string part(60, letter);
        relative += (relative.empty() ? "" : "/") + part;
        folder += "/" + part;
        std::filesystem::create_directory(PathOf(folder));
    }
    ASSERT_GT(folder.size(), 300u);
    for (const char* name : {"game.elf", "game.sym", "funcs.txt", "version.txt"}) {
        std::filesystem::copy_file(PathOf(dir_.File(name)), PathOf(folder + "/" + name));
    }

    ToolResult absolute =
        RunTool({"-elf", folder + "/game.elf", "-sym", folder + "/game.sym", "-funcs",
                 folder + "/funcs.txt", "-version", folder + "/version.txt", "-sku", "3", "-out",
                 folder + "/out.txt"});
    EXPECT_EQ(absolute.out, std::string(versionLine) + "Generated CRCs for 3 functions.\n");
    EXPECT_EQ(absolute.status, 0);
    EXPECT_EQ(ReadFile(folder + "/out.txt"), ExpectedRecords());

    WriteFile(folder + "/out.txt", oldOutput);
    ToolResult relativeRun =
        RunTool({"-elf", relative + "/game.elf", "-sym", relative + "/game.sym", "-funcs",
                 relative + "/funcs.txt", "-version", relative + "/version.txt", "-sku", "3",
                 "-out", relative + "/out.txt"},
                dir_.Path());
    EXPECT_EQ(relativeRun.out, std::string(versionLine) + "Generated CRCs for 3 functions.\n");
    EXPECT_EQ(relativeRun.status, 0);
    EXPECT_EQ(ReadFile(folder + "/out.txt"), ExpectedRecords());
    EXPECT_EQ(ListLongFolder(folder),
              (Names{"funcs.txt", "game.elf", "game.sym", "out.txt", "version.txt"}));

    ToolResult missing = RunWithSymbols({"-version", folder + "/missing.txt"});
    EXPECT_EQ(missing.out, "Failed to open file '" + folder + "/missing.txt'\n");
    EXPECT_EQ(missing.status, 2);
}

// Names with letters from several scripts, which no ANSI code page spells, are used and
// printed exactly as typed (UTF-8).
TEST_F(WindowsTargets, FileNamesOutsideTheAnsiCodePage) {
    const std::string elf = "Spi\xC3\xA9l-\xD0\x96\xE4\xB8\xAD.elf";       // Spiél-Ж中.elf
    const std::string out = "\xCE\xB1\xCF\x80\xCF\x8C-\xE3\x81\x82.json";  // από-あ.json
    std::filesystem::copy_file(PathOf(dir_.File("game.elf")), PathOf(dir_.File(elf)));
    ToolResult result = RunWithSymbols({"-elf", elf, "-out", out});
    EXPECT_EQ(result.out, std::string(versionLine) + "Generated CRCs for 3 functions.\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(ReadFile(dir_.File(out)), ExpectedRecords());

    const std::string missing =
        "\xC3\x9C"
        "bersicht-\xE2\x82\xAC.txt";  // Übersicht-€.txt
    ToolResult failed = RunWithSymbols({"-funcs", missing});
    EXPECT_EQ(failed.out, std::string(versionLine) + "Failed to open file '" + missing + "'\n");
    EXPECT_EQ(failed.status, 4);
}

// Standard output is a text stream, as for every console program: lines end in CR LF.
// The records file is binary and the same bytes as on any other system.
TEST_F(WindowsTargets, MessagesEndInCarriageReturnLineFeedAndRecordsAreBinary) {
    ToolResult raw =
        RunCommand({ToolBinary(), "-elf", "game.elf", "-sym", "game.sym", "-funcs", "funcs.txt",
                    "-version", "version.txt", "-sku", "3", "-out", "out.txt", "-verbose"},
                   dir_.Path());
    EXPECT_EQ(raw.status, 0);
    ASSERT_EQ(raw.out.substr(0, std::string(versionLine).size() + 1),
              "Game version 7, SKU ID 3 = version code 0x00030007\r\n");
    EXPECT_EQ(std::count(raw.out.begin(), raw.out.end(), '\n'),
              std::count(raw.out.begin(), raw.out.end(), '\r'));
    EXPECT_EQ(Output(), ExpectedRecords());
}

// Started without a standard output handle, the tool puts none of its messages into the
// files it writes, and a mode whose result is what it prints ends with 14.
TEST_F(WindowsTargets, NoStandardOutputHandle) {
    auto runWithoutOutput = [&](const std::wstring& arguments) {
        std::wstring command = L"\"" + Wide(ToolBinary()) + L"\" " + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;  // and every handle null
        PROCESS_INFORMATION process{};
        std::wstring folder = Wide(dir_.Path());
        DWORD code = 0xDEAD;
        if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                           folder.c_str(), &startup, &process)) {
            WaitForSingleObject(process.hProcess, INFINITE);
            GetExitCodeProcess(process.hProcess, &code);
            CloseHandle(process.hProcess);
            CloseHandle(process.hThread);
        }
        return code;
    };
    WriteFile(dir_.File("data.bin"), "data\n");
    EXPECT_EQ(runWithoutOutput(L"-crc data.bin"), 14u);
    EXPECT_EQ(runWithoutOutput(L"-elf game.elf -sym game.sym -funcs funcs.txt -version "
                               L"version.txt -sku 3 -out out.txt -verbose"),
              0u);
    EXPECT_EQ(Output(), ExpectedRecords());
}

// Ctrl+C in the middle of a large run: the console control handler removes the temporary
// file before the process ends, and the old file stays. A file named as a temporary file
// that was there before the run (another run's, in the same folder) is not the run's to
// remove, and stays too.
TEST_F(WindowsTargets, ControlCMidRunLeavesNoTemporaryFile) {
    const std::string othersTemporary = std::string(temporaryPrefix) + "000000";
    WriteFile(dir_.File(othersTemporary), oldOutput);
    // The tool gets a console of its own, which this process then joins to send the event
    // to it alone, ignoring Ctrl+C itself meanwhile. This process leaves its own console
    // for that, if it had one: what it prints afterwards reaches a pipe or a file, as under
    // CTest, but no longer a console window.
    std::wstring command =
        L"\"" + Wide(ToolBinary()) + L"\" -dummyCRCs 1 3000000 -seed 9 -out out.txt";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION process{};
    std::wstring folder = Wide(dir_.Path());
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE,
                               nullptr, folder.c_str(), &startup, &process));
    auto temporaryFileIsThere = [&] {
        for (const std::string& name : ListDir(dir_.Path())) {
            if (name.rfind(temporaryPrefix, 0) == 0 && name != othersTemporary) {
                return true;
            }
        }
        return false;
    };
    bool seen = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!seen && WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT &&
           std::chrono::steady_clock::now() < deadline) {
        seen = temporaryFileIsThere();
        if (!seen) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    bool sent = false;
    if (seen) {
        FreeConsole();
        if (AttachConsole(process.dwProcessId)) {
            SetConsoleCtrlHandler(nullptr, TRUE);
            sent = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
            FreeConsole();
        }
    }
    bool ended = WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0;
    if (!ended) {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    SetConsoleCtrlHandler(nullptr, FALSE);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);

    ASSERT_TRUE(seen) << "the run ended before its temporary file was seen";
    EXPECT_TRUE(sent);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(Output() == oldOutput) << "the old file was replaced";
    Names names = UntouchedNames();
    names.push_back(othersTemporary);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(ListDir(dir_.Path()), names);
    EXPECT_EQ(ReadFile(dir_.File(othersTemporary)), oldOutput);
}

}  // namespace
}  // namespace quorvex::testing

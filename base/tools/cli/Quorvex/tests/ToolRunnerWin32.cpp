// The tool runner on Windows: CreateProcessW with both output streams on pipes, every
// argument given in UTF-16 and quoted the way the C runtime splits a command line again.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <winioctl.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "ToolRunner.h"

namespace quorvex::testing {
namespace {

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) {
        return std::wstring();
    }
    int length =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                        length);
    return wide;
}

// One argument as CommandLineToArgvW and the C runtime's start-up code read it back:
// quoted when it is empty or holds white space or a quote; backslashes are doubled only
// where they stand before a quote.
void AppendQuoted(std::wstring& commandLine, const std::wstring& argument) {
    if (!commandLine.empty()) {
        commandLine += L' ';
    }
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        commandLine += argument;
        return;
    }
    commandLine += L'"';
    for (std::size_t i = 0;; ++i) {
        std::size_t backslashes = 0;
        for (; i < argument.size() && argument[i] == L'\\'; ++i) {
            ++backslashes;
        }
        if (i == argument.size()) {
            commandLine.append(backslashes * 2, L'\\');
            break;
        }
        if (argument[i] == L'"') {
            commandLine.append(backslashes * 2 + 1, L'\\');
        } else {
            commandLine.append(backslashes, L'\\');
        }
        commandLine += argument[i];
    }
    commandLine += L'"';
}

void Drain(HANDLE pipe, std::string& into) {
    char buffer[65536];
    DWORD got = 0;
    while (::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        into.append(buffer, got);
    }
}

// An inheritable pipe whose reading end stays with this process.
void MakePipe(HANDLE& readEnd, HANDLE& writeEnd) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0) ||
        !SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0)) {
        throw std::runtime_error("CreatePipe failed");
    }
}

}  // namespace

const int exitStatusOfMinusOne = -1;
const bool textModeStandardOutput = true;

std::filesystem::path PathOf(const std::string& utf8) {
    return std::filesystem::path(
        std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string TextOf(const std::filesystem::path& path) {
    std::u8string utf8 = path.u8string();
    return std::string(reinterpret_cast<const char*>(utf8.data()), utf8.size());
}

ToolResult RunCommand(const std::vector<std::string>& args, const std::string& workDir) {
    std::wstring commandLine;
    for (const std::string& arg : args) {
        AppendQuoted(commandLine, Wide(arg));
    }
    // A bare name is looked for as the system looks for commands; a path is used as it is.
    const std::string& binary = args.at(0);
    std::wstring application = Wide(binary);
    bool bareName = binary.find_first_of("/\\:") == std::string::npos;
    std::wstring folder = Wide(workDir);

    HANDLE outRead = nullptr;
    HANDLE outWrite = nullptr;
    HANDLE errRead = nullptr;
    HANDLE errWrite = nullptr;
    MakePipe(outRead, outWrite);
    MakePipe(errRead, errWrite);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, 0, nullptr);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    PROCESS_INFORMATION process{};
    // Under Wine a process start now and then fails while its server is busy with other
    // starts; the program never ran, so trying again a few times changes no result.
    BOOL started = FALSE;
    for (int attempt = 0; attempt < 5 && !started; ++attempt) {
        if (attempt > 0) {
            Sleep(200);
        }
        started = CreateProcessW(bareName ? nullptr : application.c_str(), commandLine.data(),
                                 nullptr, nullptr, TRUE, 0, nullptr,
                                 folder.empty() ? nullptr : folder.c_str(), &startup, &process);
    }
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    if (input != INVALID_HANDLE_VALUE) {
        CloseHandle(input);
    }
    if (!started) {
        CloseHandle(outRead);
        CloseHandle(errRead);
        throw std::runtime_error("cannot start " + binary + " (error " +
                                 std::to_string(GetLastError()) + ")");
    }
    ToolResult result;
    std::thread errReader([&] { Drain(errRead, result.err); });
    Drain(outRead, result.out);
    errReader.join();
    CloseHandle(outRead);
    CloseHandle(errRead);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    result.status = static_cast<int>(code);
    return result;
}

void MakeSparse(const std::string& path) {
    HANDLE file = CreateFileW(PathOf(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD returned = 0;
        DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
        CloseHandle(file);
    }
}

std::uint64_t AllocatedBytes(const std::string& path) {
    HANDLE file = CreateFileW(PathOf(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    FILE_STANDARD_INFO information{};
    bool known =
        file != INVALID_HANDLE_VALUE &&
        GetFileInformationByHandleEx(file, FileStandardInfo, &information, sizeof information);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
    }
    if (!known) {
        throw std::runtime_error("cannot query the size of " + path);
    }
    return static_cast<std::uint64_t>(information.AllocationSize.QuadPart);
}

bool RunUnprivileged(std::vector<std::string>&) {
    return false;
}

}  // namespace quorvex::testing

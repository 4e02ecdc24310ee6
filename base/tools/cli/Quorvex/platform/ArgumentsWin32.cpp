// The command line on Windows: GetCommandLineW split by CommandLineToArgvW, which follows
// the same rules as the C runtime's start-up code, converted to UTF-8.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <string>
#include <vector>

#include "platform/Arguments.h"
#include "platform/WidePath.h"

namespace quorvex {

const char* const* ArgumentsAsTyped(int& argc, char** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        return argv;
    }
    static std::vector<std::string> texts;
    static std::vector<const char*> pointers;
    texts.clear();
    for (int index = 0; index < count; ++index) {
        texts.push_back(native::Utf8FromWide(wide[index]));
    }
    LocalFree(wide);
    pointers.clear();
    for (const std::string& text : texts) {
        pointers.push_back(text.c_str());
    }
    pointers.push_back(nullptr);
    argc = count;
    return pointers.data();
}

}  // namespace quorvex

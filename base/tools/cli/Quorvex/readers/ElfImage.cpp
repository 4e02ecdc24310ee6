#include "readers/ElfImage.h"
// PLACEHOLDER: not yet written
namespace quorvex {
bool ReadElfImage(const char*, ElfImage&, std::FILE*&, ElfKind, std::FILE*) { return false; }
}

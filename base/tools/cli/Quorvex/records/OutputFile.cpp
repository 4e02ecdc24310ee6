#include "records/OutputFile.h"
// PLACEHOLDER: not yet written
namespace quorvex {
OutputFile::~OutputFile() {}
bool OutputFile::Open(const char*) { return false; }
bool OutputFile::Commit() { return false; }
void OutputFile::Discard() {}
}

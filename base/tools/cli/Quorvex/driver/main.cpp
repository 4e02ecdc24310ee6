/*
 * Reserves the standard streams before running the tool on its arguments.
 */
#include "driver/CommandLine.h"
#include "platform/Arguments.h"
#include "platform/StandardStreams.h"

int main(int argc, char** argv) {
    quorvex::ReserveStandardStreams();
    const char* const* arguments = quorvex::ArgumentsAsTyped(argc, argv);
    // The result becomes the process's exit status.
    return quorvex::RunQuorvex(argc, arguments);
}

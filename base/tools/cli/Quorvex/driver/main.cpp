#include "driver/CommandLine.h"
#include "platform/StandardStreams.h"

int main(int argc, char** argv) {
    quorvex::ReserveStandardStreams();
    return quorvex::RunQuorvex(argc, argv);
}

#include "driver/CommandLine.h"

int main(int argc, char** argv) {
    return quorvex::RunQuorvex(argc, argv);
}

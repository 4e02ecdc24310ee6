#include "driver/CommandLine.h"

#include <cstdio>

#include "driver/CompletionScripts.h"
#include "driver/ExitStatus.h"
#include "driver/Help.h"
#include "driver/OptionTable.h"
#include "driver/Runs.h"
#include "runs/CustomCheck.h"
#include "runs/FileHash.h"
#include "runs/ExecutableFacts.h"
#include "runs/RecordsFile.h"

namespace quorvex {
namespace {

// Does what the mode of an option that acts at once names, with the option's parameters
// and the options read before it.
RunOutcome ActAtOnce(Mode mode, const char* const* parameters, const Options& options) {
    switch (mode) {
        case Mode::Help:
            PrintHelp();
            return FinishPrintedResult(RunOutcome::Succeeded);
        case Mode::Version:
            PrintToolVersion();
            return FinishPrintedResult(RunOutcome::Succeeded);
        case Mode::Generate:
            if (!PrintCompletionScript(parameters[0])) {
                return FailCommandLine(UnknownKindMessage(parameters[0]).c_str());
            }
            return FinishPrintedResult(RunOutcome::Succeeded);
        case Mode::Crc:
            return FinishPrintedResult(PrintFileHash(parameters[0]));
        case Mode::Decode:
            return FinishPrintedResult(RunDecode(parameters[0]));
        case Mode::CustomCheck:
            return FinishPrintedResult(RunCustomCheck(parameters));
        case Mode::Inspect:
            return FinishPrintedResult(RunInspect(parameters[0], options.verbose));
        case Mode::None:
            break;
    }
    // Not reached: only a row that acts comes here, and -Wswitch keeps every mode named.
    return RunOutcome::CommandLineError;
}

RunOutcome ReadCommandLineAndRun(int argc, const char* const* argv) {
    if (argc < 2) {
        return FailCommandLine(missingOutput);
    }
    Options options;
    bool unknownSeen = false;
    for (int position = 1; position < argc;) {
        const char* argument = argv[position];
        const OptionRow* option = FindOption(argument);
        const int parameterCount = option != nullptr ? ParameterCount(*option) : 0;
        if (option == nullptr || argc - 1 - position < parameterCount) {
            std::printf("Unknown option or missing parameter for option '%s'\n", argument);
            unknownSeen = true;
            ++position;
            continue;
        }
        const char* const* parameters = argv + position + 1;
        position += 1 + parameterCount;
        if (option->act != Mode::None) {
            return ActAtOnce(option->act, parameters, options);
        }
        if (const char* error = option->set(options, parameters)) {
            return FailCommandLine(error);
        }
    }
    const RunRow& run = ChosenRun(options);
    // A gate must not pass because of a typo: a verify run that an unknown argument may
    // have changed checks nothing. The other runs go on, as they always have.
    if (unknownSeen && run.starts == Run::Verify) {
        return FailCommandLine(
            "A verify run refuses unknown options: the records were not checked.\n");
    }
    if (const char* missing = FindMissingInput(run, options)) {
        return FailCommandLine(missing);
    }
    return StartRun(run.starts, options);
}

}  // namespace

int RunQuorvex(int argc, const char* const* argv) {
    return StatusOf(ReadCommandLineAndRun(argc, argv));
}

}  // namespace quorvex

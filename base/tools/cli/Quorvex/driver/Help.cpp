/*
 * Prints the usage banner, the help and the version to standard output. The help is built from the
 * option and run tables, so a new row shows up in it without a change here. PrintHelp prints the
 * banner, then one line for each option name, then a paragraph that RunsParagraph composes and
 * WrapText breaks. FailCommandLine reuses the banner and hands back the outcome, so a caller can
 * report an error and return in one statement.
 */
#include "driver/Help.h"

#include <cstdio>
#include <string>
#include <vector>

#include "driver/OptionTable.h"
#include "records/SettingsFingerprint.h"

namespace quorvex {
namespace {

// The column at which --help starts an option's line of help, and the width of its
// paragraph on the runs.
constexpr int helpColumn = 28;
constexpr std::size_t helpWidth = 88;

void PrintOptionLine(const char* name, const char* parameters, const std::string& help) {
    // printf returns the number of characters written, which serves as the column reached: "  -elf
    // FILE" gives 11, so 17 blanks follow.
    int width = std::printf("  %s%s%s", name, *parameters != '\0' ? " " : "", parameters);
    // At 28 or more no blank would be left before the help, so it moves to a line of its own,
    // indented in full.
    if (width >= helpColumn) {
        std::printf("\n");
        width = 0;
    }
    std::printf("%*s%s\n", helpColumn - width, "", help.c_str());
}

// The help's paragraph on what each run needs, from the run table.
std::string RunsParagraph() {
    std::string text;
    for (const RunRow& run : RunTable()) {
        std::vector<std::string> needs;
        if (run.chosenBy != nullptr) {
            needs.push_back(run.chosenBy);
        }
        for (const RunInput& input : run.needs) {
            needs.push_back(input.options[0]);
            if (input.options[1] != nullptr) {
                needs.back() += std::string(" or ") + input.options[1];
            }
        }
        // The output file is not among the run's needs in the table, so it is added here from
        // writesFile.
        if (run.writesFile) {
            needs.push_back(outputOption);
        }
        text += text.empty() ? "A" : "; a";
        // Each run name starts with the article "a"; substr(1) drops it so that the first can be a
        // capital: "a dummy run" becomes "A dummy run" or "; a dummy run".
        text += std::string(run.name).substr(1) + " needs " + JoinList(needs, " and ");
        std::vector<std::string> clauses;
        if (!run.takesLikeGeneration.empty()) {
            std::vector<std::string> takes(run.takesLikeGeneration.begin(),
                                           run.takesLikeGeneration.end());
            clauses.push_back("takes " + JoinList(takes, " and ") + " as the generation run does");
        }
        if (!run.reports.empty()) {
            std::vector<std::string> reports(run.reports.begin(), run.reports.end());
            clauses.push_back("writes its reports with " + JoinList(reports, " and "));
        }
        // A single clause needs its own "and"; with two, JoinList puts ", and " between them.
        if (clauses.size() == 1) {
            text += ", and " + clauses[0];
        } else if (!clauses.empty()) {
            text += ", " + JoinList(clauses, ", and ");
        }
    }
    return text + ".";
}

// text broken into lines of at most helpWidth columns at its blanks.
std::string WrapText(const std::string& text) {
    std::string wrapped;
    std::size_t lineStart = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        std::string word = text.substr(start, end == std::string::npos ? end : end - start);
        // The 1 is the blank before the word: after 80 columns a word of 7 still fits, one of 8
        // starts a new line. A word longer than helpWidth is not split but gets a line to itself.
        if (wrapped.size() > lineStart &&
            wrapped.size() - lineStart + 1 + word.size() > helpWidth) {
            wrapped += "\n";
            lineStart = wrapped.size();
        } else if (wrapped.size() > lineStart) {
            wrapped += " ";
        }
        wrapped += word;
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return wrapped;
}

}  // namespace

void PrintUsage() {
    std::printf(
        "Quorvex: Generate CRCs for a list of PS3 functions, in JSON format.\n\n"
        "For usage instructions see:\n"
        "README.md\n");
}

RunOutcome FailCommandLine(const char* message) {
    // The message goes through "%s" because it can hold text typed by the user, where a percent
    // sign must not act as a format. It brings its own line feed.
    std::printf("%s", message);
    PrintUsage();
    return RunOutcome::CommandLineError;
}

void PrintHelp() {
    PrintUsage();
    std::printf("\nOptions (names in any letter case):\n");
    for (const OptionRow& option : OptionTable()) {
        for (const char* name : NamesOf(option)) {
            PrintOptionLine(name, option.parameters, HelpFor(option, name));
        }
    }
    std::printf("\n%s\nThe whole manual: man quorvex, and README.md.\n",
                WrapText(RunsParagraph()).c_str());
}

void PrintToolVersion() {
    std::printf("%s %s\nsettings %s\n", toolName, toolVersion,
                FormatBuildSettingsFingerprint().c_str());
}

}  // namespace quorvex

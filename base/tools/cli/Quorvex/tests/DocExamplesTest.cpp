// The examples of the README and of the man page, run as shown: each command through the
// shell, with the built quorvex first on the PATH, in a scratch folder that holds a copy of
// the bundled sample as examples/, and its standard output compared with what the
// document shows.
//
// An example is a run of lines in a ```console block of the README or between .EX and .EE
// in the man page: a line "$ command" (continued on the next line after a trailing
// backslash) and the output lines after it, up to the next command or the block's end. An
// output line "..." stands for any number of lines. Output without a final line end is
// compared as if it had one, as a terminal shows it. The commands of one document run in
// order in one folder, so a later example can read the files an earlier one wrote, and
// "$ echo $?" shows the status of the command before it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/ToolRunner.h"
#include "records/CheckRecord.h"
#include "records/CodeHash.h"

namespace quorvex::testing {
namespace {

struct Example {
    std::string command;              // as shown, continuation lines included
    std::vector<std::string> output;  // the lines shown after it
    int line = 0;                     // where the command starts in the document
};

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The examples among the lines of one block, which starts at line number first.
void ReadBlock(const std::vector<std::string>& block, int first, std::vector<Example>& examples) {
    for (std::size_t index = 0; index < block.size(); ++index) {
        const std::string& line = block[index];
        if (line.rfind("$ ", 0) == 0) {
            Example example{line.substr(2), {}, first + static_cast<int>(index)};
            while (example.command.ends_with('\\') && index + 1 < block.size()) {
                example.command += "\n" + block[++index];
            }
            examples.push_back(example);
        } else if (!examples.empty() && examples.back().line >= first) {
            examples.back().output.push_back(line);
        } else {
            ADD_FAILURE() << "line " << first + static_cast<int>(index)
                          << ": output before any command: " << line;
        }
    }
}

// The text that roff prints for a line of an .EX block; fails on an escape it does not
// know, so that no example is compared with text the reader never sees.
std::string RoffText(const std::string& line, int number) {
    std::string text;
    for (std::size_t at = 0; at < line.size(); ++at) {
        if (line[at] != '\\') {
            text += line[at];
            continue;
        }
        std::string rest = line.substr(at + 1);
        if (rest.rfind("-", 0) == 0) {
            text += '-';
            at += 1;
        } else if (rest.rfind("e", 0) == 0 || rest.rfind("\\", 0) == 0) {
            text += '\\';
            at += 1;
        } else if (rest.rfind("&", 0) == 0) {
            at += 1;
        } else if (rest.rfind("(aq", 0) == 0) {
            text += '\'';
            at += 3;
        } else if (rest.rfind("(dq", 0) == 0) {
            text += '"';
            at += 3;
        } else {
            ADD_FAILURE() << "man page line " << number << ": unknown escape in " << line;
            return line;
        }
    }
    return text;
}

// Blocks from a line that is open, indented by some spaces, to the next line that is close
// with the same indent, which every line of the block loses (as in a list item of the
// README); with roff, each line of a block as roff prints it.
std::vector<Example> ReadExamples(const std::vector<std::string>& lines, const std::string& open,
                                  const std::string& close, bool roff = false) {
    std::vector<Example> examples;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        std::size_t indent = lines[index].find_first_not_of(' ');
        if (indent == std::string::npos || lines[index].compare(indent, std::string::npos, open)) {
            continue;
        }
        std::string margin(indent, ' ');
        std::vector<std::string> block;
        std::size_t end = index + 1;
        for (; end < lines.size() && lines[end] != margin + close; ++end) {
            std::string line = lines[end];
            if (line.rfind(margin, 0) == 0) {
                line.erase(0, indent);
            }
            if (roff) {
                line = RoffText(line, static_cast<int>(end) + 1);
            }
            block.push_back(line);
        }
        ReadBlock(block, static_cast<int>(index) + 2, examples);
        index = end;
    }
    return examples;
}

// line with the value of each attribute that tells when and where a run ran (a JUnit
// report's timestamp, hostname and time) left out, so that a document can show any.
std::string MaskRunMoment(std::string line) {
    for (const char* name : {" timestamp=\"", " hostname=\"", " time=\""}) {
        const std::size_t start = line.find(name);
        if (start == std::string::npos) {
            continue;
        }
        const std::size_t value = start + std::string(name).size();
        const std::size_t end = line.find('"', value);
        if (end != std::string::npos) {
            line.erase(value, end - value);
        }
    }
    return line;
}

// Whether actual matches shown, where a shown line "..." matches any run of lines.
bool LinesMatch(const std::vector<std::string>& shown, std::size_t s,
                const std::vector<std::string>& actual, std::size_t a) {
    if (s == shown.size()) {
        return a == actual.size();
    }
    if (shown[s] == "...") {
        for (std::size_t skip = a; skip <= actual.size(); ++skip) {
            if (LinesMatch(shown, s + 1, actual, skip)) {
                return true;
            }
        }
        return false;
    }
    return a < actual.size() && MaskRunMoment(shown[s]) == MaskRunMoment(actual[a]) &&
           LinesMatch(shown, s + 1, actual, a + 1);
}

void RunExamples(const std::string& document, const std::vector<Example>& examples) {
#ifdef _WIN32
    GTEST_SKIP() << "the examples are POSIX shell commands";
#endif
    ASSERT_FALSE(examples.empty()) << document << " shows no examples";
    ScratchDir scratch;
    std::filesystem::copy(std::string(QUORVEX_SOURCE_ROOT) + "/examples", scratch.File("examples"),
                          std::filesystem::copy_options::recursive);
    std::string toolFolder = std::filesystem::path(ToolBinary()).parent_path().string();
    int lastStatus = 0;
    for (const Example& example : examples) {
        // Each command runs in a shell of its own; $? in it is the status of the one before.
        std::string script = "PATH='" + toolFolder + "':\"$PATH\"\n(exit " +
                             std::to_string(lastStatus) + ")\n" + example.command;
        ToolResult result = RunCommand({"/bin/sh", "-c", script}, scratch.Path());
        lastStatus = result.status;
        std::string out = result.out;
        if (!out.empty() && out.back() != '\n') {
            out += '\n';
        }
        std::string shown;
        for (const std::string& line : example.output) {
            shown += line + "\n";
        }
        EXPECT_TRUE(LinesMatch(example.output, 0, SplitLines(out), 0))
            << document << " line " << example.line << ": $ " << example.command << "\nshows:\n"
            << shown << "prints:\n"
            << out << result.err;
    }
}

// The documents show the records of the default build settings.
bool DefaultSettings() {
    return HashSeed == 0x481F9A91 && ObfuscationMask == 0x36EF9F39;
}

TEST(DocExamples, ReadmeExamplesPrintWhatTheyShow) {
    if (!DefaultSettings()) {
        GTEST_SKIP() << "the examples show the records of the default build settings";
    }
    std::vector<std::string> lines =
        SplitLines(ReadFile(std::string(QUORVEX_SOURCE_ROOT) + "/README.md"));
    RunExamples("README.md", ReadExamples(lines, "```console", "```"));
}

TEST(DocExamples, ManPageExamplesPrintWhatTheyShow) {
    if (!DefaultSettings()) {
        GTEST_SKIP() << "the examples show the records of the default build settings";
    }
    std::vector<std::string> lines =
        SplitLines(ReadFile(std::string(QUORVEX_SOURCE_ROOT) + "/docs/quorvex.1"));
    RunExamples("docs/quorvex.1", ReadExamples(lines, ".EX", ".EE", true));
}

// The reader of the examples itself: continuation lines, the "..." wildcard, output lines
// before any command and the masked values of a report.
TEST(DocExamples, ExamplesAreReadAndMatchedAsDocumented) {
    std::vector<Example> examples =
        ReadExamples({"text", "```console", "$ a \\", "  b", "one", "$ c", "```", "$ not run",
                      "  ```console", "  $ d", "  ```", "```console", "$ e", "```"},
                     "```console", "```");
    ASSERT_EQ(examples.size(), 4u);
    EXPECT_EQ(examples[0].command, "a \\\n  b");
    EXPECT_EQ(examples[0].output, std::vector<std::string>{"one"});
    EXPECT_EQ(examples[0].line, 3);
    EXPECT_TRUE(examples[1].output.empty());
    EXPECT_EQ(examples[2].command, "d");
    EXPECT_EQ(examples[2].line, 10);
    EXPECT_EQ(examples[3].command, "e");

    using Lines = std::vector<std::string>;
    EXPECT_TRUE(LinesMatch({"a", "...", "d"}, 0, Lines{"a", "b", "c", "d"}, 0));
    EXPECT_TRUE(LinesMatch({"a", "...", "d"}, 0, Lines{"a", "d"}, 0));
    EXPECT_FALSE(LinesMatch({"a", "...", "d"}, 0, Lines{"a", "b"}, 0));
    EXPECT_FALSE(LinesMatch({"a"}, 0, Lines{"a", "b"}, 0));
    EXPECT_FALSE(LinesMatch({"a", "b"}, 0, Lines{"a"}, 0));

    EXPECT_EQ(RoffText("$ quorvex \\-crc \\(aqa\\(aq \\e \\&.x", 1), "$ quorvex -crc 'a' \\ .x");

    // A report's timestamp, hostname and time match any value; nothing else does.
    const std::string suite =
        R"(<testsuite name="n" timestamp="2025-01-01T00:00:00" hostname="a" time="0.001">)";
    EXPECT_TRUE(LinesMatch(
        {suite}, 0,
        Lines{R"(<testsuite name="n" timestamp="2031-05-06T07:08:09" hostname="b.c" time="12.5">)"},
        0));
    EXPECT_FALSE(LinesMatch(
        {suite}, 0,
        Lines{R"(<testsuite name="m" timestamp="2025-01-01T00:00:00" hostname="a" time="0.001">)"},
        0));
    EXPECT_FALSE(
        LinesMatch({suite}, 0, Lines{R"(<testsuite name="n" hostname="a" time="0.001">)"}, 0));
}

}  // namespace
}  // namespace quorvex::testing

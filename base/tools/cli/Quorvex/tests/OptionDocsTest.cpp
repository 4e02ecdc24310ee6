// The man page's OPTIONS section and the README's option list against the option table:
// each documents every option, with all its names and the names of its parameters, and
// nothing the table does not hold; the run table names only options of the table. The
// SYNOPSIS of both against the two tables: each run and each mode that acts at once has
// its line, with what it needs and takes; the man page's list of modes names every mode,
// and it names every build step the CMake package defines.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "driver/OptionTable.h"
#include "fixtures/ToolRunner.h"

namespace quorvex::testing {
namespace {

// One documented option: its names and its parameters' names, each in order.
struct Documented {
    std::vector<std::string> names;
    std::vector<std::string> parameters;

    bool operator<(const Documented& other) const {
        return names != other.names ? names < other.names : parameters < other.parameters;
    }
};

std::set<Documented> FromTable() {
    std::set<Documented> rows;
    for (const OptionRow& row : OptionTable()) {
        Documented documented;
        for (const char* name : NamesOf(row)) {
            documented.names.push_back(name);
        }
        std::istringstream words(row.parameters);
        for (std::string word; words >> word;) {
            documented.parameters.push_back(word);
        }
        rows.insert(documented);
    }
    return rows;
}

// Sorts the words of a documented entry: names start with '-', parameters are the rest;
// a parameter already listed (after an alias) is not listed again.
Documented FromWords(const std::vector<std::string>& words) {
    Documented documented;
    for (const std::string& word : words) {
        if (word[0] == '-') {
            documented.names.push_back(word);
        } else if (documented.parameters.empty() || documented.names.size() == 1) {
            documented.parameters.push_back(word);
        }
    }
    return documented;
}

// The tag line of every .TP paragraph of the OPTIONS section: the macro and the font
// escapes dropped, "\-" read as '-', quotes and commas as blanks.
std::set<Documented> FromManPage(const std::string& page) {
    std::set<Documented> rows;
    std::size_t at = page.find("\n.SH OPTIONS\n");
    const std::size_t end = page.find("\n.SH ", at + 1);
    while ((at = page.find("\n.TP\n", at)) < end) {
        at += 5;
        std::string tag = page.substr(at, page.find('\n', at) - at);
        tag = tag.substr(tag.find(' ') + 1);
        std::string plain;
        for (std::size_t i = 0; i < tag.size(); ++i) {
            if (tag.compare(i, 2, "\\-") == 0) {
                plain += '-';
                ++i;
            } else if (tag.compare(i, 3, "\\fR") == 0 || tag.compare(i, 3, "\\fP") == 0) {
                i += 2;
            } else {
                plain += tag[i] == '"' || tag[i] == ',' ? ' ' : tag[i];
            }
        }
        std::istringstream words(plain);
        std::vector<std::string> list;
        for (std::string word; words >> word;) {
            list.push_back(word);
        }
        rows.insert(FromWords(list));
    }
    return rows;
}

// The rows of the README's table under "| Option | Parameters | Effect |": the words in
// backquotes of its first two columns.
std::set<Documented> FromReadme(const std::string& readme) {
    std::set<Documented> rows;
    std::size_t at = readme.find("\n| Option | Parameters | Effect |\n|---|---|---|\n");
    at = readme.find('\n', at + 1);
    at = readme.find('\n', at + 1) + 1;
    while (readme.compare(at, 2, "| ") == 0) {
        const std::string line = readme.substr(at, readme.find('\n', at) - at);
        const std::size_t thirdColumn = line.find(" | ", line.find(" | ") + 3);
        std::vector<std::string> words;
        for (std::size_t open = line.find('`'); open < thirdColumn;
             open = line.find('`', open + 1)) {
            std::size_t close = line.find('`', open + 1);
            words.push_back(line.substr(open + 1, close - open - 1));
            open = close;
        }
        rows.insert(FromWords(words));
        at += line.size() + 1;
    }
    return rows;
}

std::string Describe(const std::set<Documented>& rows) {
    std::string text;
    for (const Documented& row : rows) {
        for (const std::string& name : row.names) {
            text += name + " ";
        }
        text += ":";
        for (const std::string& parameter : row.parameters) {
            text += " " + parameter;
        }
        text += "\n";
    }
    return text;
}

TEST(OptionDocs, ManPageOptionsAreTheTablesOptions) {
    const std::string page = ReadFile(QUORVEX_SOURCE_ROOT "/docs/quorvex.1");
    EXPECT_EQ(Describe(FromManPage(page)), Describe(FromTable()));
}

TEST(OptionDocs, ReadmeOptionListIsTheTablesOptions) {
    const std::string readme = ReadFile(QUORVEX_SOURCE_ROOT "/README.md");
    EXPECT_EQ(Describe(FromReadme(readme)), Describe(FromTable()));
}

// The run table names options the help's paragraph prints: each must be an option of the
// option table, spelled as its first name.
TEST(OptionDocs, RunTableNamesOptionsOfTheTable) {
    std::vector<const char*> named;
    for (const RunRow& run : RunTable()) {
        if (run.chosenBy != nullptr) {
            named.push_back(run.chosenBy);
        }
        for (const RunInput& input : run.needs) {
            for (const char* option : input.options) {
                if (option != nullptr) {
                    named.push_back(option);
                }
            }
        }
        named.insert(named.end(), run.takesLikeGeneration.begin(), run.takesLikeGeneration.end());
        named.insert(named.end(), run.reports.begin(), run.reports.end());
    }
    for (const char* name : named) {
        const OptionRow* row = FindOption(name);
        ASSERT_NE(row, nullptr) << name;
        EXPECT_STREQ(row->names[0], name);
    }
}

// One line of a synopsis, as words: option names, parameter names and the marks "[", "]",
// "{", "}" and "|", each a word of its own.
using SynopsisLine = std::vector<std::string>;

// The words of text: "\-" read as '-', font escapes and quotes dropped, the marks split off.
std::vector<std::string> SynopsisWords(const std::string& text) {
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "\\-") == 0) {
            plain += '-';
            ++i;
        } else if (text.compare(i, 2, "\\f") == 0) {
            i += 2;
        } else if (text[i] == '"') {
            plain += ' ';
        } else if (std::string("[]{}|").find(text[i]) != std::string::npos) {
            plain += std::string(" ") + text[i] + " ";
        } else {
            plain += text[i];
        }
    }
    std::vector<std::string> words;
    std::istringstream stream(plain);
    for (std::string word; stream >> word;) {
        words.push_back(word);
    }
    return words;
}

// The man page's SYNOPSIS: one line from each .SY to its .YS, the macros dropped.
std::vector<SynopsisLine> ManPageSynopsis(const std::string& page) {
    std::vector<SynopsisLine> lines;
    const std::size_t start = page.find("\n.SH SYNOPSIS\n");
    const std::size_t end = page.find("\n.SH ", start + 1);
    std::istringstream section(page.substr(start, end - start));
    for (std::string line; std::getline(section, line);) {
        if (line == ".SY quorvex") {
            lines.emplace_back();
        } else if (!lines.empty() && line != ".YS" && line.rfind(".SH", 0) != 0) {
            const std::size_t text = line[0] == '.' ? line.find(' ') : 0;
            if (text != std::string::npos) {
                for (std::string& word : SynopsisWords(line.substr(text))) {
                    lines.back().push_back(word);
                }
            }
        }
    }
    return lines;
}

// The README's synopsis: the block after "## Command line", a line for each "quorvex ...",
// continued by the indented lines after it.
std::vector<SynopsisLine> ReadmeSynopsis(const std::string& readme) {
    std::vector<SynopsisLine> lines;
    const std::size_t start = readme.find("```\n", readme.find("\n## Command line\n")) + 4;
    std::istringstream block(readme.substr(start, readme.find("```", start) - start));
    for (std::string line; std::getline(block, line);) {
        std::vector<std::string> words = SynopsisWords(line);
        if (line.rfind("quorvex ", 0) == 0) {
            lines.emplace_back(words.begin() + 1, words.end());
        } else if (!lines.empty() && line.rfind(" ", 0) == 0) {
            lines.back().insert(lines.back().end(), words.begin(), words.end());
        } else {
            lines.push_back({"not a synopsis line: " + line});
        }
    }
    return lines;
}

bool IsMark(const std::string& word) {
    return word.size() == 1 && std::string("[]{}|").find(word) != std::string::npos;
}

bool IsOption(const std::string& word) {
    return word.size() > 1 && word[0] == '-';
}

// Where each option stands in a synopsis line: inside how many "[ ]", and how many
// parameter names follow it (for one of a "{a | b}" choice, those after the "}").
struct Placed {
    int optionalDepth = 0;
    int parameters = 0;
};

std::map<std::string, Placed> PlaceOptions(const SynopsisLine& line) {
    std::map<std::string, Placed> placed;
    int depth = 0;
    for (std::size_t at = 0; at < line.size(); ++at) {
        depth += line[at] == "[" ? 1 : line[at] == "]" ? -1 : 0;
        if (!IsOption(line[at])) {
            continue;
        }
        std::size_t next = at + 1;
        if (next < line.size() && (line[next] == "|" || line[next] == "}")) {
            // One of a choice between braces: the parameters follow the choice.
            std::size_t close = next;
            while (close < line.size() && line[close] != "}" && line[close] != "]") {
                ++close;
            }
            next = close < line.size() && line[close] == "}" ? close + 1 : line.size();
        }
        int parameters = 0;
        while (next < line.size() && !IsMark(line[next]) && !IsOption(line[next])) {
            ++parameters;
            ++next;
        }
        placed.emplace(line[at], Placed{depth, parameters});
    }
    return placed;
}

// Every fault of a synopsis against the tables, one line each; empty when it has none.
// Each word that is an option is the first name of a row and has the row's number of
// parameters, and every row is named. Each run has a line: the one that holds its option,
// or for the run chosen without one the line of its first input that holds no other run's
// or mode's option. On it, the run's option, -out when it writes a file and every option
// of every input it needs stand outside "[ ]"; what it takes as the generation run does
// and its reports stand inside. Each mode that acts at once stands outside "[ ]" on a line.
std::string SynopsisFaults(const std::vector<SynopsisLine>& lines) {
    std::string faults;
    std::vector<std::map<std::string, Placed>> placed;
    std::set<std::string> named;
    for (const SynopsisLine& line : lines) {
        placed.push_back(PlaceOptions(line));
        for (const auto& [option, where] : placed.back()) {
            named.insert(option);
            const OptionRow* row = FindOption(option.c_str());
            if (row == nullptr || option != row->names[0]) {
                faults += option + ": not the first name of an option\n";
            } else if (where.parameters != ParameterCount(*row)) {
                faults += option + ": " + std::to_string(where.parameters) + " parameters\n";
            }
        }
    }
    std::set<std::string> chosenAlone;  // the options of modes and of chosen runs
    for (const OptionRow& row : OptionTable()) {
        if (!named.contains(row.names[0])) {
            faults += std::string(row.names[0]) + ": not in the synopsis\n";
        }
        if (row.act != Mode::None) {
            chosenAlone.insert(row.names[0]);
        }
    }
    for (const RunRow& run : RunTable()) {
        if (run.chosenBy != nullptr) {
            chosenAlone.insert(run.chosenBy);
        }
    }
    auto standsOutside = [](const std::map<std::string, Placed>& line, const std::string& option) {
        auto found = line.find(option);
        return found != line.end() && found->second.optionalDepth == 0;
    };
    for (const RunRow& run : RunTable()) {
        const std::string lead = run.chosenBy != nullptr ? run.chosenBy : run.needs[0].options[0];
        const std::map<std::string, Placed>* line = nullptr;
        for (const std::map<std::string, Placed>& candidate : placed) {
            bool other = false;
            for (const std::string& option : chosenAlone) {
                other = other || (option != lead && candidate.contains(option));
            }
            if (standsOutside(candidate, lead) && !other) {
                line = &candidate;
            }
        }
        if (line == nullptr) {
            faults += std::string(run.name) + ": no line of its own\n";
            continue;
        }
        std::vector<std::string> needed{lead};
        if (run.writesFile) {
            needed.push_back(outputOption);
        }
        for (const RunInput& input : run.needs) {
            for (const char* option : input.options) {
                if (option != nullptr) {
                    needed.push_back(option);
                }
            }
        }
        for (const std::string& option : needed) {
            if (!standsOutside(*line, option)) {
                faults += std::string(run.name) + ": " + option + " not needed\n";
            }
        }
        std::vector<std::string> optional(run.takesLikeGeneration.begin(),
                                          run.takesLikeGeneration.end());
        optional.insert(optional.end(), run.reports.begin(), run.reports.end());
        for (const std::string& option : optional) {
            if (!line->contains(option) || standsOutside(*line, option)) {
                faults += std::string(run.name) + ": " + option + " not optional\n";
            }
        }
    }
    for (const OptionRow& row : OptionTable()) {
        bool stands = false;
        for (const std::map<std::string, Placed>& line : placed) {
            stands = stands || standsOutside(line, row.names[0]);
        }
        if (row.act != Mode::None && !stands) {
            faults += std::string(row.names[0]) + ": a mode without a line\n";
        }
    }
    return faults;
}

TEST(OptionDocs, SynopsisLinesAreTheTablesRunsAndModes) {
    const std::string page = ReadFile(QUORVEX_SOURCE_ROOT "/docs/quorvex.1");
    EXPECT_EQ(SynopsisFaults(ManPageSynopsis(page)), "");
    const std::string readme = ReadFile(QUORVEX_SOURCE_ROOT "/README.md");
    EXPECT_EQ(SynopsisFaults(ReadmeSynopsis(readme)), "");
}

// A fault of each kind in a synopsis is found: a wrong name, an alias, a missing
// parameter, a needed input made optional, a report made needed, a mode left out.
TEST(OptionDocs, SynopsisFaultsAreFound) {
    const std::string readme = ReadFile(QUORVEX_SOURCE_ROOT "/README.md");
    struct Case {
        const char* from;
        const char* to;
        const char* fault;
    };
    const Case cases[] = {
        {"-noActionFlags", "-noActionFlag", "-noActionFlag: not the first name of an option\n"},
        {"-dummyCRCs VERSION COUNT", "-dummyCRCs COUNT", "-dummyCRCs: 1 parameters\n"},
        {"-sku SKU\n        [-funcs", "[-sku SKU]\n        [-funcs",
         "a verify run: -sku not needed\n"},
        {"[-junit REPORT.xml]", "-junit REPORT.xml", "a verify run: -junit not optional\n"},
        {"quorvex -crc FILE\n", "", "-crc: not in the synopsis\n"},
        {"quorvex -crc FILE\n", "quorvex [-crc FILE]\n", "-crc: a mode without a line\n"},
    };
    for (const Case& c : cases) {
        std::string changed = readme;
        const std::size_t at = changed.find(c.from, changed.find("\n## Command line\n"));
        ASSERT_NE(at, std::string::npos) << c.from;
        changed.replace(at, std::string(c.from).size(), c.to);
        EXPECT_NE(SynopsisFaults(ReadmeSynopsis(changed)).find(c.fault), std::string::npos)
            << c.from << " -> " << c.to << ":\n"
            << SynopsisFaults(ReadmeSynopsis(changed));
    }
}

// The man page's section from heading to the next heading.
std::string ManSection(const std::string& page, const std::string& heading) {
    const std::size_t start = page.find("\n.SH " + heading + "\n");
    return start == std::string::npos ? ""
                                      : page.substr(start, page.find("\n.SH ", start + 1) - start);
}

// The options named in the DESCRIPTION's paragraph of modes are the modes of the tables:
// every option that acts at once and every option that chooses a run.
TEST(OptionDocs, ManPageModesAreTheTablesModes) {
    const std::string description =
        ManSection(ReadFile(QUORVEX_SOURCE_ROOT "/docs/quorvex.1"), "DESCRIPTION");
    const std::size_t start = description.find("Beside this generation run");
    ASSERT_NE(start, std::string::npos);
    const std::string paragraph =
        description.substr(start, description.find("\n.PP", start) - start);
    std::set<std::string> named;
    for (const std::string& word : SynopsisWords(paragraph)) {
        const std::string option = word.substr(0, word.find_first_of(");,."));
        if (IsOption(option)) {
            named.insert(option);
        }
    }
    std::set<std::string> modes;
    for (const OptionRow& row : OptionTable()) {
        if (row.act != Mode::None) {
            modes.insert(row.names[0]);
        }
    }
    for (const RunRow& run : RunTable()) {
        if (run.chosenBy != nullptr) {
            modes.insert(run.chosenBy);
        }
    }
    EXPECT_EQ(named, modes);
}

// The build steps QuorvexRecords.cmake defines (its functions whose names do not begin
// with '_'), and the ones a section of the man page names: the same.
TEST(OptionDocs, ManPageNamesEveryBuildStep) {
    const std::regex defined("(^|\n)function\\((quorvex_[a-z_]+)[ )]");
    const std::string script =
        ReadFile(QUORVEX_SOURCE_ROOT "/base/tools/cli/Quorvex/cmake/QuorvexRecords.cmake");
    std::set<std::string> steps;
    for (std::sregex_iterator it(script.begin(), script.end(), defined), end; it != end; ++it) {
        steps.insert((*it)[2]);
    }
    ASSERT_FALSE(steps.empty());
    const std::string page = ReadFile(QUORVEX_SOURCE_ROOT "/docs/quorvex.1");
    const std::regex named("quorvex_[a-z_]+");
    for (const char* heading : {"CMAKE BUILD STEPS", "SEE ALSO"}) {
        const std::string section = ManSection(page, heading);
        std::set<std::string> names;
        for (std::sregex_iterator it(section.begin(), section.end(), named), end; it != end; ++it) {
            names.insert(it->str());
        }
        EXPECT_EQ(names, steps) << heading;
    }
}

}  // namespace
}  // namespace quorvex::testing

// The man page's OPTIONS section and the README's option list against the option table:
// each documents every option, with all its names and the names of its parameters, and
// nothing the table does not hold; and the run table names only options of the table.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quorvex::testing

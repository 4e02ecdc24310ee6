// --generate through the built binary: it acts at once like --help, an unknown kind is a
// command-line error, and each script does its work in its own shell where that shell is
// installed: completing -ve offers -verbose, -verify and -version and nothing else, and
// after an option that takes a file (in any letter case) file names are offered.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "fixtures/ToolRunner.h"

namespace quorvex::testing {
namespace {

using Args = std::vector<std::string>;
using Names = std::vector<std::string>;

TEST(Generate, EachKindPrintsItsScriptAtOnce) {
    for (const char* kind : {"complete-bash", "complete-zsh", "complete-fish"}) {
        SCOPED_TRACE(kind);
        ScratchDir dir;
        ToolResult alone = RunTool({"--generate", kind}, dir.Path());
        EXPECT_EQ(alone.status, 0);
        EXPECT_EQ(alone.err, "");
        EXPECT_NE(alone.out.find("quorvex"), std::string::npos);
        // Arguments before it are read and reported, later ones never looked at.
        ToolResult among = RunTool({"-bogus", "-sku", "1", "--GENERATE", kind, "-crc", "missing",
                                    "-out", "r.txt", "--help"},
                                   dir.Path());
        EXPECT_EQ(among.out, UnknownOptionLine("-bogus") + alone.out);
        EXPECT_EQ(among.status, 0);
        EXPECT_EQ(ListDir(dir.Path()), Names{});
    }
}

TEST(Generate, AnUnknownKindIsACommandLineError) {
    struct Case {
        Args args;
        std::string out;
    };
    auto unknown = [](const std::string& kind) {
        return "Unknown kind '" + kind +
               "' for --generate: complete-bash, complete-zsh or complete-fish\n" + usageBanner;
    };
    const Case cases[] = {
        {{"--generate", "bash"}, unknown("bash")},
        {{"--generate", "complete-BASH"}, unknown("complete-BASH")},  // kinds are exact
        {{"--generate", ""}, unknown("")},
        {{"--generate", "--help"}, unknown("--help")},
        {{"--generate", "x", "--help"}, unknown("x")},
        {{"--generate"},
         UnknownOptionLine("--generate") + "Missing output filename\n" + usageBanner},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        ScratchDir dir;
        ToolResult result = RunTool(c.args, dir.Path());
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.status, exitStatusOfMinusOne);
        EXPECT_EQ(ListDir(dir.Path()), Names{});
    }
}

#ifndef _WIN32
// One shell: where it is, the kind of script, the file the script goes to (as the shell's
// own search would name it) and a probe run in the folder with the script beside game.elf,
// notes.txt and sub/.
struct ShellCase {
    const char* shell;
    const char* kind;
    const char* scriptName;
    std::string probe;
};

// Each probe prints, per completion asked for, the words offered and a line "."; the bash
// probe gives the function the words, the line and the cursor, as bash does.
const ShellCase shellCases[] = {
    {"/bin/bash", "complete-bash", "quorvex.bash",
     "source ./quorvex.bash\n"
     "probe() { COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); COMP_LINE=\"$*\";\n"
     "  COMP_POINT=${#COMP_LINE}; COMPREPLY=(); _quorvex;\n"
     "  if [ ${#COMPREPLY[@]} -gt 0 ]; then printf '%s\\n' \"${COMPREPLY[@]}\" | LC_ALL=C sort; "
     "fi;\n"
     "  echo .; }\n"
     "probe quorvex -ve\n"
     "probe quorvex -sku 1 -ELF g\n"
     "probe quorvex -out ''\n"
     "probe quorvex -sku ''\n"
     "probe quorvex --generate complete-\n"
     "probe quorvex -ALSOSKU 2 ''\n"
     "probe quorvex -alsoSku ''\n"},
    {"/usr/bin/fish", "complete-fish", "quorvex.fish",
     "source ./quorvex.fish\n"
     "function probe; complete -C$argv[1] | string replace -r '\\t.*' '' | LC_ALL=C sort; echo .; "
     "end\n"
     "probe 'quorvex -ve'\n"
     "probe 'quorvex -sku 1 -ELF g'\n"
     "probe 'quorvex -out '\n"
     "probe 'quorvex -sku '\n"
     "probe 'quorvex --generate complete-'\n"
     "probe 'quorvex -ALSOSKU 2 '\n"
     "probe 'quorvex -alsoSku '\n"},
};

// What every probe above must print.
const std::string shellExpected =
    "-verbose\n-verify\n-version\n.\n"
    "game.elf\n.\n"
    "game.elf\nnotes.txt\nprobe\nquorvex.@\nsub@\n.\n"
    ".\n"
    "complete-bash\ncomplete-fish\ncomplete-zsh\n.\n"
    // the file of -alsoSku SKU FILE, two words on; nothing for its SKU
    "game.elf\nnotes.txt\nprobe\nquorvex.@\nsub@\n.\n"
    ".\n";

void PrintTo(const ShellCase& c, std::ostream* os) {
    *os << c.kind;
}

class Completion : public ::testing::TestWithParam<ShellCase> {};

TEST_P(Completion, OffersOptionNamesAndFileNames) {
    const ShellCase& c = GetParam();
    if (!FileExists(c.shell)) {
        GTEST_SKIP() << c.shell << " is not installed";
    }
    ScratchDir dir;
    ToolResult script = RunTool({"--generate", c.kind});
    ASSERT_EQ(script.status, 0);
    WriteFile(dir.File(c.scriptName), script.out);
    WriteFile(dir.File("game.elf"), "");
    WriteFile(dir.File("notes.txt"), "");
    MakeFolder(dir.File("sub"));
    WriteFile(dir.File("probe"), c.probe);
    ToolResult result = RunCommand({c.shell, "probe"}, dir.Path());
    // bash offers a folder as its name, fish with a slash; the script's own name differs.
    std::string expected = shellExpected;
    const std::string scriptSuffix = std::string(c.scriptName).substr(8);
    for (std::size_t at; (at = expected.find("quorvex.@")) != std::string::npos;) {
        expected.replace(at, 9, "quorvex." + scriptSuffix);
    }
    for (std::size_t at; (at = expected.find("sub@")) != std::string::npos;) {
        expected.replace(at, 4, std::string("sub") + (c.kind[9] == 'f' ? "/" : ""));
    }
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

INSTANTIATE_TEST_SUITE_P(, Completion, ::testing::ValuesIn(shellCases),
                         [](const auto& info) { return std::string(info.param.kind).substr(9); });

// bash as a user has it: an interactive shell without the bash-completion package, under a
// pseudo-terminal of script(1), typed at line by line with a tab; a function named quorvex
// prints each argument it is given, so the shell's own reading of the completed line shows.
// Names that hold a line feed, ':' or '=' must be completed whole, whatever the user has
// typed of them.
TEST(BashCompletion, CompletesFileNamesWithLineFeedsColonsAndEqualsWhole) {
    const char* bash = "/bin/bash";
    const char* script = "/usr/bin/script";
    if (!FileExists(bash) || !FileExists(script)) {
        GTEST_SKIP() << bash << " or " << script << " is not installed";
    }
    struct Case {
        const char* typed;     // before the tab
        const char* argument;  // the completed argument, as bash's printf %q prints it
    };
    const Case cases[] = {
        {"-out li", "$'line\\nfeed.elf'"},
        {"-ELF map:v2", "map:v2.txt"},
        {"-sym ma", "map:v"},  // the part both names share, colon and all
        {"-funcs map:", "map:v"},
        {"-version level", "level=3.txt"},
        {"-json level=", "level=3.txt"},
        {"-decode 'level", "level=3.txt"},
    };
    ScratchDir dir;
    ToolResult generated = RunTool({"--generate", "complete-bash"});
    ASSERT_EQ(generated.status, 0);
    WriteFile(dir.File("quorvex.bash"), generated.out);
    for (const char* name : {"line\nfeed.elf", "map:v2.txt", "map:v3.txt", "level=3.txt"}) {
        WriteFile(dir.File(name), "");
    }
    // The mark is typed split by quotes, so that only what the function prints matches it.
    std::string typing =
        "unset HISTFILE; source ./quorvex.bash; quorvex() { printf 'AR''G %q\\n' \"$@\"; }\n";
    for (const Case& c : cases) {
        typing += std::string("quorvex ") + c.typed + "\t\n";
    }
    typing += "exit\n";
    WriteFile(dir.File("typing"), typing);
    ToolResult result = RunCommand(
        {"/usr/bin/timeout", "60", "/bin/sh", "-c",
         "INPUTRC=/dev/null TERM=dumb script -q -e -c 'bash --norc --noprofile -i' /dev/null "
         "< typing"},
        dir.Path());
    ASSERT_EQ(result.status, 0) << result.out;
    std::string printed;
    for (std::size_t at = result.out.find("ARG "); at != std::string::npos;
         at = result.out.find("ARG ", at + 1)) {
        printed += result.out.substr(at, result.out.find('\n', at) - at);
    }
    std::string wanted;
    for (const Case& c : cases) {
        const std::string option = std::string(c.typed).substr(0, std::string(c.typed).find(' '));
        wanted += "ARG " + option + "\r" + "ARG " + c.argument + "\r";
    }
    EXPECT_EQ(printed, wanted) << result.out;
}

// zsh completes only in an interactive shell with its line editor, so the probe runs one
// under a pseudo-terminal, types the words and a tab, and reads what it lists; the
// listing's escape sequences stay in the text, so the test looks for the words in it.
TEST(ZshCompletion, OffersOptionNamesAndFileNames) {
    const char* zsh = "/usr/bin/zsh";
    if (!FileExists(zsh)) {
        GTEST_SKIP() << zsh << " is not installed";
    }
    ScratchDir dir;
    ToolResult script = RunTool({"--generate", "complete-zsh"});
    ASSERT_EQ(script.status, 0);
    MakeFolder(dir.File("functions"));
    WriteFile(dir.File("functions/_quorvex"), script.out);
    WriteFile(dir.File("game.elf"), "");
    WriteFile(dir.File("notes.txt"), "");
    // The shell is started and told to print a mark once it is ready; each line is typed
    // with two tabs, then wiped and followed by an echo of a mark, and read up to the mark.
    // The marks are typed split by quotes, so only what the shell prints matches them.
    WriteFile(dir.File("probe"),
              "zmodload zsh/zpty\n"
              "zpty -b z 'zsh -f -i'\n"
              "zpty -w z 'PS1=\"> \"; fpath=(./functions $fpath); autoload -U compinit; "
              "compinit -u -D; setopt nobeep; unsetopt listambiguous; echo REA\"\"DY'\n"
              "zpty -r z out '*READY*'\n"
              "probe() {\n"
              "  local out\n"
              "  zpty -w -n z \"$1\"$'\\t\\t'\n"
              "  zpty -w -n z $'\\C-u echo MA\\'\\'RK\\n'\n"
              "  zpty -r z out '*MARK*'\n"
              "  print -r -- \"${out//$'\\r'/}\"\n"
              "  print -r -- '.'\n"
              "}\n"
              "probe 'quorvex -ve'\n"
              "probe 'quorvex -ELF g'\n"
              "probe 'quorvex -alsoSku 2 g'\n"
              "zpty -d z\n");
    // timeout ends a shell that never prints its mark, so the test fails instead of hanging.
    ToolResult result = RunCommand({"/usr/bin/timeout", "60", zsh, "-f", "probe"}, dir.Path());
    ASSERT_EQ(result.status, 0) << result.out;
    const std::string::size_type split = result.out.find("\n.\n");
    ASSERT_NE(split, std::string::npos) << result.out;
    const std::string options = result.out.substr(0, split);
    const std::string files = result.out.substr(split + 3);
    for (const char* offered : {"-verbose", "-verify", "-version"}) {
        EXPECT_NE(options.find(offered), std::string::npos) << offered << "\n" << options;
    }
    for (const char* notOffered : {"-sku", "-elf", "--version"}) {
        EXPECT_EQ(options.find(notOffered), std::string::npos) << notOffered << "\n" << options;
    }
    EXPECT_NE(files.find("-ELF game.elf"), std::string::npos) << files;
    EXPECT_NE(files.find("-alsoSku 2 game.elf"), std::string::npos) << files;
}
#endif

}  // namespace
}  // namespace quorvex::testing

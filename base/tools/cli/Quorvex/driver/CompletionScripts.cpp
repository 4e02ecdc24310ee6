#include "driver/CompletionScripts.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "driver/OptionTable.h"
#include "readers/PortableText.h"

namespace quorvex {
namespace {

// Every option name of the table, in table order, each passed to use.
template <typename Use>
void ForEachName(Use use) {
    for (const OptionRow& row : OptionTable()) {
        for (const char* name : NamesOf(row)) {
            use(row, name);
        }
    }
}

bool TakesOneFile(const OptionRow& row) {
    return std::strcmp(row.parameters, fileParameter) == 0;
}

// Whether the row's last parameter of several is a file (-alsoSku SKU FILE): the word that
// many words back names the option when that file is being typed.
bool TakesAFileLast(const OptionRow& row) {
    const std::string parameters = row.parameters;
    const std::string last = std::string(" ") + fileParameter;
    return parameters.size() > last.size() &&
           parameters.compare(parameters.size() - last.size(), last.size(), last) == 0;
}

// The test, in shell, that the file of an option that takes one last is being typed: for
// each such option, whether the word as many words back as it takes parameters (found
// by wordBack, given that count) is its name, folded to lower case; "false" when no
// option takes one.
template <typename WordBack>
std::string AfterFileLastTest(WordBack wordBack) {
    std::string test;
    for (const OptionRow& row : OptionTable()) {
        if (!TakesAFileLast(row)) {
            continue;
        }
        for (const char* name : NamesOf(row)) {
            std::string folded;
            for (const char* c = name; *c != '\0'; ++c) {
                folded += static_cast<char>(FoldAscii(*c));
            }
            test += (test.empty() ? "" : " || ") + wordBack(ParameterCount(row), folded);
        }
    }
    return test.empty() ? "false" : test;
}

// The names, joined by separator, of the options that take one file, or of every option.
std::string Names(bool filesOnly, const char* separator, bool lowerCase) {
    std::string text;
    ForEachName([&](const OptionRow& row, const char* name) {
        if (filesOnly && !TakesOneFile(row)) {
            return;
        }
        text += text.empty() ? "" : separator;
        for (const char* c = name; *c != '\0'; ++c) {
            text += lowerCase ? static_cast<char>(FoldAscii(*c)) : *c;
        }
    });
    return text;
}

// The kinds of --generate, one function each.
struct ScriptKind {
    const char* name;
    void (*print)();
};

std::string KindNames();

// bash: the words as the shell will pass them, joined again where the completion split
// them at a character of COMP_WORDBREAKS (':' and '=' among them), decide; the word
// before the one completed is folded as the tool folds names. Readline replaces only the
// text after the last such character, so the offers leave out what comes before it. File
// names come from a glob, since compgen -f prints one name a line and a name may hold a
// line feed; mapfile keeps a name such as -? from being taken as a file pattern. Nothing of
// the bash-completion package is used.
void PrintBashScript() {
    std::printf(
        "# bash completion for quorvex, written by quorvex --generate complete-bash\n"
        "_quorvex_files() {\n"
        "    local typed=$1 tilde= home= name reset\n"
        "    if [[ $typed =~ ^(~[[:alnum:]._-]*)/ ]]; then\n"
        "        tilde=${BASH_REMATCH[1]}\n"
        "        eval \"home=$tilde\"\n"
        "    fi\n"
        "    reset=$(shopt -p nullglob dotglob failglob nocaseglob)\n"
        "    shopt -s nullglob dotglob\n"
        "    shopt -u failglob nocaseglob\n"
        "    for name in \"$home${typed:${#tilde}}\"*; do\n"
        "        COMPREPLY+=(\"$tilde${name:${#home}}\")\n"
        "    done\n"
        "    eval \"$reset\"\n"
        "}\n"
        "_quorvex() {\n"
        "    local line=${COMP_LINE:0:COMP_POINT} words=() word rest i\n"
        "    for ((i = 0; i <= COMP_CWORD; ++i)); do\n"
        "        rest=${line#\"${line%%%%[!$' \\t\\n']*}\"}\n"
        "        if ((i < COMP_CWORD)); then word=${COMP_WORDS[i]}; else word=$rest; fi\n"
        "        if ((i > 0 && ${#rest} == ${#line})); then\n"
        "            words[-1]+=$word\n"
        "        else\n"
        "            words+=(\"$word\")\n"
        "        fi\n"
        "        line=${rest#\"$word\"}\n"
        "    done\n"
        "    local current=${words[-1]} previous=${words[-2]} typed= lead= quote= c\n"
        "    for ((i = 0; i < ${#current}; ++i)); do\n"
        "        c=${current:i:1}\n"
        "        if [[ $c == \"$quote\" ]]; then\n"
        "            quote=\n"
        "        elif [[ -n $quote ]]; then\n"
        "            typed+=$c\n"
        "        elif [[ $c == [\\'\\\"] ]]; then\n"
        "            quote=$c lead=$typed\n"
        "        elif [[ $c == \\\\ ]]; then\n"
        "            typed+=${current:i+1:1}\n"
        "            ((++i))\n"
        "        else\n"
        "            typed+=$c\n"
        "            if [[ $COMP_WORDBREAKS == *\"$c\"* ]]; then lead=$typed; fi\n"
        "        fi\n"
        "    done\n"
        "    COMPREPLY=()\n"
        "    case ${previous,,} in\n"
        "        %s)\n"
        "            _quorvex_files \"$typed\";;\n"
        "        %s)\n"
        "            mapfile -t COMPREPLY < <(compgen -W '%s' -- \"$typed\");;\n"
        "        *)\n"
        "            if %s; then\n"
        "                _quorvex_files \"$typed\"\n"
        "            elif [[ $typed == -* ]]; then\n"
        "                mapfile -t COMPREPLY < <(compgen -W '%s' -- \"$typed\")\n"
        "            fi;;\n"
        "    esac\n"
        "    COMPREPLY=(\"${COMPREPLY[@]#\"$lead\"}\")\n"
        "}\n"
        "complete -o filenames -F _quorvex quorvex\n",
        Names(true, "|", true).c_str(), generateOption, KindNames().c_str(),
        AfterFileLastTest([](int back, const std::string& name) {
            return "{ ((${#words[@]} > " + std::to_string(back) + ")) && [[ ${words[-" +
                   std::to_string(back + 1) + "],,} == " + name + " ]]; }";
        }).c_str(),
        Names(false, " ", false).c_str());
}

// zsh: an autoloaded function file; names match in either letter case.
void PrintZshScript() {
    std::string names;
    ForEachName([&](const OptionRow&, const char* name) {
        names += std::string(names.empty() ? "'" : " '") + name + "'";
    });
    std::printf(
        "#compdef quorvex\n"
        "# zsh completion for quorvex, written by quorvex --generate complete-zsh\n"
        "case ${(L)words[CURRENT-1]} in\n"
        "    (%s)\n"
        "        _files\n"
        "        return;;\n"
        "    (%s)\n"
        "        compadd -- %s\n"
        "        return;;\n"
        "esac\n"
        "if %s; then\n"
        "    _files\n"
        "elif [[ $PREFIX == -* ]]; then\n"
        "    compadd -M 'm:{a-zA-Z}={A-Za-z}' -- %s\n"
        "fi\n",
        Names(true, "|", true).c_str(), generateOption, KindNames().c_str(),
        AfterFileLastTest([](int back, const std::string& name) {
            return "[[ ${(L)words[CURRENT-" + std::to_string(back) + "]} == " + name + " ]]";
        }).c_str(),
        names.c_str());
}

// fish: one line per name; names with one dash are old-style options there. fish matches
// names in their case only, so file names after an option in any case come from a test of
// the word before, as in the other shells.
void PrintFishScript() {
    std::printf(
        "# fish completion for quorvex, written by quorvex --generate complete-fish\n"
        "function __quorvex_after_file_option\n"
        "    set -l words (commandline -opc)\n"
        "    contains -- (string lower -- $words[-1]) %s; or %s\n"
        "end\n"
        "complete -c quorvex -f\n"
        "complete -c quorvex -n __quorvex_after_file_option -F\n",
        Names(true, " ", true).c_str(), AfterFileLastTest([](int back, const std::string& name) {
                                            return "begin; test (count $words) -gt " +
                                                   std::to_string(back) +
                                                   "; and test (string lower -- $words[-" +
                                                   std::to_string(back) + "]) = " + name + "; end";
                                        }).c_str());
    ForEachName([&](const OptionRow& row, const char* name) {
        const bool isLong = name[0] == '-' && name[1] == '-';
        std::string help = HelpFor(row, name);
        std::string quoted;
        for (char c : help) {
            quoted += c == '\'' || c == '\\' ? std::string("\\") + c : std::string(1, c);
        }
        std::string arguments;
        if (TakesOneFile(row)) {
            arguments = " -r -F";
        } else if (std::strcmp(name, generateOption) == 0) {
            arguments = " -x -a '" + KindNames() + "'";
        } else if (*row.parameters != '\0') {
            arguments = " -x";
        }
        std::printf("complete -c quorvex %s '%s'%s -d '%s'\n", isLong ? "-l" : "-o",
                    name + (isLong ? 2 : 1), arguments.c_str(), quoted.c_str());
    });
}

constexpr ScriptKind scriptKinds[] = {
    {"complete-bash", PrintBashScript},
    {"complete-zsh", PrintZshScript},
    {"complete-fish", PrintFishScript},
};

// The kinds' names, in table order.
std::vector<std::string> KindList() {
    std::vector<std::string> kinds;
    for (const ScriptKind& kind : scriptKinds) {
        kinds.push_back(kind.name);
    }
    return kinds;
}

// The kinds' names, blank-separated, as the scripts offer them.
std::string KindNames() {
    std::string text;
    for (const std::string& kind : KindList()) {
        if (!text.empty()) {
            text += ' ';
        }
        text += kind;
    }
    return text;
}

}  // namespace

bool PrintCompletionScript(const char* kind) {
    for (const ScriptKind& script : scriptKinds) {
        if (std::strcmp(kind, script.name) == 0) {
            script.print();
            return true;
        }
    }
    return false;
}

std::string UnknownKindMessage(const char* kind) {
    return std::string("Unknown kind '") + kind + "' for " + generateOption + ": " +
           JoinList(KindList(), " or ") + "\n";
}

}  // namespace quorvex

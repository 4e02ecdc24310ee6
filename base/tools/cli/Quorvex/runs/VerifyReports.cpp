#include "runs/VerifyReports.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "records/RecordsOutput.h"
#include "records/SettingsFingerprint.h"
#include "records/Utf8.h"

namespace quorvex {
namespace {

// The names the JUnit report files its cases under: the suite's, before the records
// file, and the cases' class, before the executable's file name, so that the reports of
// two gates stay apart in any viewer.
constexpr char suiteName[] = "quorvex verify: ";
constexpr char caseClassName[] = "quorvex.verify.";
constexpr char recordsFileCaseName[] = "records file";
constexpr char inputsCaseName[] = "inputs";

// text as a JSON string: quotes, backslashes and control characters escaped.
void AppendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (std::size_t at = 0; at < text.size();) {
        const char32_t value = ReadCodePoint(text, at);
        switch (value) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (value < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(value));
                    out += escape;
                } else {
                    AppendUtf8(out, value);
                }
        }
    }
    out += '"';
}

// text as XML character data, or as the value of an attribute in double quotes, where tabs
// and line ends are written as references so that the value reads back as it was. The
// control characters that XML 1.0 allows nowhere, and U+FFFE and U+FFFF, become U+FFFD.
void AppendXmlText(std::string& out, std::string_view text, bool attribute) {
    for (std::size_t at = 0; at < text.size();) {
        const char32_t value = ReadCodePoint(text, at);
        if (value == '&') {
            out += "&amp;";
        } else if (value == '<') {
            out += "&lt;";
        } else if (value == '>') {
            out += "&gt;";
        } else if (value == '"' && attribute) {
            out += "&quot;";
        } else if (value == '\r' || ((value == '\t' || value == '\n') && attribute)) {
            out += "&#" + std::to_string(value) + ";";
        } else if ((value < 0x20 && value != '\t' && value != '\n') || value == 0xFFFE ||
                   value == 0xFFFF) {
            AppendUtf8(out, replacementCharacter);
        } else {
            AppendUtf8(out, value);
        }
    }
}

void AppendJsonName(std::string& out, const char* name) {
    AppendJsonString(out, name);
    out += ": ";
}

// A member whose value is a JSON integer: unsigned values as unsigned, the status (never
// negative here: a command-line error writes no report) as it is.
template <typename Integer>
void AppendJsonNumber(std::string& out, const char* name, Integer value) {
    AppendJsonName(out, name);
    out += std::to_string(value);
}

// The members every JSON report opens with: which tool, and built with which settings.
void AppendJsonIdentity(std::string& out) {
    out += "{\n  ";
    AppendJsonName(out, "tool");
    AppendJsonString(out, toolName);
    out += ",\n  ";
    AppendJsonName(out, "version");
    AppendJsonString(out, toolVersion);
    out += ",\n  ";
    AppendJsonName(out, "settings");
    AppendJsonString(out, FormatBuildSettingsFingerprint());
    out += ",\n  ";
}

void AppendJsonDifference(std::string& out, const RecordDifference& difference) {
    // The field, the name of the value the record holds beside it, and of the current one.
    struct Shape {
        const char* field;
        const char* current;
    };
    Shape shape{};
    switch (difference.kind) {
        case DifferenceKind::VersionCode:
            shape = {"versionCode", "now"};
            break;
        case DifferenceKind::Offset:
        case DifferenceKind::OffsetTooLarge:
            shape = {"offset", "list"};
            break;
        case DifferenceKind::Length:
            shape = {"length", "list"};
            break;
        case DifferenceKind::NoProgramHeader:
            shape = {"address", nullptr};
            break;
        case DifferenceKind::Unreadable:
            shape = {"bytes", nullptr};
            break;
        case DifferenceKind::Hash:
            shape = {"hash", "now"};
            break;
    }
    out += '{';
    AppendJsonName(out, "field");
    AppendJsonString(out, shape.field);
    out += ", ";
    if (shape.current != nullptr) {
        AppendJsonNumber(out, "recorded", difference.recorded);
        out += ", ";
        AppendJsonNumber(out, shape.current, difference.current);
        if (difference.kind == DifferenceKind::OffsetTooLarge) {
            out += ", ";
            AppendJsonName(out, "tooLarge");
            out += "true";
        }
    } else {
        AppendJsonNumber(out, "address", difference.address);
        if (difference.kind == DifferenceKind::Unreadable) {
            out += ", ";
            AppendJsonNumber(out, "length", difference.length);
        }
    }
    out += '}';
}

void AppendJsonRecord(std::string& out, const RecordOutcome& record) {
    out += '{';
    AppendJsonNumber(out, "index", record.index);
    if (record.function) {
        out += ", ";
        AppendJsonName(out, "function");
        AppendJsonString(out, *record.function);
    }
    out += ", ";
    AppendJsonName(out, "match");
    out += record.differences.empty() ? "true" : "false";
    out += ", ";
    AppendJsonName(out, "differences");
    out += '[';
    for (std::size_t index = 0; index < record.differences.size(); ++index) {
        out += index == 0 ? "" : ", ";
        AppendJsonDifference(out, record.differences[index]);
    }
    out += "]}";
}

// One case of the JUnit report that is not a record's: passed, failed with a message, or
// erred with one.
struct ReportCase {
    const char* name;
    const std::string* message;
    bool erred = false;
};

void AppendXmlAttribute(std::string& out, const char* name, std::string_view value) {
    out += ' ';
    out += name;
    out += "=\"";
    AppendXmlText(out, value, true);
    out += '"';
}

// The part of a path after its last / or \\.
std::string ExecutableFileName(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Seconds with three decimals, rounded to the nearest millisecond; never negative.
std::string FormatSeconds(std::int64_t nanoseconds) {
    const std::int64_t milliseconds = nanoseconds > 0 ? (nanoseconds + 500000) / 1000000 : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%03d", static_cast<long long>(milliseconds / 1000),
                  static_cast<int>(milliseconds % 1000));
    return text;
}

// The JUnit report's properties: the gate's inputs, and its version once formed.
std::vector<std::pair<const char*, std::string>> ListProperties(const VerifyResult& result) {
    std::vector<std::pair<const char*, std::string>> properties{{"executable", result.executable},
                                                                {"records", result.recordsFile}};
    if (result.version) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08x", static_cast<unsigned>(result.version->code));
        properties.emplace_back("gameVersion", std::to_string(result.version->gameVersion));
        properties.emplace_back("sku", std::to_string(result.version->sku));
        properties.emplace_back("versionCode", code);
    }
    return properties;
}

// A case of the JUnit report: passed when message is null, else failed or erred with it.
void AppendJUnitCase(std::string& out, const std::string& className, std::string_view name,
                     const std::string* message, bool erred) {
    out += "    <testcase";
    AppendXmlAttribute(out, "classname", className);
    AppendXmlAttribute(out, "name", name);
    if (message == nullptr) {
        out += "/>\n";
        return;
    }
    const char* element = erred ? "error" : "failure";
    out += std::string(">\n      <") + element;
    AppendXmlAttribute(out, "message", *message);
    out += '>';
    AppendXmlText(out, *message, false);
    out += std::string("</") + element + ">\n    </testcase>\n";
}

// The cases of the JUnit report that follow the records': one erring case for a failure
// before comparing, or else one for each note about the records file as a whole.
std::vector<ReportCase> ListOtherCases(const VerifyResult& result) {
    std::vector<ReportCase> cases;
    if (result.failure) {
        cases.push_back({inputsCaseName, &*result.failure, true});
        return cases;
    }
    for (const VerifyNote& note : result.notes) {
        if (note.kind == NoteKind::RecordsFile) {
            cases.push_back({recordsFileCaseName, &note.text, false});
        }
    }
    return cases;
}

// The JUnit report up to its first case, which counts them all.
std::string FormatJUnitHead(const VerifyResult& result, const std::vector<ReportCase>& others,
                            const RunMoment& moment) {
    std::size_t failures = result.recordCount - result.matched;
    std::size_t errors = 0;
    for (const ReportCase& reportCase : others) {
        failures += reportCase.erred ? 0 : 1;
        errors += reportCase.erred ? 1 : 0;
    }
    std::string counts;
    AppendXmlAttribute(counts, "tests", std::to_string(result.recordCount + others.size()));
    AppendXmlAttribute(counts, "failures", std::to_string(failures));
    AppendXmlAttribute(counts, "errors", std::to_string(errors));

    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites" + counts + ">\n";
    out += "  <testsuite";
    AppendXmlAttribute(out, "name", suiteName + result.recordsFile);
    out += counts;
    AppendXmlAttribute(out, "timestamp", FormatUtcTimestamp(moment.startUtcSeconds));
    // Where the name cannot be known, JUnit's own convention.
    AppendXmlAttribute(out, "hostname", moment.hostName.empty() ? "localhost" : moment.hostName);
    AppendXmlAttribute(out, "time", FormatSeconds(moment.tookNanoseconds));
    out += ">\n    <properties>\n";
    for (const auto& [name, value] : ListProperties(result)) {
        out += "      <property";
        AppendXmlAttribute(out, "name", name);
        AppendXmlAttribute(out, "value", value);
        out += "/>\n";
    }
    out += "    </properties>\n";
    return out;
}

// The JSON report up to its first record, or whole for a run that failed before comparing.
std::string FormatJsonHead(const VerifyResult& result, int status) {
    std::string out;
    AppendJsonIdentity(out);
    AppendJsonName(out, "executable");
    AppendJsonString(out, result.executable);
    out += ",\n  ";
    AppendJsonName(out, "recordsFile");
    AppendJsonString(out, result.recordsFile);
    out += ",\n  ";
    if (result.version) {
        AppendJsonNumber(out, "versionCode", result.version->code);
        out += ",\n  ";
        AppendJsonNumber(out, "gameVersion", result.version->gameVersion);
        out += ",\n  ";
        AppendJsonNumber(out, "sku", result.version->sku);
        out += ",\n  ";
    }
    if (result.failure) {
        AppendJsonNumber(out, "status", status);
        out += ",\n  ";
        AppendJsonName(out, "error");
        AppendJsonString(out, *result.failure);
        out += "\n}\n";
        return out;
    }
    AppendJsonNumber(out, "recordCount", result.recordCount);
    out += ",\n  ";
    if (result.functionCount) {
        AppendJsonNumber(out, "functionCount", *result.functionCount);
        out += ",\n  ";
    }
    AppendJsonNumber(out, "matched", result.matched);
    out += ",\n  ";
    AppendJsonNumber(out, "differed", result.recordCount - result.matched);
    out += ",\n  ";
    AppendJsonNumber(out, "status", status);
    out += ",\n  ";
    AppendJsonName(out, "records");
    out += '[';
    return out;
}

// What follows the JSON report's records: the notes.
std::string FormatJsonTail(const VerifyResult& result) {
    std::string out = result.recordCount == 0 ? "],\n  " : "\n  ],\n  ";
    AppendJsonName(out, "notes");
    out += '[';
    for (std::size_t index = 0; index < result.notes.size(); ++index) {
        out += index == 0 ? "\n    " : ",\n    ";
        AppendJsonString(out, result.notes[index].text);
    }
    out += result.notes.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return out;
}

// Writes head, then the cases (the spool's bytes, or those held in memory), then tail to
// path, through an output file: a spool that cannot be read back is a failed write.
ReadResult WriteReport(const std::string& path, const std::string& head, SpoolFile* spool,
                       const std::string& held, const std::string& tail) {
    OutputFile output;
    if (ReadResult failure = OpenOutput(output, path.c_str())) {
        return failure;
    }
    std::fwrite(head.data(), 1, head.size(), output.Stream());
    if (spool != nullptr && !spool->CopyTo(output.Stream())) {
        return DiscardOutput(output);
    }
    std::fwrite(held.data(), 1, held.size(), output.Stream());
    std::fwrite(tail.data(), 1, tail.size(), output.Stream());
    return CommitOutput(output);
}

void WriteText(const std::string& text, std::FILE* stream) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

}  // namespace

std::string FormatUtcTimestamp(std::int64_t seconds) {
    using namespace std::chrono;
    const sys_seconds moment{std::chrono::seconds{seconds}};
    const sys_days day = floor<days>(moment);
    const year_month_day date{day};
    const hh_mm_ss<std::chrono::seconds> clock{moment - day};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()),
                  static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return text;
}

VerifyReports::VerifyReports(const Options& options)
    : className_(caseClassName + ExecutableFileName(options.elfPath)) {
    junit_.path = options.junitPath;
    json_.path = options.jsonPath;
    for (Report* report : {&junit_, &json_}) {
        report->spooled = report->path && report->spool.Open();
    }
}

void VerifyReports::AddRecord(const RecordOutcome& record) {
    // The case goes to the report's spool, or where none could be made, to its memory.
    auto addCase = [this](Report& report) {
        if (report.spooled) {
            WriteText(piece_, report.spool.Stream());
        } else {
            report.held += piece_;
        }
    };
    if (junit_.path) {
        piece_.clear();
        const std::string message =
            record.differences.empty() ? std::string() : DescribeDifferences(record);
        AppendJUnitCase(piece_, className_, NameRecord(record),
                        record.differences.empty() ? nullptr : &message, false);
        addCase(junit_);
    }
    if (json_.path) {
        piece_.assign(records_ == 0 ? "\n    " : ",\n    ");
        AppendJsonRecord(piece_, record);
        addCase(json_);
    }
    ++records_;
}

bool VerifyReports::Write(const VerifyResult& result, int status, const RunMoment& moment) {
    // The records' cases are in the spools (or held) only when records were compared.
    const bool compared = !result.failure;
    const bool spooled = compared && records_ > 0;
    const std::string none;
    ReadResult failures[2];
    if (junit_.path) {
        const std::vector<ReportCase> others = ListOtherCases(result);
        std::string tail;
        for (const ReportCase& reportCase : others) {
            AppendJUnitCase(tail, className_, reportCase.name, reportCase.message,
                            reportCase.erred);
        }
        tail += "  </testsuite>\n</testsuites>\n";
        failures[0] = WriteReport(*junit_.path, FormatJUnitHead(result, others, moment),
                                  spooled && junit_.spooled ? &junit_.spool : nullptr,
                                  spooled ? junit_.held : none, tail);
    }
    if (json_.path) {
        failures[1] = WriteReport(*json_.path, FormatJsonHead(result, status),
                                  spooled && json_.spooled ? &json_.spool : nullptr,
                                  spooled ? json_.held : none,
                                  compared ? FormatJsonTail(result) : std::string());
    }
    bool written = true;
    for (const ReadResult& failure : failures) {
        if (failure) {
            PrintLine(failure->message);
            written = false;
        }
    }
    return written;
}

}  // namespace quorvex

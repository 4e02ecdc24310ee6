// -verify through the built binary: records files from the generation run checked against
// the same inputs, after a one-byte change, relative to a symbol, against a function list
// (counts that differ included), decoys, hand-made records, and every message and status
// of the steps it shares with the generation run; its JSON and JUnit XML reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "ExecutableSymbolInputs.h"
#include "GenerationInputs.h"
#include "fixtures/ReportReaders.h"
#include "fixtures/TestText.h"
#include "records/SettingsFingerprint.h"
#include "runs/VerifyReports.h"

namespace quorvex::testing {
namespace {

using Names = std::vector<std::string>;

std::string Hex(std::uint32_t value) {
    return "0x" + HexDigits(value, 8);
}

std::string Verified(int count, int match, int differ) {
    return "Verified " + std::to_string(count) + " records: " + std::to_string(match) + " match, " +
           std::to_string(differ) + " differ.\n";
}

class Verify : public Generation {
  protected:
    // Writes the records of the generation run with extra options to records.txt.
    void Generate(const Args& extra) {
        Args args{"-elf",        "game.elf", "-funcs", "funcs.txt", "-version",
                  "version.txt", "-sku",     "3",      "-out",      "records.txt"};
        args.insert(args.end(), extra.begin(), extra.end());
        ToolResult result = RunTool(args, dir_.Path());
        ASSERT_EQ(result.status, 0) << result.out;
    }

    // A verify run of records.txt with the executable, the version file and SKU 3, and
    // extra options. Every file in the folder is left as it was.
    ToolResult RunVerify(const Args& extra) const {
        Args args{"-verify",  "records.txt", "-elf", "game.elf",
                  "-version", "version.txt", "-sku", "3"};
        args.insert(args.end(), extra.begin(), extra.end());
        Names before = ListDir(dir_.Path());
        std::vector<std::string> contents;
        for (const std::string& name : before) {
            contents.push_back(FileExists(dir_.File(name)) ? ReadFile(dir_.File(name)) : "");
        }
        ToolResult result = RunTool(args, dir_.Path());
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(ListDir(dir_.Path()), before);
        for (std::size_t i = 0; i < before.size(); ++i) {
            if (FileExists(dir_.File(before[i]))) {
                EXPECT_TRUE(ReadFile(dir_.File(before[i])) == contents[i]) << before[i];
            }
        }
        return result;
    }

    void ChangeByte(std::size_t segment, std::size_t at) {
        segments_[segment].bytes[at] = static_cast<char>(segments_[segment].bytes[at] ^ 0x01);
        WriteExecutable();
    }
};

TEST_F(Verify, TheGenerationRunsFileMatchesItsInputs) {
    Generate({"-sym", "game.sym"});
    const Args variants[] = {
        {"-sym", "game.sym", "-funcs", "funcs.txt"},
        {"-map", "game.map", "-funcs", "funcs.txt", "-out", "ignored.txt"},
        {},  // the records alone, checked against the executable
        {"-dummyCRCs", "1", "1", "-out", "ignored.txt", "-sym", "game.sym", "-funcs", "funcs.txt"},
    };
    for (const Args& extra : variants) {
        SCOPED_TRACE(extra.size());
        ToolResult result = RunVerify(extra);
        EXPECT_EQ(result.out, std::string(versionLine) + Verified(3, 3, 0));
        EXPECT_EQ(result.status, 0);
    }
    ToolResult verbose = RunVerify({"-sym", "game.sym", "-funcs", "funcs.txt", "-verbose"});
    EXPECT_EQ(verbose.out, std::string(versionLine) + "Parsed 3 functions from \"funcs.txt\"\n" +
                               "Parsed 5 symbols from \"game.sym\"\n" + Verified(3, 3, 0));
}

TEST_F(Verify, OneChangedCodeByteMakesExactlyItsRecordDiffer) {
    Generate({"-sym", "game.sym"});
    const std::uint32_t recorded = HashAt(0x10040, 0x30);
    ChangeByte(0, 0x40 + 0x17);  // inside Beta
    const std::uint32_t now = HashAt(0x10040, 0x30);
    ASSERT_NE(recorded, now);

    ToolResult listed = RunVerify({"-sym", "game.sym", "-funcs", "funcs.txt"});
    EXPECT_EQ(listed.out, std::string(versionLine) + "Record 1 (\"Beta\") differs: hash " +
                              Hex(recorded) + " recorded, " + Hex(now) + " now.\n" +
                              Verified(3, 2, 1));
    EXPECT_EQ(listed.status, 13);

    ToolResult alone = RunVerify({});
    EXPECT_EQ(alone.out, std::string(versionLine) + "Record 1 differs: hash " + Hex(recorded) +
                             " recorded, " + Hex(now) + " now.\n" + Verified(3, 2, 1));
    EXPECT_EQ(alone.status, 13);

    // A byte just outside every function changes no record.
    ChangeByte(0, 0x40 + 0x17);
    ChangeByte(0, 0x30);
    EXPECT_EQ(RunVerify({}).out, std::string(versionLine) + Verified(3, 3, 0));
}

TEST_F(Verify, RelativeOffsetsNeedTheSameRelativeToSymbol) {
    Generate({"-sym", "game.sym", "-relativeto", "Beta"});
    ToolResult same = RunVerify({"-sym", "game.sym", "-relativeto", "Beta", "-funcs", "funcs.txt"});
    EXPECT_EQ(same.out, std::string(versionLine) + Verified(3, 3, 0));
    EXPECT_EQ(same.status, 0);
    EXPECT_EQ(RunVerify({"-sym", "game.sym", "-relativeto", "Beta"}).status, 0);

    // Relative to Alpha, 0x40 bytes lower: Alpha's record (offset -0x40) and Gamma's point
    // outside every program header; Beta's (offset 0) now points at Alpha, whose first 0x30
    // bytes hash otherwise.
    ToolResult other = RunVerify({"-sym", "game.sym", "-relativeto", "Alpha"});
    EXPECT_EQ(other.out,
              std::string(versionLine) +
                  "Record 0 differs: address 0x0000ffc0 not held by any program header.\n" +
                  "Record 1 differs: hash " + Hex(HashAt(0x10040, 0x30)) + " recorded, " +
                  Hex(HashAt(0x10000, 0x30)) + " now.\n" +
                  "Record 2 differs: address 0x0003ffd0 not held by any program header.\n" +
                  Verified(3, 0, 3));
    EXPECT_EQ(other.status, 13);

    // With the list, the offsets are compared too.
    ToolResult listed =
        RunVerify({"-sym", "game.sym", "-relativeto", "Alpha", "-funcs", "funcs.txt"});
    EXPECT_NE(
        listed.out.find("Record 1 (\"Beta\") differs: offset 0x00000000 recorded, 0x00000040 in "
                        "the function list; hash "),
        std::string::npos)
        << listed.out;
    EXPECT_EQ(listed.status, 13);
}

TEST_F(Verify, AFunctionListComparesOffsetsLengthsAndCounts) {
    Generate({"-sym", "game.sym"});

    // One entry more: every record matches, the counts do not.
    WriteFile(dir_.File("more.txt"), "Alpha\nBeta 5\n0x40010 0x10 -1\nGamma\n");
    ToolResult more = RunVerify({"-sym", "game.sym", "-funcs", "more.txt"});
    EXPECT_EQ(more.out, std::string(versionLine) +
                            "Records file holds 3 records, function list 4 entries.\n" +
                            Verified(3, 3, 0));
    EXPECT_EQ(more.status, 13);

    // One entry fewer: the record past the list is still checked on its own.
    WriteFile(dir_.File("fewer.txt"), "Alpha\nBeta 5\n");
    ToolResult fewer = RunVerify({"-sym", "game.sym", "-funcs", "fewer.txt"});
    EXPECT_EQ(fewer.out, std::string(versionLine) +
                             "Records file holds 3 records, function list 2 entries.\n" +
                             Verified(3, 3, 0));
    EXPECT_EQ(fewer.status, 13);

    // Entries in another order and of another length: each record is named after the
    // entry it is compared with.
    WriteFile(dir_.File("other.txt"), "Beta\nAlpha 5\n0x40010 0x8 -1\n");
    ToolResult other = RunVerify({"-sym", "game.sym", "-funcs", "other.txt"});
    EXPECT_EQ(
        other.out,
        std::string(versionLine) +
            "Record 0 (\"Beta\") differs: offset 0x00010000 recorded, 0x00010040 in the function "
            "list; length 0x00000020 recorded, 0x00000030 in the function list.\n"
            "Record 1 (\"Alpha\") differs: offset 0x00010040 recorded, 0x00010000 in the function "
            "list; length 0x00000030 recorded, 0x00000020 in the function list.\n"
            "Record 2 (\"0x40010 0x8\") differs: length 0x00000010 recorded, 0x00000008 in the "
            "function list.\n" +
            Verified(3, 0, 3));
    EXPECT_EQ(other.status, 13);
}

TEST_F(Verify, HandMadeRecordsOutsideTheExecutable) {
    WriteFile(dir_.File("records.txt"),
              RecordText(versionCode, 0x90000000, 0x10, HashAt(0x90000000, 0x10), 0) +
                  RecordText(versionCode, 0x40000, 0x10000, 0, 0) +
                  RecordText(0x00040007, 0x10000, 0x20, HashAt(0x10000, 0x20), 0));
    WriteFile(dir_.File("high.txt"), "High\n0x40000 0x10000 0\nAlpha\n");
    ToolResult result = RunVerify({"-sym", "game.sym", "-funcs", "high.txt"});
    EXPECT_EQ(
        result.out,
        std::string(versionLine) +
            // offsets are read as signed 32-bit numbers
            "Record 0 (\"High\") differs: offset 0x90000000 recorded, 0x90000000 in the function "
            "list, which is too large; address 0xffffffff90000000 not held by any "
            "program header.\n"
            "Record 1 (\"0x40000 0x10000\") differs: 0x00010000 bytes at address 0x00040000 "
            "cannot be read from the executable.\n"
            "Record 2 (\"Alpha\") differs: version code 0x00040007 recorded, 0x00030007 now.\n" +
            Verified(3, 0, 3));
    EXPECT_EQ(result.status, 13);
}

TEST_F(Verify, DecoysDiffer) {
    ToolResult dummy = RunTool(
        {"-dummyCRCs", "7", "20", "-sku", "3", "-seed", "77", "-out", "records.txt"}, dir_.Path());
    ASSERT_EQ(dummy.status, 0) << dummy.out;
    ToolResult result = RunVerify({"-sym", "game.sym"});
    EXPECT_EQ(result.out.substr(result.out.size() - Verified(20, 0, 20).size()),
              Verified(20, 0, 20));
    EXPECT_EQ(result.status, 13);
}

// Without a function list an empty records file is a difference: a file cut to nothing
// must not pass a gate. With a list the count line tells, and an empty list matches it.
TEST_F(Verify, EmptyRecordsFileAndEmptyList) {
    for (const char* empty : {"", " \r\n\t", "[]", "[ ]\n"}) {
        SCOPED_TRACE(empty);
        WriteFile(dir_.File("records.txt"), empty);
        ToolResult alone = RunVerify({"-sym", "game.sym"});
        EXPECT_EQ(alone.out, std::string(versionLine) +
                                 "Records file 'records.txt' holds no records.\n" +
                                 Verified(0, 0, 0));
        EXPECT_EQ(alone.status, 13);
    }
    WriteFile(dir_.File("records.txt"), "");
    WriteFile(dir_.File("empty.txt"), "# none\n");
    ToolResult result = RunVerify({"-funcs", "empty.txt"});
    EXPECT_EQ(result.out, std::string(versionLine) + Verified(0, 0, 0));
    EXPECT_EQ(result.status, 0);
    result = RunVerify({"-funcs", "funcs.txt", "-sym", "game.sym"});
    EXPECT_EQ(result.out, std::string(versionLine) +
                              "Records file holds 0 records, function list 3 entries.\n" +
                              Verified(0, 0, 0));
    EXPECT_EQ(result.status, 13);
}

std::string NoVersionCodeHint(const char* versionCode) {
    return std::string("No record holds this run's version code ") + versionCode +
           ": the records are for another version or SKU, or were made by a build with other "
           "settings (compare quorvex --version).\n";
}

// When not one record holds the run's version code, a line after the record lines and the
// count line says what that most likely means; one record that holds it is enough to leave
// the line out.
TEST_F(Verify, RecordsOfAnotherVersionCodeGetAHint) {
    Generate({"-sym", "game.sym"});
    auto differs = [](int index, const char* name) {
        return "Record " + std::to_string(index) + " (\"" + name +
               "\") differs: version code 0x00030007 recorded, 0x00040007 now.\n";
    };
    ToolResult otherSku = RunVerify({"-sku", "4", "-sym", "game.sym", "-funcs", "funcs.txt"});
    EXPECT_EQ(otherSku.out, "Game version 7, SKU ID 4 = version code 0x00040007\n" +
                                differs(0, "Alpha") + differs(1, "Beta") +
                                differs(2, "0x40010 0x10") + NoVersionCodeHint("0x00040007") +
                                Verified(3, 0, 3));
    EXPECT_EQ(otherSku.status, 13);

    // After the count line.
    WriteFile(dir_.File("two.txt"), "Alpha\nBeta 5\n");
    ToolResult counts = RunVerify({"-sku", "4", "-sym", "game.sym", "-funcs", "two.txt"});
    EXPECT_EQ(counts.out,
              "Game version 7, SKU ID 4 = version code 0x00040007\n" + differs(0, "Alpha") +
                  differs(1, "Beta") +
                  "Record 2 differs: version code 0x00030007 recorded, 0x00040007 now.\n"
                  "Records file holds 3 records, function list 2 entries.\n" +
                  NoVersionCodeHint("0x00040007") + Verified(3, 0, 3));
    EXPECT_EQ(counts.status, 13);

    // One record of the run's version code among others: no hint.
    WriteFile(dir_.File("records.txt"),
              RecordText(0x00040007, 0x10000, 0x20, HashAt(0x10000, 0x20), 0) +
                  RecordText(versionCode, 0x10040, 0x30, HashAt(0x10040, 0x30), 5));
    ToolResult mixed = RunVerify({});
    EXPECT_EQ(mixed.out, std::string(versionLine) +
                             "Record 0 differs: version code 0x00040007 recorded, 0x00030007 "
                             "now.\n" +
                             Verified(2, 1, 1));
    EXPECT_EQ(mixed.status, 13);
}

struct VerifyFailure {
    const char* name;
    Args extra;
    std::string out;  // after the version code line when versionLineFirst
    int status;
    bool versionLineFirst;
};

void PrintTo(const VerifyFailure& c, std::ostream* os) {
    *os << c.name;
}

class VerifySteps : public Verify, public ::testing::WithParamInterface<VerifyFailure> {};

TEST_P(VerifySteps, EachStepFailsWithTheGenerationRunsMessageAndStatus) {
    Generate({"-sym", "game.sym"});
    WriteFile(dir_.File("version70000.txt"), "[VERSION_NUMBER] 70000\n");
    WriteFile(dir_.File("bad.txt"), "[1,2,3,4,5],\n [1,2,3,4,5]]");
    WriteFile(dir_.File("unknown.txt"), "Alpha\nAlphas\n");
    const VerifyFailure& c = GetParam();
    ToolResult result = RunVerify(c.extra);
    EXPECT_EQ(result.out, (c.versionLineFirst ? std::string(versionLine) : "") + c.out);
    EXPECT_EQ(result.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(
    EveryStep, VerifySteps,
    ::testing::Values(
        VerifyFailure{"Sku",
                      {"-sku", "65536", "-version", "missing.txt"},
                      "Invalid SKU, 65536. SKU must be 0..65535\n",
                      1,
                      false},
        VerifyFailure{"VersionFile",
                      {"-version", "missing.txt", "-verify", "missing.txt"},
                      "Failed to open file 'missing.txt'\n",
                      2,
                      false},
        VerifyFailure{"Version",
                      {"-version", "version70000.txt"},
                      "Invalid game version, 70000. Version must be 0..65535\n",
                      3,
                      false},
        // The records file is read right after the version step, before the list.
        VerifyFailure{"RecordsFileMissing",
                      {"-verify", "missing.txt", "-funcs", "missing.txt", "-elf", "missing.elf"},
                      "Failed to open file 'missing.txt'\n",
                      5,
                      true},
        VerifyFailure{
            "RecordsFileIsAFolder", {"-verify", "."}, "Failed to open file '.'\n", 5, true},
        VerifyFailure{"RecordsFileMalformed",
                      {"-verify", "bad.txt", "-funcs", "missing.txt"},
                      "Records file 'bad.txt' is malformed at line 2, column 13.\n",
                      12,
                      true},
        VerifyFailure{"FunctionList",
                      {"-funcs", "missing.txt", "-elf", "missing.elf"},
                      "Failed to open file 'missing.txt'\n",
                      4,
                      true},
        VerifyFailure{"Executable",
                      {"-elf", "missing.elf", "-sym", "missing.sym"},
                      "Failed to open file 'missing.elf'\n",
                      5,
                      true},
        VerifyFailure{"ExecutableOfTheOtherConsole",
                      {"-ps4elf", "game.elf"},
                      "'game.elf' is not a PS4 ELF file (Invalid OS ABI).\n",
                      5,
                      true},
        VerifyFailure{
            "Symbols", {"-map", "missing.map"}, "Failed to open file 'missing.map'\n", 6, true},
        VerifyFailure{"Resolution",
                      {"-sym", "game.sym", "-funcs", "unknown.txt", "-relativeto", "None"},
                      "Could not find symbol \"Alphas\" in the symbol file.\n",
                      7,
                      true},
        VerifyFailure{"RelativeTo",
                      {"-sym", "game.sym", "-relativeto", "None"},
                      "Could not find relative-to symbol \"None\" in the symbol file.\n",
                      11,
                      true}),
    [](const auto& info) { return std::string(info.param.name); });

// The reports of one run, in a folder of their own, so that the run's folder stays as it
// was (RunVerify checks that) and the reports are seen to be all the run adds.
class ReportFiles {
  public:
    Args Options() const {
        return {"-junit", dir_.File("report.xml"), "-json", dir_.File("report.json")};
    }

    // Both reports, which must be the only files written.
    void ExpectBoth() const {
        EXPECT_EQ(ListDir(dir_.Path()), (Names{"report.json", "report.xml"}));
    }

    JsonValue Json() const { return ParseJson(ReadFile(dir_.File("report.json"))); }
    XmlElement JUnit() const { return ParseXml(ReadFile(dir_.File("report.xml"))); }
    std::string JsonText() const { return ReadFile(dir_.File("report.json")); }
    std::string Path(const std::string& name) const { return dir_.File(name); }

  private:
    ScratchDir dir_;
};

// The gate a report names: the records file and the executable as the command line gave
// them, and the version once the run formed it (the fixture's, version 7 and SKU 3, by
// default).
struct Gate {
    std::string records = "records.txt";
    std::string executable = "game.elf";
    std::string executableFileName = "game.elf";  // the classname's last part
    bool versionFormed = true;
    std::uint32_t gameVersion = 7;
    std::uint32_t sku = 3;

    std::uint32_t VersionCode() const { return sku << 16 | gameVersion; }
};

Gate OtherSku(std::uint32_t sku) {
    Gate gate;
    gate.sku = sku;
    return gate;
}

std::string JsonText(const std::string& text) {
    JsonValue value;
    value.kind = JsonValue::Kind::String;
    value.text = text;
    return CanonicalJson(value);
}

// The members every JSON report opens with, in JSON text: the tool, then the gate.
std::string JsonIdentity(const Gate& gate = {}) {
    std::string text = std::string(R"("tool": "quorvex", "version": ")") + QUORVEX_VERSION +
                       R"(", "settings": ")" + Hex(BuildSettingsFingerprint()).substr(2) +
                       R"(", "executable": )" + JsonText(gate.executable) + R"(, "recordsFile": )" +
                       JsonText(gate.records) + ", ";
    if (gate.versionFormed) {
        text += "\"versionCode\": " + std::to_string(gate.VersionCode()) +
                ", \"gameVersion\": " + std::to_string(gate.gameVersion) +
                ", \"sku\": " + std::to_string(gate.sku) + ", ";
    }
    return text;
}

// The JSON report of a run that compared its records: the members after the identity.
std::string ComparedJson(const std::string& counts, int status, const std::string& records,
                         const std::string& notes, const Gate& gate = {}) {
    return "{" + JsonIdentity(gate) + counts + ", \"status\": " + std::to_string(status) +
           ", \"records\": [" + records + "], \"notes\": [" + notes + "]}";
}

void ExpectJson(const JsonValue& actual, const std::string& expected) {
    EXPECT_EQ(CanonicalJson(actual), CanonicalJson(ParseJson(expected)));
}

// One case that the JUnit report must hold: a passing one without message.
struct JUnitCase {
    std::string name;
    std::string message = {};
    const char* result = nullptr;  // "failure", "error" or none
};

JUnitCase Failed(std::string name, std::string message) {
    return {std::move(name), std::move(message), "failure"};
}

// The suite's attributes that tell when and where the run ran, which differ from run to
// run: each must have its form, and reads as its name once checked.
const char* const momentAttributes[] = {"timestamp", "hostname", "time"};

bool Digits(const std::string& text, std::size_t from, std::size_t count) {
    return from + count <= text.size() &&
           std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from),
                       text.begin() + static_cast<std::ptrdiff_t>(from + count),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// "YYYY-MM-DDTHH:MM:SS", without a zone.
bool IsTimestamp(const std::string& text) {
    return text.size() == 19 && Digits(text, 0, 4) && text[4] == '-' && Digits(text, 5, 2) &&
           text[7] == '-' && Digits(text, 8, 2) && text[10] == 'T' && Digits(text, 11, 2) &&
           text[13] == ':' && Digits(text, 14, 2) && text[16] == ':' && Digits(text, 17, 2);
}

// Seconds with three decimals.
bool IsSeconds(const std::string& text) {
    const std::size_t point = text.find('.');
    return point != std::string::npos && point > 0 && Digits(text, 0, point) &&
           text.size() == point + 4 && Digits(text, point + 1, 3);
}

XmlElement MaskMoment(XmlElement report) {
    for (XmlElement& suite : report.children) {
        for (auto& [name, value] : suite.attributes) {
            if (name == "timestamp") {
                EXPECT_TRUE(IsTimestamp(value)) << value;
            } else if (name == "time") {
                EXPECT_TRUE(IsSeconds(value)) << value;
            } else if (name == "hostname") {
                EXPECT_NE(value, "");
            } else {
                continue;
            }
            value = name;
        }
    }
    return report;
}

// The whole JUnit report that cases make for gate, as its reader gives it, the moment
// attributes masked.
XmlElement JUnitReport(const std::vector<JUnitCase>& cases, const Gate& gate) {
    int failures = 0;
    int errors = 0;
    XmlElement properties{"properties", {}, {}, ""};
    std::vector<std::pair<std::string, std::string>> values{{"executable", gate.executable},
                                                            {"records", gate.records}};
    if (gate.versionFormed) {
        values.emplace_back("gameVersion", std::to_string(gate.gameVersion));
        values.emplace_back("sku", std::to_string(gate.sku));
        values.emplace_back("versionCode", Hex(gate.VersionCode()));
    }
    for (const auto& [name, value] : values) {
        properties.children.push_back({"property", {{"name", name}, {"value", value}}, {}, ""});
    }
    XmlElement suite{"testsuite", {{"name", "quorvex verify: " + gate.records}}, {properties}, ""};
    for (const char* name : momentAttributes) {
        suite.attributes.emplace_back(name, name);
    }
    for (const JUnitCase& c : cases) {
        XmlElement testCase{
            "testcase",
            {{"classname", "quorvex.verify." + gate.executableFileName}, {"name", c.name}},
            {},
            ""};
        if (c.result != nullptr) {
            testCase.children.push_back({c.result, {{"message", c.message}}, {}, c.message});
            failures += std::string(c.result) == "failure";
            errors += std::string(c.result) == "error";
        }
        suite.children.push_back(testCase);
    }
    const std::vector<std::pair<std::string, std::string>> counts{
        {"tests", std::to_string(cases.size())},
        {"failures", std::to_string(failures)},
        {"errors", std::to_string(errors)}};
    suite.attributes.insert(suite.attributes.end(), counts.begin(), counts.end());
    return {"testsuites", counts, {suite}, ""};
}

void ExpectJUnit(const XmlElement& actual, const std::vector<JUnitCase>& cases,
                 const Gate& gate = {}) {
    EXPECT_EQ(CanonicalXml(MaskMoment(actual)), CanonicalXml(JUnitReport(cases, gate)));
}

using VerifyReports = Verify;

// The records of the generation run's file, each matching its entry of funcs.txt.
const std::string listedMatches =
    R"({"index": 0, "function": "Alpha", "match": true, "differences": []},
       {"index": 1, "function": "Beta", "match": true, "differences": []},
       {"index": 2, "function": "0x40010 0x10", "match": true, "differences": []})";

// A report adds nothing to what the run prints and leaves its folder as it was; both
// reports of a matching run, with a list and without.
TEST_F(VerifyReports, AMatchingRun) {
    Generate({"-sym", "game.sym"});
    ReportFiles listed;
    ToolResult result =
        RunVerify(With({"-sym", "game.sym", "-funcs", "funcs.txt"}, listed.Options()));
    EXPECT_EQ(result.out, std::string(versionLine) + Verified(3, 3, 0));
    EXPECT_EQ(result.status, 0);
    listed.ExpectBoth();
    ExpectJson(listed.Json(),
               ComparedJson(R"("recordCount": 3, "functionCount": 3, "matched": 3, "differed": 0)",
                            0, listedMatches, ""));
    ExpectJUnit(
        listed.JUnit(),
        {{"Record 0 (\"Alpha\")"}, {"Record 1 (\"Beta\")"}, {"Record 2 (\"0x40010 0x10\")"}});
    // The JSON report is one object and a line feed.
    EXPECT_EQ(listed.JsonText().substr(0, 2), "{\n");
    EXPECT_EQ(listed.JsonText().substr(listed.JsonText().size() - 2), "}\n");

    ReportFiles alone;
    result = RunVerify(alone.Options());
    EXPECT_EQ(result.out, std::string(versionLine) + Verified(3, 3, 0));
    EXPECT_EQ(result.status, 0);
    ExpectJson(alone.Json(), ComparedJson(R"("recordCount": 3, "matched": 3, "differed": 0)", 0,
                                          R"({"index": 0, "match": true, "differences": []},
                               {"index": 1, "match": true, "differences": []},
                               {"index": 2, "match": true, "differences": []})",
                                          ""));
    ExpectJUnit(alone.JUnit(), {{"Record 0"}, {"Record 1"}, {"Record 2"}});
}

// Every kind of difference, in the order the record's line names them; function names
// with the characters that JSON and XML escape.
TEST_F(VerifyReports, EveryKindOfDifferenceWithAndWithoutAList) {
    const std::uint32_t gamma = HashAt(0x40010, 0x10);
    WriteFile(dir_.File("records.txt"),
              RecordText(0x00040007, 0x10000, 0x20, HashAt(0x10000, 0x20), 0) +
                  RecordText(versionCode, 0x10040, 0x30, HashAt(0x10040, 0x30), 5) +
                  RecordText(versionCode, 0x90000000, 0x10, HashAt(0x90000000, 0x10), 0) +
                  RecordText(versionCode, 0x40000, 0x10000, 0, 0) +
                  RecordText(versionCode, 0x40010, 0x10, gamma ^ 1, 0) +
                  RecordText(versionCode, 0x10040, 0x30, HashAt(0x10040, 0x30), 5));
    WriteFile(dir_.File("odd.sym"),
              ReadFile(dir_.File("game.sym")) + "00010000 T 00000020 Odd<&>\"']]>\r\n");
    const std::string odd = "Odd<&>\"']]>";
    WriteFile(dir_.File("odd.txt"), odd + " 0\nAlpha 5\nHigh\n0x40000 0x10000 0\nGamma\nBeta\n");
    const std::string hashNow = std::to_string(gamma);
    const std::string hashRecorded = std::to_string(gamma ^ 1);
    const std::string hashLine = "hash " + Hex(gamma ^ 1) + " recorded, " + Hex(gamma) + " now.";

    ReportFiles listed;
    ToolResult result = RunVerify(With({"-sym", "odd.sym", "-funcs", "odd.txt"}, listed.Options()));
    const std::string clauses[] = {
        "version code 0x00040007 recorded, 0x00030007 now.",
        "offset 0x00010040 recorded, 0x00010000 in the function list; length 0x00000030 "
        "recorded, 0x00000020 in the function list.",
        "offset 0x90000000 recorded, 0x90000000 in the function list, which is too large; "
        "address 0xffffffff90000000 not held by any program header.",
        "0x00010000 bytes at address 0x00040000 cannot be read from the executable.",
        hashLine,
    };
    EXPECT_EQ(result.out,
              std::string(versionLine) + "Record 0 (\"" + odd + "\") differs: " + clauses[0] +
                  "\nRecord 1 (\"Alpha\") differs: " + clauses[1] +
                  "\nRecord 2 (\"High\") differs: " + clauses[2] +
                  "\nRecord 3 (\"0x40000 0x10000\") differs: " + clauses[3] +
                  "\nRecord 4 (\"Gamma\") differs: " + clauses[4] + "\n" + Verified(6, 1, 5));
    EXPECT_EQ(result.status, 13);
    listed.ExpectBoth();
    ExpectJson(
        listed.Json(),
        ComparedJson(R"("recordCount": 6, "functionCount": 6, "matched": 1, "differed": 5)", 13,
                     R"({"index": 0, "function": "Odd<&>\"']]>", "match": false, "differences": [
                   {"field": "versionCode", "recorded": 262151, "now": 196615}]},
               {"index": 1, "function": "Alpha", "match": false, "differences": [
                   {"field": "offset", "recorded": 65600, "list": 65536},
                   {"field": "length", "recorded": 48, "list": 32}]},
               {"index": 2, "function": "High", "match": false, "differences": [
                   {"field": "offset", "recorded": 2415919104, "list": 2415919104,
                    "tooLarge": true},
                   {"field": "address", "address": 18446744071830503424}]},
               {"index": 3, "function": "0x40000 0x10000", "match": false, "differences": [
                   {"field": "bytes", "address": 262144, "length": 65536}]},
               {"index": 4, "function": "Gamma", "match": false, "differences": [
                   {"field": "hash", "recorded": )" +
                         hashRecorded + R"(, "now": )" + hashNow + R"(}]},
               {"index": 5, "function": "Beta", "match": true, "differences": []})",
                     ""));
    ExpectJUnit(listed.JUnit(), {Failed("Record 0 (\"" + odd + "\")", clauses[0]),
                                 Failed("Record 1 (\"Alpha\")", clauses[1]),
                                 Failed("Record 2 (\"High\")", clauses[2]),
                                 Failed("Record 3 (\"0x40000 0x10000\")", clauses[3]),
                                 Failed("Record 4 (\"Gamma\")", clauses[4]),
                                 {"Record 5 (\"Beta\")"}});

    // Without the list only the executable is compared: record 1 matches, record 2 only
    // lies outside the program headers.
    ReportFiles alone;
    result = RunVerify(alone.Options());
    const std::string outside = "address 0xffffffff90000000 not held by any program header.";
    EXPECT_EQ(result.out, std::string(versionLine) + "Record 0 differs: " + clauses[0] +
                              "\nRecord 2 differs: " + outside +
                              "\nRecord 3 differs: " + clauses[3] +
                              "\nRecord 4 differs: " + clauses[4] + "\n" + Verified(6, 2, 4));
    EXPECT_EQ(result.status, 13);
    ExpectJson(alone.Json(), ComparedJson(R"("recordCount": 6, "matched": 2, "differed": 4)", 13,
                                          R"({"index": 0, "match": false, "differences": [
                          {"field": "versionCode", "recorded": 262151, "now": 196615}]},
                      {"index": 1, "match": true, "differences": []},
                      {"index": 2, "match": false, "differences": [
                          {"field": "address", "address": 18446744071830503424}]},
                      {"index": 3, "match": false, "differences": [
                          {"field": "bytes", "address": 262144, "length": 65536}]},
                      {"index": 4, "match": false, "differences": [
                          {"field": "hash", "recorded": )" +
                                              hashRecorded + R"(, "now": )" + hashNow + R"(}]},
                      {"index": 5, "match": true, "differences": []})",
                                          ""));
    ExpectJUnit(alone.JUnit(), {Failed("Record 0", clauses[0]),
                                {"Record 1"},
                                Failed("Record 2", outside),
                                Failed("Record 3", clauses[3]),
                                Failed("Record 4", clauses[4]),
                                {"Record 5"}});
}

// The count line is a note of the JSON report and a failing case of its own in the JUnit
// report, whether the records matched or not.
TEST_F(VerifyReports, CountsThatDisagree) {
    Generate({"-sym", "game.sym"});
    WriteFile(dir_.File("more.txt"), "Alpha\nBeta 5\n0x40010 0x10 -1\nGamma\n");
    ReportFiles reports;
    ToolResult result =
        RunVerify(With({"-sym", "game.sym", "-funcs", "more.txt"}, reports.Options()));
    const std::string countLine = "Records file holds 3 records, function list 4 entries.";
    EXPECT_EQ(result.out, std::string(versionLine) + countLine + "\n" + Verified(3, 3, 0));
    EXPECT_EQ(result.status, 13);
    ExpectJson(reports.Json(),
               ComparedJson(R"("recordCount": 3, "functionCount": 4, "matched": 3, "differed": 0)",
                            13, listedMatches, "\"" + countLine + "\""));
    ExpectJUnit(reports.JUnit(), {{"Record 0 (\"Alpha\")"},
                                  {"Record 1 (\"Beta\")"},
                                  {"Record 2 (\"0x40010 0x10\")"},
                                  Failed("records file", countLine)});

    // One entry fewer: the record past the list has no function.
    WriteFile(dir_.File("fewer.txt"), "Alpha\nBeta 5\n");
    ReportFiles fewer;
    result = RunVerify(With({"-sym", "game.sym", "-funcs", "fewer.txt"}, fewer.Options()));
    EXPECT_EQ(result.status, 13);
    const std::string fewerLine = "Records file holds 3 records, function list 2 entries.";
    ExpectJson(fewer.Json()["records"][2], R"({"index": 2, "match": true, "differences": []})");
    ExpectJUnit(fewer.JUnit(), {{"Record 0 (\"Alpha\")"},
                                {"Record 1 (\"Beta\")"},
                                {"Record 2"},
                                Failed("records file", fewerLine)});
}

// The version-code hint is a note of the JSON report, after the count line; it only
// informs, so the JUnit report gets no case of its own for it.
TEST_F(VerifyReports, TheVersionCodeHintIsANote) {
    Generate({"-sym", "game.sym"});
    WriteFile(dir_.File("two.txt"), "Alpha\nBeta 5\n");
    ReportFiles reports;
    ToolResult result =
        RunVerify(With({"-sku", "4", "-sym", "game.sym", "-funcs", "two.txt"}, reports.Options()));
    EXPECT_EQ(result.status, 13);
    const std::string countLine = "Records file holds 3 records, function list 2 entries.";
    std::string hint = NoVersionCodeHint("0x00040007");
    hint.pop_back();
    EXPECT_EQ(reports.Json()["notes"].items.size(), 2u);
    ExpectJson(reports.Json()["notes"], "[\"" + countLine + "\", \"" + hint + "\"]");
    const std::string differs = "version code 0x00030007 recorded, 0x00040007 now.";
    ExpectJUnit(reports.JUnit(),
                {Failed("Record 0 (\"Alpha\")", differs), Failed("Record 1 (\"Beta\")", differs),
                 Failed("Record 2", differs), Failed("records file", countLine)},
                OtherSku(4));
}

TEST_F(VerifyReports, AnEmptyRecordsFile) {
    WriteFile(dir_.File("records.txt"), "");
    // Alone, an empty file differs: nothing else tells it from a file cut to nothing.
    ReportFiles alone;
    ToolResult result = RunVerify(alone.Options());
    const std::string noRecords = "Records file 'records.txt' holds no records.";
    EXPECT_EQ(result.out, std::string(versionLine) + noRecords + "\n" + Verified(0, 0, 0));
    EXPECT_EQ(result.status, 13);
    ExpectJson(alone.Json(), ComparedJson(R"("recordCount": 0, "matched": 0, "differed": 0)", 13,
                                          "", "\"" + noRecords + "\""));
    ExpectJUnit(alone.JUnit(), {Failed("records file", noRecords)});

    ReportFiles listed;
    result = RunVerify(With({"-funcs", "funcs.txt", "-sym", "game.sym"}, listed.Options()));
    const std::string countLine = "Records file holds 0 records, function list 3 entries.";
    EXPECT_EQ(result.out, std::string(versionLine) + countLine + "\n" + Verified(0, 0, 0));
    EXPECT_EQ(result.status, 13);
    ExpectJson(listed.Json(),
               ComparedJson(R"("recordCount": 0, "functionCount": 3, "matched": 0, "differed": 0)",
                            13, "", "\"" + countLine + "\""));
    ExpectJUnit(listed.JUnit(), {Failed("records file", countLine)});
}

// A run that fails before comparing still writes both reports, with the message it
// printed, so that a dashboard never shows an earlier run's result.
TEST_P(VerifySteps, ReportsHoldTheFailedStepsMessage) {
    Generate({"-sym", "game.sym"});
    WriteFile(dir_.File("version70000.txt"), "[VERSION_NUMBER] 70000\n");
    WriteFile(dir_.File("bad.txt"), "[1,2,3,4,5],\n [1,2,3,4,5]]");
    WriteFile(dir_.File("unknown.txt"), "Alpha\nAlphas\n");
    const VerifyFailure& c = GetParam();
    ReportFiles reports;
    ToolResult result = RunVerify(With(c.extra, reports.Options()));
    EXPECT_EQ(result.out, (c.versionLineFirst ? std::string(versionLine) : "") + c.out);
    EXPECT_EQ(result.status, c.status);
    reports.ExpectBoth();
    const std::string message = c.out.substr(0, c.out.size() - 1);
    // The gate is named whatever failed, its version once the version line was printed.
    Gate gate;
    for (std::size_t at = 0; at + 1 < c.extra.size(); ++at) {
        if (c.extra[at] == "-verify") {
            gate.records = c.extra[at + 1];
        } else if (c.extra[at] == "-elf" || c.extra[at] == "-ps4elf") {
            gate.executable = gate.executableFileName = c.extra[at + 1];
        } else if (c.extra[at] == "-sku") {
            gate.sku = static_cast<std::uint32_t>(std::stoi(c.extra[at + 1]));
        }
    }
    gate.versionFormed = c.versionLineFirst;
    ExpectJson(reports.Json(), "{" + JsonIdentity(gate) +
                                   "\"status\": " + std::to_string(c.status) +
                                   ", \"error\": " + JsonText(message) + "}");
    ExpectJUnit(reports.JUnit(), {{"inputs", message, "error"}}, gate);
}

// Whatever bytes a message holds, the reports are valid UTF-8 that read back as the
// message: U+FFFD for a byte that is not UTF-8, and in XML for what XML 1.0 cannot hold.
TEST_F(VerifyReports, MessagesAreEscapedAndValidUtf8) {
    Generate({"-sym", "game.sym"});
    std::string name = "bad\t<&>\"'\x01\xc3\xa9";
#ifndef _WIN32
    name += "\xff";  // Windows arguments are UTF-16 and cannot carry it
#endif
    name += ".elf";
    ReportFiles reports;
    ToolResult result = RunVerify(With({"-elf", name}, reports.Options()));
    EXPECT_EQ(result.out, std::string(versionLine) + "Failed to open file '" + name + "'\n");
    EXPECT_EQ(result.status, 5);
    std::string asUtf8 = "Failed to open file 'bad\t<&>\"'\x01\xc3\xa9";
#ifndef _WIN32
    asUtf8 += "\xef\xbf\xbd";
#endif
    asUtf8 += ".elf'";
    EXPECT_EQ(reports.Json()["error"].text, asUtf8);
    std::string inXml = asUtf8;
    inXml.replace(inXml.find('\x01'), 1, "\xef\xbf\xbd");
    // The executable's name as the gate: the file name, from "bad" to ".elf".
    std::string nameInXml = inXml.substr(inXml.find("bad"));
    nameInXml.pop_back();
    EXPECT_EQ(reports.Json()["executable"].text,
              asUtf8.substr(asUtf8.find("bad"), asUtf8.size() - asUtf8.find("bad") - 1));
    Gate gate;
    gate.executable = gate.executableFileName = nameInXml;
    ExpectJUnit(reports.JUnit(), {{"inputs", inXml, "error"}}, gate);
}

// The value of the first attribute name="..." in text replaced by the name itself.
std::string MaskAttribute(std::string text, const std::string& name) {
    const std::string opening = " " + name + "=\"";
    const std::size_t at = text.find(opening);
    if (at == std::string::npos) {
        ADD_FAILURE() << "no attribute " << name;
        return text;
    }
    const std::size_t from = at + opening.size();
    text.replace(from, text.find('"', from) - from, name);
    return text;
}

// Many records, the reports of which are far larger than any buffer of the run: the bytes
// of both reports are exactly the layout each record, count and note is written in, with
// names and messages escaped, the cases in file order and the notes after them.
TEST_F(VerifyReports, ManyRecordsAreReportedByteForByte) {
    const std::string odd = "Odd<&>\"']]>";
    WriteFile(dir_.File("odd.sym"), "00010000 T 00000020 " + odd + "\r\n");
    const std::uint32_t hash = HashAt(0x10000, 0x20);
    const std::string hashLine = "hash " + Hex(hash ^ 1) + " recorded, " + Hex(hash) + " now.";
    const std::string oddInJson = R"("Odd<&>\"']]>")";
    const std::string oddInXml = "Odd&lt;&amp;&gt;&quot;']]&gt;";
    const std::string className = "quorvex.verify.game.elf";

    const int count = 30'000;
    std::string records;
    std::string list;
    std::string lines = versionLine;
    std::string jsonRecords;
    std::string junitCases;
    int differing = 0;
    for (int index = 0; index < count; ++index) {
        const bool differs = index % 7 == 3;
        records += RecordText(versionCode, 0x10000, 0x20, differs ? hash ^ 1 : hash, 0);
        list += odd + " 0\n";
        const std::string name = "Record " + std::to_string(index);
        jsonRecords += (index == 0 ? "\n    " : ",\n    ") + std::string(R"({"index": )") +
                       std::to_string(index) + R"(, "function": )" + oddInJson + R"(, "match": )" +
                       (differs ? "false" : "true") + R"(, "differences": [)";
        junitCases += "    <testcase classname=\"" + className + "\" name=\"" + name + " (&quot;" +
                      oddInXml + "&quot;)\"";
        if (!differs) {
            jsonRecords += "]}";
            junitCases += "/>\n";
            continue;
        }
        ++differing;
        lines += name + " (\"" + odd + "\") differs: " + hashLine + "\n";
        jsonRecords += R"({"field": "hash", "recorded": )" + std::to_string(hash ^ 1) +
                       R"(, "now": )" + std::to_string(hash) + "}]}";
        junitCases += ">\n      <failure message=\"" + hashLine + "\">" + hashLine +
                      "</failure>\n    </testcase>\n";
    }
    WriteFile(dir_.File("records.txt"), records);
    WriteFile(dir_.File("many.txt"), list + odd + "\n");  // one entry more than records
    const std::string note = "Records file holds " + std::to_string(count) +
                             " records, function list " + std::to_string(count + 1) + " entries.";

    ReportFiles reports;
    ToolResult result =
        RunVerify(With({"-sym", "odd.sym", "-funcs", "many.txt"}, reports.Options()));
    EXPECT_TRUE(result.out == lines + note + "\n" + Verified(count, count - differing, differing));
    EXPECT_EQ(result.status, 13);
    reports.ExpectBoth();

    const std::string json =
        std::string("{\n  \"tool\": \"quorvex\",\n  \"version\": \"") + QUORVEX_VERSION +
        "\",\n  \"settings\": \"" + Hex(BuildSettingsFingerprint()).substr(2) +
        "\",\n  \"executable\": \"game.elf\",\n  \"recordsFile\": \"records.txt\",\n"
        "  \"versionCode\": 196615,\n  \"gameVersion\": 7,\n  \"sku\": 3,\n"
        "  \"recordCount\": " +
        std::to_string(count) + ",\n  \"functionCount\": " + std::to_string(count + 1) +
        ",\n  \"matched\": " + std::to_string(count - differing) +
        ",\n  \"differed\": " + std::to_string(differing) +
        ",\n  \"status\": 13,\n  \"records\": [" + jsonRecords + "\n  ],\n  \"notes\": [\n    \"" +
        note + "\"\n  ]\n}\n";
    EXPECT_TRUE(reports.JsonText() == json);

    const std::string counts = " tests=\"" + std::to_string(count + 1) + "\" failures=\"" +
                               std::to_string(differing + 1) + "\" errors=\"0\"";
    const std::string junit =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites" + counts +
        ">\n  <testsuite name=\"quorvex verify: records.txt\"" + counts +
        " timestamp=\"timestamp\" hostname=\"hostname\" time=\"time\">\n    <properties>\n"
        "      <property name=\"executable\" value=\"game.elf\"/>\n"
        "      <property name=\"records\" value=\"records.txt\"/>\n"
        "      <property name=\"gameVersion\" value=\"7\"/>\n"
        "      <property name=\"sku\" value=\"3\"/>\n"
        "      <property name=\"versionCode\" value=\"0x00030007\"/>\n    </properties>\n" +
        junitCases + "    <testcase classname=\"" + className +
        "\" name=\"records file\">\n      <failure message=\"" + note + "\">" + note +
        "</failure>\n    </testcase>\n  </testsuite>\n</testsuites>\n";
    std::string written = ReadFile(reports.Path("report.xml"));
    for (const char* name : momentAttributes) {
        written = MaskAttribute(written, name);
    }
    EXPECT_TRUE(written == junit);
}

#ifndef _WIN32
// The records, while the symbols are loaded, and the reports' cases wait in spool files in
// the folder for temporary files, which hold no name: the folder is left as it was. Where
// none can be made there, the records are read from their file again and the reports'
// cases are held in memory: the run and its reports are as with a folder.
TEST_F(VerifyReports, TheSpoolsLeaveNothingAndNeedNoFolder) {
    Generate({"-sym", "game.sym"});
    WriteFile(dir_.File("empty.txt"), "");
    ScratchDir temporaries;
    WriteFile(temporaries.File("kept.txt"), "kept");
    const Args verify{"-verify",  "records.txt", "-elf", "game.elf",
                      "-version", "version.txt", "-sku", "3"};
    struct Case {
        const char* name;
        std::string folder;
        Args extra;
        std::string out;
        int status;
        Names reports;
    };
    const std::string missing = temporaries.File("missing");
    const Case cases[] = {
        {"a folder",
         temporaries.Path(),
         {},
         std::string(versionLine) + Verified(3, 3, 0),
         0,
         {"report.json", "report.xml"}},
        {"no folder",
         missing,
         {},
         std::string(versionLine) + Verified(3, 3, 0),
         0,
         {"report.json", "report.xml"}},
        {"no folder, nothing compared",
         missing,
         {"-elf", "none.elf"},
         std::string(versionLine) + "Failed to open file 'none.elf'\n",
         5,
         {"report.json", "report.xml"}},
        {"no folder, no record",
         missing,
         {"-verify", "empty.txt"},
         std::string(versionLine) + "Records file 'empty.txt' holds no records.\n" +
             Verified(0, 0, 0),
         13,
         {"report.json", "report.xml"}},
    };
    std::string json;
    std::string junit;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportFiles reports;
        Args command{"/usr/bin/env", "TMPDIR=" + c.folder, ToolBinary()};
        command.insert(command.end(), verify.begin(), verify.end());
        command.insert(command.end(), c.extra.begin(), c.extra.end());
        const Args options = reports.Options();
        command.insert(command.end(), options.begin(), options.end());
        ToolResult result = RunCommand(command, dir_.Path());
        std::string out = c.out;
        for (const char* name : {"REPORT.xml", "REPORT.json"}) {
            const std::size_t at = out.find(name);
            if (at != std::string::npos) {
                out.replace(at, std::string(name).size(),
                            reports.Path(std::string("report") + (name + 6)));
            }
        }
        EXPECT_EQ(result.out, out);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(ListDir(reports.Path("")), c.reports);
        EXPECT_EQ(ListDir(temporaries.Path()), Names{"kept.txt"});
        std::string written = ReadFile(reports.Path("report.xml"));
        for (const char* name : momentAttributes) {
            written = MaskAttribute(written, name);
        }
        if (&c == &cases[0]) {
            json = ReadFile(reports.Path("report.json"));
            junit = written;
        } else if (&c == &cases[1]) {
            // The reports of cases held in memory are those of cases spooled.
            EXPECT_TRUE(ReadFile(reports.Path("report.json")) == json);
            EXPECT_TRUE(written == junit);
        }
    }
}
#endif

struct UnwritableReport {
    const char* name;
    Args reports;
    std::string message;  // printed after the run's own lines
};

// A report that cannot be written ends the run with 10 after its own lines, the closing
// line included, whatever the records gave; the other report is written all the same.
TEST_F(VerifyReports, AReportThatCannotBeWrittenEndsWith10) {
    Generate({"-sym", "game.sym"});
    // A folder beside the run's, which the run's folder check does not read as a file.
    ScratchDir elsewhere;
    const std::string folder = elsewhere.Path();
    const UnwritableReport cases[] = {
        {"missing folder",
         {"-junit", "missing/report.xml"},
         "Failed to open output file 'missing/report.xml'\n"},
        {"folder", {"-json", folder}, "Failed to open output file '" + folder + "'\n"},
        {"empty name", {"-junit", ""}, "Failed to open output file ''\n"},
        {"both",
         {"-junit", folder, "-json", "missing/report.json"},
         "Failed to open output file '" + folder +
             "'\n"
             "Failed to open output file 'missing/report.json'\n"},
    };
    for (const UnwritableReport& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* sku : {"3", "4"}) {
            ToolResult plain = RunVerify({"-sku", sku});
            ASSERT_EQ(plain.status, std::string(sku) == "3" ? 0 : 13);
            ToolResult result = RunVerify(With({"-sku", sku}, c.reports));
            EXPECT_EQ(result.out, plain.out + c.message);
            EXPECT_EQ(result.status, 10);
        }
    }

    // The report that can be written is; it tells the run's own result.
    ReportFiles reports;
    Args args = reports.Options();
    args[1] = "missing/report.xml";
    ToolResult result = RunVerify(args);
    EXPECT_EQ(result.status, 10);
    EXPECT_EQ(reports.Json()["status"].text, "0");
    EXPECT_EQ(reports.Json()["matched"].text, "3");
}

// An earlier run's report is replaced whole, by a run that fails before comparing too.
TEST_F(VerifyReports, AnEarlierReportIsReplaced) {
    Generate({"-sym", "game.sym"});
    ScratchDir folder;
    WriteFile(folder.File("report.json"), std::string(100000, ' ') + "{}");
    WriteFile(folder.File("report.xml"), std::string(100000, ' ') + "<x/>");
    Args reports{"-junit", folder.File("report.xml"), "-json", folder.File("report.json")};
    EXPECT_EQ(RunVerify(With({"-elf", "missing.elf"}, reports)).status, 5);
    EXPECT_EQ(ListDir(folder.Path()), (Names{"report.json", "report.xml"}));
    EXPECT_EQ(ParseJson(ReadFile(folder.File("report.json")))["error"].text,
              "Failed to open file 'missing.elf'");
    EXPECT_EQ(ParseXml(ReadFile(folder.File("report.xml"))).name, "testsuites");
}

// The records of the generation run's file, checked without a list.
const std::string unlistedMatches = R"({"index": 0, "match": true, "differences": []},
                                       {"index": 1, "match": true, "differences": []},
                                       {"index": 2, "match": true, "differences": []})";

// Each report names its gate: the records file and the executable as given, the
// classname with the executable's file name (after the last / or \), the version and SKU;
// the suite says when, and on which machine, the run ran.
TEST_F(VerifyReports, EachReportNamesItsGate) {
    Generate({"-sym", "game.sym"});
    Generate({"-sym", "game.sym", "-sku", "4", "-out", "records4.txt"});
    ScratchDir gateDir;
    const std::string gateRecords = gateDir.File("ps3 records.txt");
    const std::string gateElf = gateDir.File("ps3.elf");
    WriteFile(gateRecords, ReadFile(dir_.File("records.txt")));
    WriteFile(gateElf, ReadFile(dir_.File("game.elf")));
    // A path whose last separator is a backslash: on Windows the folder's file, elsewhere
    // a file of the run's folder whose name holds one.
#ifdef _WIN32
    const std::string backslashed = gateDir.Path() + "\\ps3.elf";
#else
    const std::string backslashed = "gate\\ps3.elf";
    WriteFile(dir_.File(backslashed), ReadFile(dir_.File("game.elf")));
#endif
    struct Case {
        Args extra;
        Gate gate;
    };
    auto gate = [](std::string records, std::string executable, std::string fileName,
                   std::uint32_t sku) {
        Gate named = OtherSku(sku);
        named.records = std::move(records);
        named.executable = std::move(executable);
        named.executableFileName = std::move(fileName);
        return named;
    };
    const std::string absolute = dir_.File("records.txt");
    const Case cases[] = {
        {{}, Gate{}},
        {{"-verify", gateRecords, "-elf", gateElf}, gate(gateRecords, gateElf, "ps3.elf", 3)},
        {{"-elf", backslashed}, gate("records.txt", backslashed, "ps3.elf", 3)},
        {{"-verify", absolute, "-elf", "./game.elf"}, gate(absolute, "./game.elf", "game.elf", 3)},
        {{"-verify", "records4.txt", "-sku", "4"}, gate("records4.txt", "game.elf", "game.elf", 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gate.records + " " + c.gate.executable);
        ReportFiles reports;
        const std::string before =
            FormatUtcTimestamp(std::chrono::duration_cast<std::chrono::seconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count());
        ToolResult result = RunVerify(With(c.extra, reports.Options()));
        const std::string after =
            FormatUtcTimestamp(std::chrono::duration_cast<std::chrono::seconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count());
        EXPECT_EQ(result.status, 0) << result.out;
        ExpectJson(reports.Json(), ComparedJson(R"("recordCount": 3, "matched": 3, "differed": 0)",
                                                0, unlistedMatches, "", c.gate));
        ExpectJUnit(reports.JUnit(), {{"Record 0"}, {"Record 1"}, {"Record 2"}}, c.gate);

        // The run started between the two readings of the clock, which the timestamp
        // gives in UTC to the second: in this form, text order is time order.
        const XmlElement report = reports.JUnit();
        const XmlElement& suite = report.children.at(0);
        EXPECT_LE(before, suite.Attribute("timestamp"));
        EXPECT_LE(suite.Attribute("timestamp"), after);
#ifdef __linux__
        std::string host = ReadFile("/proc/sys/kernel/hostname");
        host.pop_back();
        EXPECT_EQ(suite.Attribute("hostname"), host);
#endif
        // The properties come first, before any case.
        EXPECT_EQ(suite.children.at(0).name, "properties");
    }
}

// The suite's timestamp: the UTC date and time, to the second, without a zone.
TEST(ReportTimestamp, IsUtcToTheSecondWithoutAZone) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "1970-01-01T00:00:00"},          {-1, "1969-12-31T23:59:59"},
        {951782400, "2000-02-29T00:00:00"},  {1700000000, "2023-11-14T22:13:20"},
        {4102444799, "2099-12-31T23:59:59"},
    };
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(FormatUtcTimestamp(seconds), text) << seconds;
    }
}

struct ReportClash {
    Args extra;          // the reports and any inputs beyond the fixture's
    std::string report;  // the report refused
    const char* kind;    // what else it is
};

void PrintTo(const ReportClash& c, std::ostream* os) {
    for (const std::string& argument : c.extra) {
        *os << argument << ' ';
    }
}

// A report never replaces what the run reads, nor the other report: the same file by any
// path (links included), or a file not there yet by the same name, is a command-line
// error before anything is read (no version line), only the first refusal printed, and
// nothing is written. Every file in the folder stays as it was (RunVerify checks).
TEST_F(VerifyReports, AReportNeverNamesAnInputOrTheOtherReport) {
    Generate({"-sym", "game.sym"});
    WriteFile(dir_.File("r.xml"), "<earlier/>\n");
    for (const char* name :
         {"records.txt", "game.elf", "funcs.txt", "version.txt", "game.sym", "game.map", "r.xml"}) {
        const std::string link = std::string(name) + ".link";
#ifdef _WIN32
        std::filesystem::create_hard_link(dir_.File(name), dir_.File(link));
#else
        std::filesystem::create_symlink(name, dir_.File(link));
#endif
    }
    const std::string absolute = dir_.File("records.txt");
    const ReportClash cases[] = {
        {{"-junit", "records.txt"}, "records.txt", "the records file"},
        {{"-junit", "records.txt.link"}, "records.txt.link", "the records file"},
        {{"-json", "./records.txt"}, "./records.txt", "the records file"},
        {{"-json", absolute}, absolute, "the records file"},
        {{"-json", "game.elf"}, "game.elf", "the executable"},
        {{"-junit", "game.elf.link"}, "game.elf.link", "the executable"},
        {{"-funcs", "funcs.txt", "-junit", "funcs.txt"}, "funcs.txt", "the function list"},
        {{"-funcs", "funcs.txt", "-json", "funcs.txt.link"}, "funcs.txt.link", "the function list"},
        // Neither there: the names as given.
        {{"-funcs", "missing.txt", "-json", "missing.txt"}, "missing.txt", "the function list"},
        {{"-junit", "version.txt"}, "version.txt", "the version file"},
        {{"-json", "version.txt.link"}, "version.txt.link", "the version file"},
        {{"-sym", "game.sym", "-junit", "game.sym"}, "game.sym", "a symbol file"},
        {{"-sym", "game.sym", "-json", "game.sym.link"}, "game.sym.link", "a symbol file"},
        {{"-map", "game.map", "-json", "game.map"}, "game.map", "a symbol file"},
        {{"-map", "game.map", "-junit", "game.map.link"}, "game.map.link", "a symbol file"},
        {{"-junit", "new.xml", "-json", "new.xml"}, "new.xml", "the other report"},
        {{"-junit", "r.xml", "-json", "r.xml.link"}, "r.xml", "the other report"},
        // The first report on the command line is tested first, and each against the
        // inputs in order before the other report.
        {{"-json", "records.txt", "-junit", "game.elf"}, "records.txt", "the records file"},
        {{"-junit", "game.elf", "-json", "records.txt"}, "game.elf", "the executable"},
        {{"-junit", "records.txt", "-json", "records.txt"}, "records.txt", "the records file"},
        {{"-funcs", "version.txt", "-json", "version.txt"}, "version.txt", "the function list"},
        {{"-sym", "game.sym", "-junit", "game.sym", "-json", "game.sym"},
         "game.sym",
         "a symbol file"},
    };
    for (const ReportClash& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c));
        ToolResult result = RunVerify(c.extra);
        EXPECT_EQ(result.out, "Report file '" + c.report + "' is also " + c.kind +
                                  " of this run.\n" + usageBanner);
        EXPECT_EQ(result.status, exitStatusOfMinusOne);
    }
}

// The refusal comes after the missing inputs and the unknown options; a character device
// takes both reports.
TEST_F(VerifyReports, TheRefusalFollowsTheOtherCommandLineTests) {
    Generate({"-sym", "game.sym"});
    ToolResult missing = RunTool(
        {"-verify", "records.txt", "-version", "version.txt", "-sku", "3", "-junit", "records.txt"},
        dir_.Path());
    EXPECT_EQ(missing.out, std::string("Missing elf filename\n") + usageBanner);
    EXPECT_EQ(missing.status, exitStatusOfMinusOne);
    ToolResult unknown = RunVerify({"-junit", "records.txt", "-stray"});
    EXPECT_EQ(unknown.out, UnknownOptionLine("-stray") +
                               "A verify run refuses unknown options: the records were not "
                               "checked.\n" +
                               usageBanner);
#ifdef _WIN32
    const char* nullDevice = "NUL";
#else
    const char* nullDevice = "/dev/null";
#endif
    ToolResult null = RunVerify({"-junit", nullDevice, "-json", nullDevice});
    EXPECT_EQ(null.out, std::string(versionLine) + Verified(3, 3, 0));
    EXPECT_EQ(null.status, 0);
}

// A typo must not let a gate pass: a verify run with an argument it does not know checks
// nothing and writes no report, wherever the argument stands; an earlier report stays.
TEST_F(VerifyReports, AnUnknownOptionChecksNothingAndLeavesTheReports) {
    Generate({"-sym", "game.sym"});
    ScratchDir folder;
    const std::string earlier = "{\"status\": 13}\n";
    WriteFile(folder.File("report.json"), earlier);
    const Args reports{"-junit", folder.File("report.xml"), "-json", folder.File("report.json")};
    const std::string refusal =
        "A verify run refuses unknown options: the records were not checked.\n";
    for (const Args& typo : {Args{"-fucns", "funcs.txt"}, Args{"-sym", "game.sym", "-codeonly2"}}) {
        SCOPED_TRACE(typo[0]);
        ToolResult result = RunVerify(With(reports, typo));
        std::string unknown;
        for (const std::string& argument : typo) {
            if (argument != "-sym" && argument != "game.sym") {
                unknown += UnknownOptionLine(argument.c_str());
            }
        }
        EXPECT_EQ(result.out, unknown + refusal + usageBanner);
        EXPECT_EQ(result.status, exitStatusOfMinusOne);
        EXPECT_EQ(ListDir(folder.Path()), Names{"report.json"});
        EXPECT_EQ(ReadFile(folder.File("report.json")), earlier);
    }
    // Spelled right, the same run checks the records.
    ToolResult spelled = RunVerify(With(reports, {"-funcs", "funcs.txt", "-sym", "game.sym"}));
    EXPECT_EQ(spelled.status, 0) << spelled.out;
}

// The generation and dummy runs still go on past an unknown argument.
TEST_F(Verify, OnlyTheVerifyRunRefusesUnknownOptions) {
    Generate({"-sym", "game.sym", "-stray"});
    ToolResult dummy =
        RunTool({"-dummyCRCs", "1", "2", "-seed", "5", "-stray", "-out", "d.txt"}, dir_.Path());
    EXPECT_EQ(dummy.status, 0) << dummy.out;
    EXPECT_EQ(dummy.out.substr(0, UnknownOptionLine("-stray").size()), UnknownOptionLine("-stray"));
}

#ifndef _WIN32
TEST_F(VerifyReports, AFullDeviceIsAWriteFailure) {
    Generate({"-sym", "game.sym"});
    Args command{ToolBinary(),  "-verify", "records.txt", "-elf",  "game.elf", "-version",
                 "version.txt", "-sku",    "3",           "-json", "/dev/full"};
    if (!RunUnprivileged(command, dir_.Path())) {
        GTEST_SKIP() << unprivilegedSkip;
    }
    ToolResult result = RunCommand(command, dir_.Path());
    EXPECT_EQ(result.out, std::string(versionLine) + Verified(3, 3, 0) +
                              "Failed to write output file '/dev/full'\n");
    EXPECT_EQ(result.status, 10);
}
#endif

// Only the verify run writes reports, and not when its command line fails.
TEST(VerifyReportOptions, OnlyAVerifyRunThatStartsWritesThem) {
    ScratchDir dir;
    const Args reports{"-junit", "r.xml", "-json", "r.json"};
    const Args runs[] = {
        {"-dummyCRCs", "1", "2", "-seed", "5", "-out", "d.txt"},
        {"-crc", "d.txt"},
        {"-decode", "d.txt"},
        {"--version"},
    };
    for (const Args& run : runs) {
        SCOPED_TRACE(run[0]);
        ToolResult plain = RunTool(run, dir.Path());
        ToolResult result = RunTool(With(reports, run), dir.Path());
        EXPECT_EQ(result.out, plain.out);
        EXPECT_EQ(result.status, plain.status);
        EXPECT_EQ(ListDir(dir.Path()), Names{"d.txt"});
    }
    ToolResult missing = RunTool(With({"-verify", "d.txt", "-elf", "e"}, reports), dir.Path());
    EXPECT_EQ(missing.out, std::string("Missing version filename\n") + usageBanner);
    EXPECT_EQ(missing.status, exitStatusOfMinusOne);
    ToolResult lacking = RunTool({"-verify", "d.txt", "-json"}, dir.Path());
    EXPECT_EQ(lacking.out,
              UnknownOptionLine("-json") +
                  "A verify run refuses unknown options: the records were not checked.\n" +
                  usageBanner);
    EXPECT_EQ(ListDir(dir.Path()), Names{"d.txt"});
}

// The inputs are tested in the generation run's order, without -funcs and -out.
TEST(VerifyCommandLine, MissingInputsAreCommandLineErrors) {
    struct Case {
        Args args;
        std::string out;
    };
    const std::string unknownVerify = "Unknown option or missing parameter for option '-verify'\n";
    const std::string verifyRefusesUnknown =
        "A verify run refuses unknown options: the records were not checked.\n";
    const Case cases[] = {
        {{"-verify", "r.txt"}, "Missing elf filename\n"},
        {{"-verify", "r.txt", "-version", "v", "-sku", "1"}, "Missing elf filename\n"},
        {{"-verify", "r.txt", "-elf", "e", "-sku", "1"}, "Missing version filename\n"},
        {{"-verify", "r.txt", "-elf", "e", "-version", "v"}, "Missing SKU identifier\n"},
        {{"-verify", "r.txt", "-elf", "e", "-version", "v", "-sku"},
         "Unknown option or missing parameter for option '-sku'\n" + verifyRefusesUnknown},
        {{"-elf", "e", "-version", "v", "-sku", "1", "-verify"},
         unknownVerify + "Missing output filename\n"},
        {{"-verify", "", "-elf", "e", "-version", "v", "-sku", "1"}, "Missing output filename\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        ScratchDir dir;
        ToolResult result = RunTool(c.args, dir.Path());
        EXPECT_EQ(result.out, c.out + usageBanner);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, exitStatusOfMinusOne);
        EXPECT_EQ(ListDir(dir.Path()), Names{});
    }
}

// The verify run takes -elfSymbols and -codeOnly as the generation run does.
using VerifyExecutableSymbols = WithExecutableSymbols<Verify>;

TEST_F(VerifyExecutableSymbols, TheExecutablesSymbolsAndTheGuard) {
    Generate({"-elfSymbols"});
    ASSERT_EQ(ReadFile(dir_.File("records.txt")), ExpectedRecords());
    const Args variants[] = {
        {"-elfSymbols", "-funcs", "funcs.txt", "-codeOnly"},
        {"-codeOnly", "-elfSymbols"},
        {"-codeOnly"},
    };
    for (const Args& extra : variants) {
        SCOPED_TRACE(extra.size());
        ToolResult result = RunVerify(extra);
        EXPECT_EQ(result.out, std::string(versionLine) + Verified(3, 3, 0));
        EXPECT_EQ(result.status, 0);
    }
    ToolResult verbose = RunVerify({"-elfSymbols", "-funcs", "funcs.txt", "-verbose"});
    EXPECT_EQ(verbose.out, std::string(versionLine) + "Parsed 3 functions from \"funcs.txt\"\n" +
                               "Parsed 10 symbols from \"game.elf\"\n" + Verified(3, 3, 0));

    // Relative to Beta's code, Alpha's record holds a negative offset.
    Generate({"-elfSymbols", "-relativeto", "Beta"});
    ASSERT_EQ(ReadFile(dir_.File("records.txt")), ExpectedRecords(0x10040));
    for (const Args& extra :
         {Args{"-elfSymbols", "-relativeto", "Beta", "-codeOnly"},
          Args{"-elfSymbols", "-relativeto", "Beta", "-codeOnly", "-funcs", "funcs.txt"}}) {
        SCOPED_TRACE(extra.size());
        ToolResult result = RunVerify(extra);
        EXPECT_EQ(result.out, std::string(versionLine) + Verified(3, 3, 0));
        EXPECT_EQ(result.status, 0);
    }
}

// A record's range that fails the guard ends the run before any record is compared, with
// the message as the reports' error; the record is named by its list entry, else by its
// index.
TEST_F(VerifyExecutableSymbols, TheGuardFailsARecordBeforeComparing) {
    WriteFile(dir_.File("funcs.txt"), "Alpha\ntable\nBeta 5\n");
    Generate({"-elfSymbols"});
    WriteFile(dir_.File("one.txt"), "Alpha\n");
    // Without the guard the records match: they hash what the list names.
    ToolResult plain = RunVerify({"-elfSymbols", "-funcs", "funcs.txt"});
    EXPECT_EQ(plain.out, std::string(versionLine) + Verified(3, 3, 0));
    EXPECT_EQ(plain.status, 0);

    struct Case {
        Args extra;
        std::string message;
    };
    const Case cases[] = {
        {{"-elfSymbols", "-funcs", "funcs.txt"},
         GuardLine("table", tableVaddr, 0x10, writableReason)},
        {{}, GuardLine("Record 1", tableVaddr, 0x10, writableReason)},
        {{"-elfSymbols", "-funcs", "one.txt"},
         GuardLine("Record 1", tableVaddr, 0x10, writableReason)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ReportFiles reports;
        ToolResult result = RunVerify(With(With(c.extra, {"-codeOnly"}), reports.Options()));
        EXPECT_EQ(result.out, versionLine + c.message);
        EXPECT_EQ(result.status, 8);
        reports.ExpectBoth();
        JsonValue error;
        error.kind = JsonValue::Kind::String;
        error.text = c.message.substr(0, c.message.size() - 1);
        ExpectJson(reports.Json(), "{" + JsonIdentity() +
                                       "\"status\": 8, \"error\": " + CanonicalJson(error) + "}");
        ExpectJUnit(reports.JUnit(), {{"inputs", error.text, "error"}});
    }

    // Offsets are signed: relative offsets read without -relativeto lie below address 0.
    Generate({"-elfSymbols", "-relativeto", "Beta"});
    ToolResult absolute = RunVerify({"-codeOnly"});
    EXPECT_EQ(absolute.out,
              versionLine + GuardLine("Record 0", 0xFFFFFFFFFFFFFFC0, 0x20, notExecutableReason));
    EXPECT_EQ(absolute.status, 8);
}

}  // namespace
}  // namespace quorvex::testing

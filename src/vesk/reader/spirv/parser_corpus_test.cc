// Copyright 2026 The vesk Authors
//
// Every module of the SPIR-V corpus (real shaders compiled by glslang) goes through the whole
// reader. Each must end in one of three ways: a valid program whose WGSL text reads back to the
// same text; exactly one Reader error, for what WGSL cannot express; or only the derivative
// uniformity error, in which case the module loads valid with that rule relaxed.

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/program.h"
#include "vesk/reader/spirv/corpus_test_support.h"
#include "vesk/reader/spirv/parser.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/source.h"
#include "vesk/utils/corpus_test_support.h"
#include "vesk/utils/ice.h"
#include "vesk/writer/wgsl/generator.h"

namespace vesk::reader::spirv {
namespace {

using test::ReadSpirvCorpusModule;
using test::SpirvCorpusDir;
using test::SpirvCorpusFiles;

// @returns `text` without its `/* @offset(n) */` comment lines
std::string WithoutOffsetComments(const std::string& text) {
    std::istringstream in(text);
    std::string out;
    std::string line;
    while (std::getline(in, line)) {
        const auto first = line.find_first_not_of(' ');
        if (first != std::string::npos && line.compare(first, 11, "/* @offset(") == 0) {
            continue;
        }
        out += line + "\n";
    }
    return out;
}

// The WGSL writer prints a negative literal as `-1.0f`, which reads back as the negation of
// 1.0f and is then printed `-(1.0f)`.
// @returns `text` with each negation of a literal written as the negative literal
std::string WithNegativeLiterals(const std::string& text) {
    static const std::regex kNegatedLiteral(R"(-\(([0-9][0-9a-zA-Z.+\-]*)\))");
    return std::regex_replace(text, kNegatedLiteral, "-$1");
}

// @returns the first line at which `a` and `b` differ, with both versions of it
std::string FirstDifference(const std::string& a, const std::string& b) {
    std::istringstream in_a(a);
    std::istringstream in_b(b);
    std::string line_a;
    std::string line_b;
    for (size_t line = 1;; line++) {
        const bool more_a = static_cast<bool>(std::getline(in_a, line_a));
        const bool more_b = static_cast<bool>(std::getline(in_b, line_b));
        if (!more_a || !more_b || line_a != line_b) {
            return "line " + std::to_string(line) + ":\n  " + line_a + "\n  " + line_b;
        }
    }
}

// How a program's WGSL text fared on the way back.
enum class RoundTrip { kSame, kNegativeLiterals, kFailed };

// Writes the program as WGSL, reads and resolves the text, and writes it again.
// @param failure receives what went wrong, for kFailed
RoundTrip CheckRoundTrip(const Program& program, std::string* failure) {
    const writer::wgsl::Result first = writer::wgsl::Generate(&program, writer::wgsl::Options{});
    if (!first.success) {
        *failure = "WGSL writer failed: " + first.error;
        return RoundTrip::kFailed;
    }
    Source::File file("reread.wgsl", first.wgsl);
    Program reread = reader::wgsl::Parse(&file);
    if (!reread.IsValid()) {
        *failure =
            "WGSL output does not re-read: " + reread.Diagnostics().Str() + "\n" + first.wgsl;
        return RoundTrip::kFailed;
    }
    const writer::wgsl::Result second = writer::wgsl::Generate(&reread, writer::wgsl::Options{});
    if (!second.success) {
        *failure = "WGSL writer failed on the re-read program: " + second.error;
        return RoundTrip::kFailed;
    }
    const std::string a = WithoutOffsetComments(first.wgsl);
    const std::string b = WithoutOffsetComments(second.wgsl);
    if (a == b) {
        return RoundTrip::kSame;
    }
    if (a == WithNegativeLiterals(b)) {
        return RoundTrip::kNegativeLiterals;
    }
    *failure = "WGSL output changed on the round trip at " + FirstDifference(a, b);
    return RoundTrip::kFailed;
}

// @returns true when the program's only error is the uniformity analysis's requirement of
// uniform control flow (with its notes)
bool OnlyUniformityError(const Program& program) {
    size_t errors = 0;
    bool uniformity = false;
    for (const auto& diagnostic : program.Diagnostics()) {
        if (diagnostic.severity != diag::Severity::kError) {
            continue;
        }
        errors++;
        uniformity = diagnostic.system == diag::System::Resolver &&
                     diagnostic.message.find("must only be called from uniform control flow") !=
                         std::string::npos;
    }
    return errors == 1 && uniformity;
}

// @returns the first line of the program's only Reader error, or an empty text when it has
// other errors
std::string OnlyReaderError(const Program& program) {
    if (program.Diagnostics().ErrorCount() != 1) {
        return "";
    }
    for (const auto& diagnostic : program.Diagnostics()) {
        if (diagnostic.severity == diag::Severity::kError &&
            diagnostic.system == diag::System::Reader) {
            return diagnostic.message.substr(0, diagnostic.message.find('\n'));
        }
    }
    return "";
}

// The internal errors reported while a module is processed.
std::vector<std::string>& InternalErrors() {
    static std::vector<std::string> errors;
    return errors;
}

void RecordInternalError(const diag::List& diagnostics) {
    InternalErrors().push_back(diagnostics.Str());
}

// Installs RecordInternalError for the lifetime of the object.
class RecordInternalErrors {
  public:
    RecordInternalErrors() { SetIceReporter(RecordInternalError); }
    ~RecordInternalErrors() { SetIceReporter(nullptr); }
};

// The start of a Reader error up to its first ':' (or the whole first line), which names the
// kind of failure without the instruction.
std::string ErrorKind(const std::string& message) {
    const auto colon = message.find(':');
    return colon == std::string::npos ? message : message.substr(0, colon);
}

// The modules of the corpus that do not load with the default options, each with the first line
// of its one error. Every other module loads. A module that starts or stops loading, or whose
// error changes, fails the test, which then prints the table as it stands.
const std::map<std::string, std::string>& RefusedModules() {
    static const std::map<std::string, std::string> modules = {
#include "vesk/reader/spirv/refused_corpus_modules.inl"
    };
    return modules;
}

// @returns `text` as a C++ string literal
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

TEST(SpirvReaderCorpusTest, EveryModuleLoadsOrIsRejectedOnce) {
    VESK_REQUIRE_CORPUS();
    const auto files = SpirvCorpusFiles();
    ASSERT_EQ(files.size(), 293u) << "corpus not found in " << SpirvCorpusDir();
    // Per module: empty when it loads, else the first line of its first error.
    std::map<std::string, std::string> outcomes;
    size_t valid = 0;
    size_t relaxed = 0;
    std::map<std::string, size_t> reader_errors;
    size_t rejected = 0;
    std::vector<std::string> defects;
    std::vector<std::string> negative_literals;
    auto check_round_trip = [&](const std::string& name, const Program& program) {
        std::string failure;
        switch (CheckRoundTrip(program, &failure)) {
            case RoundTrip::kSame:
                break;
            case RoundTrip::kNegativeLiterals:
                negative_literals.push_back(name);
                break;
            case RoundTrip::kFailed:
                defects.push_back(name + ": " + failure);
                break;
        }
    };
    RecordInternalErrors record_internal_errors;
    auto check_module = [&](const std::string& name) {
        const auto words = ReadSpirvCorpusModule(name);
        Program program = Parse(words, Options{});
        outcomes[name] = test::FirstErrorLine(program);
        if (program.IsValid()) {
            valid++;
            check_round_trip(name, program);
            return;
        }
        if (const std::string error = OnlyReaderError(program); !error.empty()) {
            rejected++;
            reader_errors[ErrorKind(error)]++;
            return;
        }
        if (OnlyUniformityError(program)) {
            Options options;
            options.relax_derivative_uniformity = true;
            Program relaxed_program = Parse(words, options);
            if (!relaxed_program.IsValid()) {
                defects.push_back(name + ": not valid with derivative uniformity relaxed: " +
                                  relaxed_program.Diagnostics().Str());
                return;
            }
            relaxed++;
            check_round_trip(name + " (relaxed)", relaxed_program);
            return;
        }
        defects.push_back(name + ": " + program.Diagnostics().Str());
    };
    for (const auto& name : files) {
        InternalErrors().clear();
        check_module(name);
        for (const auto& ice : InternalErrors()) {
            defects.push_back(name + ": internal error: " + ice);
        }
    }

    std::vector<std::pair<size_t, std::string>> common;
    for (const auto& [kind, count] : reader_errors) {
        common.emplace_back(count, kind);
    }
    std::sort(common.rbegin(), common.rend());
    std::cout << "SPIR-V corpus: " << files.size() << " modules, " << valid << " valid, " << relaxed
              << " valid with derivative uniformity relaxed, " << rejected
              << " rejected with one Reader error, " << defects.size() << " defects\n";
    for (const auto& [count, kind] : common) {
        std::cout << "  " << count << " x " << kind << "\n";
    }
    std::cout << "  " << negative_literals.size()
              << " round trips write a negative literal back as a negation:";
    for (const auto& name : negative_literals) {
        std::cout << " " << name;
    }
    std::cout << "\n";

    // The modules that load and the error of each other one, as pinned.
    size_t loaded = 0;
    bool as_pinned = true;
    for (const auto& [name, error] : outcomes) {
        loaded += error.empty() ? 1 : 0;
        const auto pinned = RefusedModules().find(name);
        const std::string expected = pinned == RefusedModules().end() ? "" : pinned->second;
        if (error != expected) {
            as_pinned = false;
            ADD_FAILURE() << name
                          << (expected.empty() ? " loads no more"
                                               : " was refused with \"" + expected + "\"")
                          << (error.empty() ? ", it loads now"
                                            : ", now it is refused with \"" + error + "\"");
        }
    }
    for (const auto& [name, error] : RefusedModules()) {
        EXPECT_EQ(outcomes.count(name), 1u) << name << " is not in the corpus";
    }
    EXPECT_EQ(loaded, files.size() - RefusedModules().size());
    if (!as_pinned) {
        std::cout << "The refused modules as they stand, for refused_corpus_modules.inl:\n";
        for (const auto& [name, error] : outcomes) {
            if (!error.empty()) {
                std::cout << "{" << Quoted(name) << ",\n " << Quoted(error) << "},\n";
            }
        }
    }

    // Defects whose cause lies outside the image, atomic, barrier and call translation, each
    // with its cause. A module that leaves this list must be taken off it.
    const std::map<std::string, std::string> known = {};
    std::set<std::string> seen;
    for (const auto& defect : defects) {
        const std::string name = defect.substr(0, defect.find(".spv") + 4);
        seen.insert(name);
        if (known.count(name) == 0) {
            ADD_FAILURE() << defect;
        }
    }
    for (const auto& [name, cause] : known) {
        EXPECT_TRUE(seen.count(name))
            << name << " loads now (" << cause << "): take it off the list";
    }
}

}  // namespace
}  // namespace vesk::reader::spirv

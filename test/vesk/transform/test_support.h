#ifndef SRC_VESK_TRANSFORM_TEST_SUPPORT_H_
#define SRC_VESK_TRANSFORM_TEST_SUPPORT_H_

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/node.h"
#include "vesk/diag/diagnostic.h"
#include "vesk/program.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/sem/info.h"
#include "vesk/source.h"
#include "vesk/transform/data.h"
#include "vesk/transform/fresh_resolve_check.h"
#include "vesk/transform/node_walk.h"
#include "vesk/transform/transform.h"
#include "vesk/utils/ice.h"
#include "vesk/utils/ice_test_support.h"
#include "vesk/writer/wgsl/generator.h"

namespace vesk::transform::test {

/// Records the newest message of every internal-error report while it lives.
using IceRecorder = ::vesk::test::ExpectedIces;

/// Sets the chains' checking mode while it lives.
class ScopedChainChecking {
  public:
    explicit ScopedChainChecking(bool on) : was_on_(ChainChecking()) { SetChainChecking(on); }
    ~ScopedChainChecking() { SetChainChecking(was_on_); }

  private:
    const bool was_on_;
};

/// @returns the class name and source position of each node of `program`, in the order the
/// nodes were made
inline std::vector<std::string> NodesOf(const Program& program) {
    std::vector<std::string> nodes;
    for (const ast::Node* node : program.ASTNodes().Objects()) {
        const Source::Location& at = node->source.range.begin;
        nodes.push_back(std::string(node->TypeInfo().name) + "@" + std::to_string(at.line) + ":" +
                        std::to_string(at.column));
    }
    return nodes;
}

/// @returns the names of the symbols of `program`, by their numbers
inline std::vector<std::string> SymbolsOf(const Program& program) {
    std::vector<std::pair<uint32_t, std::string>> symbols;
    program.Symbols().Foreach([&](Symbol s) { symbols.emplace_back(s.Value(), s.Name()); });
    std::sort(symbols.begin(), symbols.end());
    std::vector<std::string> names;
    for (auto& [value, name] : symbols) {
        names.push_back(std::to_string(value) + ":" + name);
    }
    return names;
}

/// A transform whose Apply() runs a function given by the test.
class FnTransform : public Transform {
  public:
    /// The function run by Apply()
    using Fn = std::function<std::optional<Program>(const Program*, const DataMap&, DataMap&)>;

    /// Constructor
    /// @param fn the function run by Apply()
    explicit FnTransform(Fn fn) : fn_(std::move(fn)) {}

    std::optional<Program> Apply(const Program* src,
                                 const DataMap& inputs,
                                 DataMap& outputs) const override {
        return fn_(src, inputs, outputs);
    }

  private:
    Fn fn_;
};

/// The base fixture of the transform tests: parses WGSL, writes programs as WGSL and records
/// internal errors.
class TransformTestBase {
  public:
    /// Parses `wgsl` into a program; the source text lives as long as the fixture.
    /// @returns the program
    Program Parse(const std::string& wgsl) {
        files_.push_back(std::make_unique<Source::File>("test.wgsl", wgsl));
        return reader::wgsl::Parse(files_.back().get());
    }

    /// @returns true when `program` was resolved: building a Program from a builder runs the
    /// resolver, which records the module's semantic node
    static bool IsResolved(const Program& program) { return program.Sem().Module() != nullptr; }

    /// @returns `program` written as WGSL, or the writer's errors
    static std::string Str(const Program& program) {
        auto result = writer::wgsl::Generate(&program, writer::wgsl::Options{});
        return result.success ? result.wgsl : "<writer error> " + result.error;
    }

    /// @returns the messages of the errors of `program`, one per line
    static std::string Errors(const Program& program) {
        std::string out;
        for (const diag::Diagnostic& d : program.Diagnostics()) {
            out += d.message + "\n";
        }
        return out;
    }

    /// @returns the syntax-tree nodes of class T (or a subclass) of `program`, in allocation
    /// order
    template <typename T>
    static std::vector<const T*> Find(const Program& program) {
        std::vector<const T*> out;
        ForEachNode<T>(program, [&](const T* t) { out.push_back(t); });
        return out;
    }

    /// @returns the calls of the function `name` in `program`, in allocation order
    static std::vector<const ast::CallExpression*> Calls(const Program& program,
                                                         const std::string& name) {
        std::vector<const ast::CallExpression*> out;
        for (auto* call : Find<ast::CallExpression>(program)) {
            if (call->target->identifier->symbol.Name() == name) {
                out.push_back(call);
            }
        }
        return out;
    }

    /// Re-reads `wgsl`, the written output of a transform: it must load as a valid program, and
    /// writing that program must give the same text, except that a negative literal made by a
    /// transform comes back as a negation (`-(1)`); the round trip after that must be stable.
    /// Failures are reported as non-fatal test failures.
    void ExpectReReads(const std::string& wgsl) {
        Program again = Parse(wgsl);
        EXPECT_TRUE(again.IsValid()) << "the output does not re-read as a valid program:\n"
                                     << Errors(again) << "output:\n"
                                     << wgsl;
        if (!again.IsValid()) {
            return;
        }
        const std::string second = Str(again);
        if (second == wgsl) {
            return;
        }
        Program third = Parse(second);
        EXPECT_TRUE(third.IsValid()) << Errors(third);
        EXPECT_EQ(Str(third), second) << "the re-read output is not stable; first output:\n"
                                      << wgsl;
    }

    /// Parses `wgsl` (it must be valid), runs `transform` on it with `inputs` and returns the
    /// written result, or "<skipped>" when the transform declines. A result must be valid
    /// (otherwise the text is "<invalid> " followed by its errors) and re-read (ExpectReReads).
    /// The result records are kept in `outputs`.
    std::string RunTransform(const Transform& transform,
                             const std::string& wgsl,
                             const DataMap& inputs = {}) {
        Program src = Parse(wgsl);
        EXPECT_TRUE(src.IsValid()) << "the input is not valid:\n" << Errors(src);
        if (!src.IsValid()) {
            return "<invalid input> " + Errors(src);
        }
        outputs = DataMap{};
        std::optional<Program> result = transform.Apply(&src, inputs, outputs);
        if (!result) {
            return "<skipped>";
        }
        if (!result->IsValid()) {
            return "<invalid> " + Errors(*result);
        }
        std::string text = Str(*result);
        ExpectReReads(text);
        return text;
    }

    /// The result records of the latest RunTransform()
    DataMap outputs;

    /// Records internal errors
    IceRecorder ices;

  private:
    std::vector<std::unique_ptr<Source::File>> files_;
};

}  // namespace vesk::transform::test

#endif  // SRC_VESK_TRANSFORM_TEST_SUPPORT_H_

#ifndef SRC_VESK_AST_TEST_SUPPORT_H_
#define SRC_VESK_AST_TEST_SUPPORT_H_

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/clone_context.h"
#include "vesk/diag/diagnostic.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/utils/ice.h"

namespace vesk::ast {

/// Records the message of every internal compiler error raised while it lives.
class IceRecorder {
  public:
    IceRecorder() {
        Messages().clear();
        SetIceReporter(&Record);
    }
    ~IceRecorder() { SetIceReporter(nullptr); }

    /// @returns the messages recorded so far, and forgets them
    std::vector<std::string> Take() { return std::move(Messages()); }

  private:
    static std::vector<std::string>& Messages() {
        static std::vector<std::string> messages;
        return messages;
    }
    static void Record(const diag::List& list) {
        const diag::Diagnostic* last = nullptr;
        for (auto& d : list) {
            last = &d;
        }
        Messages().push_back(last ? last->message : "<empty list>");
    }
};

/// A builder with short-hands for the nodes that the syntax-tree tests need.
class AstHelper {
  public:
    /// @returns an identifier expression of `name` at `src`
    const IdentifierExpression* Name(const std::string& name, const Source& src = {}) {
        return b.Expr(b.Ident(src, name));
    }

    /// @returns a Source at the given line and column
    static Source At(uint32_t line, uint32_t column) {
        Source src;
        src.range.begin = {line, column};
        src.range.end = {line, column + 1};
        return src;
    }

    /// Moves `b` into a program (without resolving) and clones `node` into `dst`.
    template <typename T>
    const T* CloneIntoDst(const T* node) {
        b.SetResolveOnBuild(false);
        program = std::make_unique<Program>(std::move(b));
        CloneContext ctx(&dst, program.get());
        return ctx.Clone(node);
    }

    ProgramBuilder b;
    ProgramBuilder dst;
    std::unique_ptr<Program> program;
};

/// The fixture of the syntax-tree tests.
class AstTest : public testing::Test, public AstHelper {};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_TEST_SUPPORT_H_

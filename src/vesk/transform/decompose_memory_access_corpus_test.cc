// Every valid program of the WGSL corpus, run through the buffer-access part of the HLSL chain,
// must come out valid, with no arrayLength call and no accessor on a buffer left.

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/ast/index_accessor_expression.h"
#include "vesk/ast/member_accessor_expression.h"
#include "vesk/builtin/address_space.h"
#include "vesk/sem/info.h"
#include "vesk/sem/value_expression.h"
#include "vesk/sem/variable.h"
#include "vesk/transform/calculate_array_length.h"
#include "vesk/transform/decompose_memory_access.h"
#include "vesk/transform/expand_compound_assignment.h"
#include "vesk/transform/manager.h"
#include "vesk/transform/remove_phonies.h"
#include "vesk/transform/simplify_pointers.h"
#include "vesk/transform/test_support.h"
#include "vesk/utils/corpus_files.h"
#include "vesk/utils/corpus_test_support.h"

namespace vesk::transform {
namespace {

class DecomposeMemoryAccessCorpusTest : public ::testing::Test, public test::TransformTestBase {};

/// @returns true when `expr` of `program` names a storage or uniform buffer
bool IsBuffer(const Program& program, const ast::Expression* expr) {
    // A read of a buffer variable can be wrapped in a load node, so UnwrapLoad comes before the
    // cast to the variable user. An expression that has no value, or that names no module-scope
    // variable, ends up as null here and counts as no buffer.
    auto* value = program.Sem().Get<sem::ValueExpression>(expr);
    auto* user = value ? value->UnwrapLoad()->As<sem::VariableUser>() : nullptr;
    auto* global = user ? user->Variable()->As<sem::GlobalVariable>() : nullptr;
    return global && (global->AddressSpace() == builtin::AddressSpace::kStorage ||
                      global->AddressSpace() == builtin::AddressSpace::kUniform);
}

TEST_F(DecomposeMemoryAccessCorpusTest, EveryValidProgram) {
    VESK_REQUIRE_CORPUS();
    const std::vector<std::string> files = utils::CorpusFileNames(VESK_CORPUS_DIR, ".wgsl");
    // Without a lower bound, a missing or nearly empty corpus would let the loop check nothing and
    // still pass.
    ASSERT_GE(files.size(), 70u);

    // One chain serves all the files. DecomposeMemoryAccess leaves arrayLength calls in place, so
    // CalculateArrayLength has to come after it for the arrayLength check below to hold.
    Manager chain;
    chain.Add<ExpandCompoundAssignment>();
    chain.Add<SimplifyPointers>();
    chain.Add<RemovePhonies>();
    chain.Add<DecomposeMemoryAccess>();
    chain.Add<CalculateArrayLength>();

    size_t valid = 0;
    size_t rewritten = 0;
    for (const std::string& name : files) {
        const std::string text = utils::ReadCorpusText(std::string(VESK_CORPUS_DIR) + "/" + name);
        Program src = Parse(text);
        // Files that do not parse as valid are skipped, not failed; the bound on valid below keeps
        // that from hiding a broken reader.
        if (!src.IsValid()) {
            continue;
        }
        ++valid;
        Output out = chain.Run(&src);
        ASSERT_TRUE(out.program.IsValid()) << name << ":\n" << Errors(out.program);
        EXPECT_TRUE(Calls(out.program, "arrayLength").empty()) << name;
        size_t accessors = 0;
        // Only the accessor directly on the buffer's name counts: in sb.a.b that is the inner
        // sb.a, so a surviving chain adds one.
        for (auto* m : Find<ast::MemberAccessorExpression>(out.program)) {
            accessors += IsBuffer(out.program, m->object);
        }
        for (auto* i : Find<ast::IndexAccessorExpression>(out.program)) {
            accessors += IsBuffer(out.program, i->object);
        }
        EXPECT_EQ(accessors, 0u) << name << ":\n" << Str(out.program);
        // The comparison adds 0 or 1, so rewritten counts programs with at least one intrinsic
        // helper, and its bound below shows that the chain really rewrote accesses.
        rewritten += Str(out.program).find("@internal(intrinsic_") != std::string::npos;
    }
    EXPECT_GE(valid, 60u);
    EXPECT_GE(rewritten, 20u);
    EXPECT_TRUE(ices.Take().empty());
}

}  // namespace
}  // namespace vesk::transform

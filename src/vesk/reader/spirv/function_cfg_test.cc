// Copyright 2026 The vesk Authors

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/return_statement.h"
#include "vesk/reader/spirv/function_test_support.h"

namespace vesk::reader::spirv::test {
namespace {

using ::testing::ElementsAre;

// Checks the control-flow analysis behind the function emitter: block order, nested constructs,
// edge kinds, branch clause heads and the exact error text for rejected shapes. Most tests pass a
// SPIR-V function body to AnalyseBody, which must succeed before the results are read back through
// emitter(). Block ids are written as literal numbers in the assembly, so expectations name the
// same numbers. Rejected bodies run through a separate parameterized fixture that compares the
// entire message. A few tests build the module themselves, because they need a second function, a
// full parse or the translated body.
class SpirvFunctionCfgTest : public ::testing::Test, public FunctionEmitterTestBase {};

// A loop whose header branches conditionally into two clauses that meet at the continue target.
const char* const kFixtureL = R"(
%10 = OpLabel
      OpBranch %20
%20 = OpLabel
%21 = OpLoad %bool %c
      OpLoopMerge %99 %50 None
      OpBranchConditional %21 %30 %40
%30 = OpLabel
      OpStore %x %int_1
      OpBranch %50
%40 = OpLabel
      OpStore %x %int_2
      OpBranch %50
%50 = OpLabel
%51 = OpLoad %bool %d
      OpBranchConditional %51 %20 %99
%99 = OpLabel
      OpReturn
)";

// Values 1 and 2 share block 20, while value 4 goes straight to 99, which is both the default
// target and the merge block. One body thus covers shared case bodies, a case that only leaves the
// switch, and a default with no block of its own.
const char* const kSwitch = R"(
%10 = OpLabel
%11 = OpLoad %int %s
      OpSelectionMerge %99 None
      OpSwitch %11 %99 1 %20 2 %20 3 %30 4 %99
%20 = OpLabel
      OpStore %x %int_1
      OpBranch %99
%30 = OpLabel
      OpStore %x %int_2
      OpBranch %99
%99 = OpLabel
      OpReturn
)";

// Block 20 both leaves the selection headed at 10 and goes on inside it.
const char* const kGuard = R"(
%10 = OpLabel
%11 = OpLoad %bool %c
      OpSelectionMerge %99 None
      OpBranchConditional %11 %20 %99
%20 = OpLabel
%21 = OpLoad %bool %d
      OpBranchConditional %21 %99 %30
%30 = OpLabel
      OpStore %x %int_1
      OpBranch %99
%99 = OpLabel
      OpReturn
)";

// One expected row per construct. Ids name blocks as written in the assembly, while positions
// index the computed block order, so a change in ordering shifts the positions but not the ids.
struct ConstructFacts {
    Construct::Kind kind;
    uint32_t begin_id;
    // First block after the construct, or 0 when nothing follows, as for the function construct.
    uint32_t end_id;
    uint32_t begin_pos;
    // Exclusive: begin_pos 1 with end_pos 4 covers positions 1, 2 and 3.
    uint32_t end_pos;
    // Exclusive end of the range in which the construct can hold declarations. It differs from
    // end_pos only for the loop row, which ends at 4 but whose scope runs to 5 and so takes in its
    // continue construct.
    uint32_t scope_end_pos;
    int depth;
    int parent_index;  // index into the construct list; -1 for none
};

// The order is 10, 20, 30, 40, 50, 99 at positions 0 to 5, and the later position arguments and
// ranges are all read against it. Block 20 is at once the loop header and the head of an
// if-selection, which is why two constructs begin at position 1.
TEST_F(SpirvFunctionCfgTest, LoopWithIfBodyIsOrderedLabelledAndClassified) {
    ASSERT_TRUE(AnalyseBody(kFixtureL)) << error();
    auto& fe = emitter();
    EXPECT_THAT(fe.block_order(), ElementsAre(10u, 20u, 30u, 40u, 50u, 99u));

    // Row order matters, since parent_index refers to rows of this table and the same indices are
    // used on the real list. The continue construct comes before the loop and is its sibling under
    // the function, not its child; only the if-selection nests in the loop.
    const std::vector<ConstructFacts> expected = {
        {Construct::kFunction, 10, 0, 0, 6, 6, 0, -1},
        {Construct::kContinue, 50, 99, 4, 5, 5, 1, 0},
        {Construct::kLoop, 20, 50, 1, 4, 5, 1, 0},
        {Construct::kIfSelection, 20, 50, 1, 4, 4, 2, 2},
    };
    const auto& constructs = fe.constructs();
    // Fatal on mismatch, because the loop below indexes both lists by the same i.
    ASSERT_EQ(constructs.Length(), expected.size());
    for (size_t i = 0; i < expected.size(); i++) {
        // Adds the row number to any failure in this iteration, as the field checks look alike
        // from row to row.
        SCOPED_TRACE("construct " + std::to_string(i));
        const Construct& c = *constructs[i];
        EXPECT_EQ(c.kind, expected[i].kind);
        EXPECT_EQ(c.begin_id, expected[i].begin_id);
        EXPECT_EQ(c.end_id, expected[i].end_id);
        EXPECT_EQ(c.begin_pos, expected[i].begin_pos);
        EXPECT_EQ(c.end_pos, expected[i].end_pos);
        EXPECT_EQ(c.scope_end_pos, expected[i].scope_end_pos);
        EXPECT_EQ(c.depth, expected[i].depth);
        // Parents are compared by pointer, so the link must lead to the very construct held in the
        // list and not merely to an equal one.
        const Construct* parent =
            expected[i].parent_index < 0 ? nullptr : constructs[expected[i].parent_index].get();
        EXPECT_EQ(c.parent, parent);
    }
    const Construct* function = constructs[0].get();
    const Construct* continue_construct = constructs[1].get();
    const Construct* loop = constructs[2].get();
    const Construct* if_selection = constructs[3].get();
    EXPECT_EQ(fe.GetBlockInfo(10)->construct, function);
    // Block 20 lies in the function, the loop and the if-selection; the innermost one is recorded.
    EXPECT_EQ(fe.GetBlockInfo(20)->construct, if_selection);
    EXPECT_EQ(fe.GetBlockInfo(30)->construct, if_selection);
    EXPECT_EQ(fe.GetBlockInfo(50)->construct, continue_construct);
    // The merge block 99 is already outside the loop, so it belongs to the function again.
    EXPECT_EQ(fe.GetBlockInfo(99)->construct, function);

    // The enclosing pointers and the helpers that walk them.
    EXPECT_EQ(if_selection->enclosing_loop, loop);
    EXPECT_EQ(if_selection->enclosing_breakable, loop);
    EXPECT_EQ(if_selection->enclosing_continue, nullptr);
    // A continue construct counts as its own breakable, since its last block can leave the loop.
    EXPECT_EQ(continue_construct->enclosing_breakable, continue_construct);
    EXPECT_EQ(fe.LoopOfContinueConstruct(continue_construct), loop);
    EXPECT_EQ(fe.LoopOfContinueConstruct(loop), nullptr);
    // The header found for a continue construct is the loop header 20, not block 50 where the
    // construct begins.
    EXPECT_EQ(fe.BreakableHeaderInfo(continue_construct), fe.GetBlockInfo(20));
    EXPECT_EQ(fe.BreakableHeaderInfo(if_selection), nullptr);
    // A value made in the loop body and used in the continuing part is scoped to the loop.
    EXPECT_EQ(fe.EnclosingScopeOf(2, 4), loop);
    // Both positions fall in [4,5), so the narrower continue construct wins over the loop whose
    // scope also covers them.
    EXPECT_EQ(fe.EnclosingScopeOf(4, 4), continue_construct);
    // Position 5 is block 99, past the loop's scope end of 5 exclusive, so only the function
    // covers both uses.
    EXPECT_EQ(fe.EnclosingScopeOf(2, 5), function);

    EXPECT_EQ(fe.GetBlockInfo(30)->edge_kind.at(50), CfgEdgeKind::kLoopContinue);
    EXPECT_EQ(fe.GetBlockInfo(40)->edge_kind.at(50), CfgEdgeKind::kLoopContinue);
    EXPECT_EQ(fe.GetBlockInfo(50)->edge_kind.at(20), CfgEdgeKind::kBack);
    // The same block 50 has a back edge to 20 and a break to 99: the kind is stored per target,
    // not per block.
    EXPECT_EQ(fe.GetBlockInfo(50)->edge_kind.at(99), CfgEdgeKind::kLoopBreak);
    EXPECT_EQ(fe.GetBlockInfo(20)->edge_kind.at(30), CfgEdgeKind::kForward);

    const BlockInfo* header = fe.GetBlockInfo(20);
    EXPECT_EQ(header->merge_id, 99u);
    EXPECT_EQ(header->continue_id, 50u);
    EXPECT_EQ(fe.GetBlockInfo(50)->continue_header_id, 20u);
    EXPECT_EQ(fe.GetBlockInfo(99)->merge_header_id, 20u);
    EXPECT_EQ(header->then_head, 30u);
    EXPECT_EQ(header->else_head, 40u);
    // Blocks 30 and 40 do meet, but at 50, which is the end of the if-selection and not inside it,
    // so there is no premerge head.
    EXPECT_EQ(header->premerge_head, 0u);
    EXPECT_TRUE(header->guard_var_name.empty());
}

// The expected order puts block 30 before 20, the reverse of their order in the OpSwitch. It is a
// valid order because neither case branches to the other.
TEST_F(SpirvFunctionCfgTest, SwitchCaseHeads) {
    ASSERT_TRUE(AnalyseBody(kSwitch)) << error();
    auto& fe = emitter();
    EXPECT_THAT(fe.block_order(), ElementsAre(10u, 30u, 20u, 99u));
    const Construct* switch_construct = fe.constructs()[1].get();
    EXPECT_EQ(switch_construct->kind, Construct::kSwitchSelection);

    const BlockInfo* b20 = fe.GetBlockInfo(20);
    // The literals are optional, so their presence is asserted before they are dereferenced.
    ASSERT_TRUE(b20->case_literals.has_value());
    EXPECT_THAT(*b20->case_literals, ElementsAre(1u, 2u));
    EXPECT_EQ(b20->case_of_switch, switch_construct);
    EXPECT_EQ(b20->default_of_switch, nullptr);

    const BlockInfo* b99 = fe.GetBlockInfo(99);
    ASSERT_TRUE(b99->case_literals.has_value());
    // Only the explicit value 4 is listed; being the default target adds no literal and is
    // recorded separately.
    EXPECT_THAT(*b99->case_literals, ElementsAre(4u));
    EXPECT_EQ(b99->default_of_switch, switch_construct);
    EXPECT_TRUE(b99->default_is_switch_merge);
    EXPECT_EQ(fe.GetBlockInfo(20)->edge_kind.at(99), CfgEdgeKind::kSwitchBreak);
}

// Case values are kept as 32-bit unsigned words, so -1 is read back as 2^32 - 1 = 4294967295.
TEST_F(SpirvFunctionCfgTest, NegativeCaseValueIsItsUnsignedPattern) {
    ASSERT_TRUE(AnalyseBody(R"(
%10 = OpLabel
%11 = OpLoad %int %s
      OpSelectionMerge %99 None
      OpSwitch %11 %99 -1 %20
%20 = OpLabel
      OpBranch %99
%99 = OpLabel
      OpReturn
)")) << error();
    EXPECT_THAT(*emitter().GetBlockInfo(20)->case_literals, ElementsAre(4294967295u));
}

// Block 20 jumps to the merge block 99 or continues to 30 within the same selection. The guard
// name is stored on the header, block 10, and is built from the header's id rather than from the
// block that breaks.
TEST_F(SpirvFunctionCfgTest, IfBreakBesideForwardEdgeNamesTheGuard) {
    ASSERT_TRUE(AnalyseBody(kGuard)) << error();
    auto& fe = emitter();
    EXPECT_EQ(fe.GetBlockInfo(10)->guard_var_name, "guard10");
    EXPECT_EQ(fe.GetBlockInfo(20)->edge_kind.at(99), CfgEdgeKind::kIfBreak);
    EXPECT_EQ(fe.GetBlockInfo(10)->then_head, 20u);
    // The false edge of block 10 goes directly to the merge block, so there is no else clause and
    // the head stays 0.
    EXPECT_EQ(fe.GetBlockInfo(10)->else_head, 0u);
}

// Both clauses reach 40 before the merge block 99, so 40 is code shared by the two sides that
// still belongs to the selection. Contrast the loop fixture, where the meeting point ends the
// selection.
TEST_F(SpirvFunctionCfgTest, ClausesMeetingInsideTheSelectionHaveAPremergeHead) {
    ASSERT_TRUE(AnalyseBody(R"(
%10 = OpLabel
%11 = OpLoad %bool %c
      OpSelectionMerge %99 None
      OpBranchConditional %11 %20 %30
%20 = OpLabel
      OpBranch %40
%30 = OpLabel
      OpBranch %40
%40 = OpLabel
      OpBranch %99
%99 = OpLabel
      OpReturn
)")) << error();
    const BlockInfo* header = emitter().GetBlockInfo(10);
    EXPECT_EQ(header->then_head, 20u);
    EXPECT_EQ(header->else_head, 30u);
    EXPECT_EQ(header->premerge_head, 40u);
}

// Block 20 names itself as continue target, leaving no blocks for a separate loop construct. The
// list therefore holds just the function and the continue construct, and looking up the loop of
// that continue construct gives null.
TEST_F(SpirvFunctionCfgTest, SingleBlockLoopIsItsOwnContinueConstruct) {
    ASSERT_TRUE(AnalyseBody(R"(
%10 = OpLabel
      OpBranch %20
%20 = OpLabel
%21 = OpLoad %bool %c
      OpLoopMerge %99 %20 None
      OpBranchConditional %21 %20 %99
%99 = OpLabel
      OpReturn
)")) << error();
    auto& fe = emitter();
    EXPECT_TRUE(fe.GetBlockInfo(20)->continue_is_whole_loop);
    ASSERT_EQ(fe.constructs().Length(), 2u);
    EXPECT_EQ(fe.constructs()[1]->kind, Construct::kContinue);
    EXPECT_EQ(fe.GetBlockInfo(20)->construct, fe.constructs()[1].get());
    EXPECT_EQ(fe.LoopOfContinueConstruct(fe.constructs()[1].get()), nullptr);
}

// One rejected body with its complete expected error text. The name becomes part of the test's
// name, so it must be unique in the list and use only characters GoogleTest allows there.
struct ErrorCase {
    const char* name;
    const char* body;
    // Compared for equality. Where several problems are reported, the messages follow one another
    // with no separator, so the literals are joined directly.
    const char* error;
};

class SpirvFunctionCfgErrorTest : public ::testing::TestWithParam<ErrorCase>,
                                  public FunctionEmitterTestBase {};

// Equality also proves that no further message was added after the expected one, which a substring
// match would let through.
TEST_P(SpirvFunctionCfgErrorTest, WholeMessage) {
    EXPECT_FALSE(AnalyseBody(GetParam().body));
    EXPECT_EQ(error(), GetParam().error);
}

// Some cases are near neighbours of accepted bodies. In EveryBlockReported, block 30 is reported
// although nothing branches to it, so terminator checks do not depend on reachability. In
// ExitFromInsideContinueConstruct, block 30 leaves for 99 while block 40 still follows in the same
// construct; the loop fixture may break from 50 because 50 is the last block. In
// BreakAndPremergeFromOneBlock, block 25 pairs a break with a jump to 40, where the other clause
// also arrives, unlike kGuard, whose forward target 30 is reached from one side only.
INSTANTIATE_TEST_SUITE_P(
    SpirvFunctionCfg,
    SpirvFunctionCfgErrorTest,
    ::testing::Values(
        ErrorCase{"BranchToEntry", R"(
%10 = OpLabel
      OpBranch %20
%20 = OpLabel
      OpBranch %10
)",
                  "Block 20 branches to function entry block 10"},
        // One bad edge per block is reported, and the next blocks are still checked.
        ErrorCase{"EveryBlockReported", R"(
%10 = OpLabel
      OpBranch %20
%20 = OpLabel
%21 = OpLoad %bool %c
      OpBranchConditional %21 %10 %10
%30 = OpLabel
      OpBranch %10
)",
                  "Block 20 branches to function entry block 10"
                  "Block 30 branches to function entry block 10"},
        ErrorCase{"EntryIsLoopHeader", R"(
%10 = OpLabel
      OpLoopMerge %99 %20 None
      OpBranch %20
%20 = OpLabel
      OpUnreachable
%99 = OpLabel
      OpReturn
)",
                  "Function entry block 10 cannot be a loop header"},
        ErrorCase{"BackedgeOutsideContinue", R"(
%10 = OpLabel
      OpBranch %20
%20 = OpLabel
      OpBranch %30
%30 = OpLabel
      OpBranch %20
)",
                  "Invalid backedge (30->20): 30 is not in a continue construct"},
        ErrorCase{"DivergenceWithoutMerge", R"(
%10 = OpLabel
%11 = OpLoad %bool %c
      OpBranchConditional %11 %20 %30
%20 = OpLabel
      OpBranch %30
%30 = OpLabel
      OpReturn
)",
                  "Control flow diverges at block 10 (to 20, 30) but it is not a structured "
                  "header (it has no merge instruction)"},
        ErrorCase{"DuplicateCaseValue", R"(
%10 = OpLabel
%11 = OpLoad %int %s
      OpSelectionMerge %99 None
      OpSwitch %11 %99 5 %20 5 %20
%20 = OpLabel
      OpBranch %99
%99 = OpLabel
      OpReturn
)",
                  "Duplicate case value 5 in OpSwitch in block 10"},
        ErrorCase{"SelfBranchWithoutLoop", R"(
%10 = OpLabel
      OpBranch %20
%20 = OpLabel
      OpBranch %20
)",
                  "Block 20 branches to itself but is not its own continue target"},
        ErrorCase{"SharedMergeBlock", R"(
%10 = OpLabel
%11 = OpLoad %bool %c
      OpSelectionMerge %99 None
      OpBranchConditional %11 %20 %99
%20 = OpLabel
      OpSelectionMerge %99 None
      OpBranchConditional %11 %30 %99
%30 = OpLabel
      OpBranch %99
%99 = OpLabel
      OpReturn
)",
                  "Block 99 declared as merge block for more than one header: 10, 20"},
        ErrorCase{"SelectionMergeBeforeBranch", R"(
%10 = OpLabel
      OpSelectionMerge %99 None
      OpBranch %99
%99 = OpLabel
      OpReturn
)",
                  "Selection header 10 does not end in an OpBranchConditional or OpSwitch "
                  "instruction"},
        // The continue-target check goes on to the following headers.
        ErrorCase{"ContinueTargetBeforeHeader", R"(
%10 = OpLabel
      OpBranch %30
%30 = OpLabel
      OpBranch %20
%20 = OpLabel
      OpLoopMerge %50 %30 None
      OpBranch %40
%40 = OpLabel
      OpBranch %50
%50 = OpLabel
      OpBranch %70
%70 = OpLabel
      OpBranch %60
%60 = OpLabel
      OpLoopMerge %99 %70 None
      OpBranch %80
%80 = OpLabel
      OpBranch %99
%99 = OpLabel
      OpReturn
)",
                  "Loop header 20 does not dominate its continue target 30"
                  "Loop header 60 does not dominate its continue target 70"},
        ErrorCase{"CaseFallThrough", R"(
%10 = OpLabel
%11 = OpLoad %int %s
      OpSelectionMerge %99 None
      OpSwitch %11 %99 20 %20 30 %30
%20 = OpLabel
      OpBranch %30
%30 = OpLabel
      OpBranch %99
%99 = OpLabel
      OpReturn
)",
                  "Fallthrough not permitted in WGSL"},
        ErrorCase{"ReturnInContinueConstruct", R"(
%10 = OpLabel
      OpBranch %20
%20 = OpLabel
      OpLoopMerge %99 %30 None
      OpBranch %30
%30 = OpLabel
      OpReturn
%99 = OpLabel
      OpReturn
)",
                  "Invalid function exit at block 30 from continue construct starting at 30"},
        ErrorCase{"ExitFromInsideContinueConstruct", R"(
%10 = OpLabel
      OpBranch %20
%20 = OpLabel
      OpLoopMerge %99 %30 None
      OpBranch %30
%30 = OpLabel
%31 = OpLoad %bool %c
      OpBranchConditional %31 %99 %40
%40 = OpLabel
      OpBranch %20
%99 = OpLabel
      OpReturn
)",
                  "Invalid exit (30->99) from continue construct: 30 is not the last block in "
                  "the continue construct starting at 30 (violates post-dominance rule)"},
        ErrorCase{"BreakAndPremergeFromOneBlock", R"(
%10 = OpLabel
%11 = OpLoad %bool %c
      OpSelectionMerge %99 None
      OpBranchConditional %11 %20 %30
%20 = OpLabel
      OpSelectionMerge %25 None
      OpBranchConditional %11 %25 %25
%25 = OpLabel
      OpBranchConditional %11 %99 %40
%30 = OpLabel
      OpBranch %40
%40 = OpLabel
      OpBranch %99
%99 = OpLabel
      OpReturn
)",
                  "Block 25 in if-selection headed at block 10 branches to both the merge block "
                  "99 and also to block 40 later in the selection"}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

// Block 501 exists in the module but belongs to another function, so the lookup must be limited to
// the function being emitted. The module is built by hand because the second function has to be
// added to it.
TEST_F(SpirvFunctionCfgTest, BranchOutOfTheFunctionNamesTheFunction) {
    const std::string other = R"(
%500 = OpFunction %void None %voidfn
%501 = OpLabel
       OpReturn
       OpFunctionEnd
)";
    ASSERT_TRUE(BuildModule(FixtureModule(R"(
%10 = OpLabel
      OpBranch %501
)",
                                          other)));
    // The message contains the function's result id, which the test body does not fix, so it is
    // read from the built module.
    const uint32_t main_id = FindFunction()->result_id();
    auto& fe = Emitter(main_id);
    // Registration comes first: the terminator check needs to know which blocks the function owns.
    fe.RegisterBlocks();
    EXPECT_FALSE(fe.TerminatorsAreValid());
    EXPECT_EQ(error(), "Block 10 in function " + std::to_string(main_id) +
                           " branches to 501 which is not a block in the function");
}

// The validator accepts a repeated case value; the emitter does not.
TEST_F(SpirvFunctionCfgTest, DuplicateCaseValueThroughTheWholeParse) {
    // Drives the public parser from assembled words to its final error, showing that the emitter's
    // message reaches the caller unchanged.
    ParserImpl parser(Assemble(FixtureModule(R"(
%10 = OpLabel
%11 = OpLoad %int %s
      OpSelectionMerge %99 None
      OpSwitch %11 %99 5 %20 5 %20
%20 = OpLabel
      OpBranch %99
%99 = OpLabel
      OpReturn
)")));
    EXPECT_FALSE(parser.Parse());
    EXPECT_EQ(parser.error(), "Duplicate case value 5 in OpSwitch in block 10");
}

// A chain of 100000 blocks, ids 10 to 100009, each branching to the next. A traversal that
// recursed once per block would risk exhausting the stack here, so ordering and translation must
// both cope with this depth.
TEST_F(SpirvFunctionCfgTest, LongBranchChainIsOrderedAndTranslatedWithoutDeepRecursion) {
    constexpr uint32_t kBlocks = 100000;
    constexpr uint32_t kFirst = 10;
    std::string body;
    // The longest block text is 35 characters, a label line of 18 and a branch line of 17 with
    // six-digit ids, so 40 per block avoids regrowing the string.
    body.reserve(kBlocks * 40);
    for (uint32_t i = 0; i < kBlocks; i++) {
        const uint32_t id = kFirst + i;
        body += "%" + std::to_string(id) + " = OpLabel\n";
        // Only the last block, i = 99999, returns; a branch there would name a block that is never
        // defined.
        body += i + 1 < kBlocks ? "OpBranch %" + std::to_string(id + 1) + "\n" : "OpReturn\n";
    }
    // Error text is cut to 200 characters, in case a message about so large a module is very long.
    ASSERT_TRUE(BuildModule(FixtureModule(body))) << error().substr(0, 200);
    // The whole body is translated: the chain leaves nothing but the final return.
    const ast::BlockStatement* translated = Emitter().BuildFunctionBody();
    ASSERT_NE(translated, nullptr) << error().substr(0, 200);
    ASSERT_EQ(translated->statements.Length(), 1u);
    EXPECT_TRUE(translated->statements[0]->Is<ast::ReturnStatement>());
    const auto& order = emitter().block_order();
    // Fatal on mismatch, so the loop below cannot index past the end.
    ASSERT_EQ(order.size(), kBlocks);
    // Compared by hand and stopped at the first wrong position, since one misplaced block could
    // shift all the later ones and print a failure for each.
    for (uint32_t i = 0; i < kBlocks; i++) {
        if (order[i] != kFirst + i) {
            ADD_FAILURE() << "position " << i << " holds " << order[i];
            break;
        }
    }
}

// Nothing branches to block 20, so it is left out of the order. It still has a BlockInfo, whose
// order_pos holds the invalid marker, so code that compares positions must allow for that value.
TEST_F(SpirvFunctionCfgTest, UnreachedBlockHasNoPosition) {
    ASSERT_TRUE(AnalyseBody(R"(
%10 = OpLabel
      OpReturn
%20 = OpLabel
      OpReturn
)")) << error();
    EXPECT_THAT(emitter().block_order(), ElementsAre(10u));
    EXPECT_EQ(emitter().GetBlockInfo(10)->order_pos, 0u);
    EXPECT_EQ(emitter().GetBlockInfo(20)->order_pos, kInvalidBlockPos);
}

}  // namespace
}  // namespace vesk::reader::spirv::test

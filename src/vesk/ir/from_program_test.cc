// Copyright 2026 The vesk Authors
//
// Lowering of WGSL programs into IR: module scope, functions, statements, flow-graph shapes and
// expressions, the documented limits and the corpus.

#include "vesk/ir/from_program.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "vesk/ast/module.h"
#include "vesk/ast/struct.h"
#include "vesk/ast/struct_member.h"
#include "vesk/ast/variable.h"
#include "vesk/constant/scalar.h"
#include "vesk/ir/builder.h"
#include "vesk/ir/builder_impl.h"
#include "vesk/program.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/sem/info.h"
#include "vesk/source.h"
#include "vesk/type/bool.h"
#include "vesk/type/reference.h"
#include "vesk/type/vector.h"
#include "vesk/utils/corpus_files.h"
#include "vesk/utils/corpus_test_support.h"
#include "vesk/utils/ice.h"

namespace vesk::ir {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

/// Internal errors seen by the recording reporter.
std::vector<std::string>& Ices() {
    // A function-local static is built on first use and shared by every test in the process, so
    // the fixture empties it before and after each test.
    static std::vector<std::string> ices;
    return ices;
}

// Tests go from WGSL text through Load and Lower to a module kept in mod. An internal error
// recorded on the way fails the test at tear-down, so a test that expects one must clear the list
// itself.
class IrFromProgramTest : public testing::Test {
  protected:
    void SetUp() override {
        Ices().clear();
        // The reporter captures nothing and reaches the list through Ices(), so it does not depend
        // on the lifetime of the fixture.
        SetIceReporter([](const diag::List& list) {
            for (auto& d : list) {
                Ices().push_back(d.message);
            }
        });
    }
    void TearDown() override {
        SetIceReporter(nullptr);
        // The message is evaluated only when the expectation fails, so front() is not called on an
        // empty vector.
        EXPECT_TRUE(Ices().empty()) << Ices().front();
        Ices().clear();
    }

    /// Parses `wgsl` as the file `name` into `program`.
    void Load(const std::string& wgsl, const std::string& name = "t.wgsl") {
        // Parse receives a raw pointer, and the errors of the lowering quote source lines, so the
        // file has to stay alive as a member for as long as the program is used.
        file = std::make_unique<Source::File>(name, wgsl);
        program = std::make_unique<Program>(reader::wgsl::Parse(file.get()));
    }

    /// Parses `wgsl` and lowers it.
    utils::Result<Module, std::string> Lower(const std::string& wgsl,
                                             const std::string& name = "t.wgsl") {
        Load(wgsl, name);
        return FromProgram(program.get());
    }

    /// Lowers `wgsl`, which must succeed, and keeps the module in `mod`.
    /// @returns true on success
    bool LowerOk(const std::string& wgsl) {
        auto result = Lower(wgsl);
        // The program is checked before the result: for invalid WGSL the lowering says just that
        // the program is not valid, while the program's own diagnostics tell what is wrong.
        if (!program->IsValid()) {
            ADD_FAILURE() << program->Diagnostics().Str();
            return false;
        }
        if (!result) {
            ADD_FAILURE() << result.Failure();
            return false;
        }
        // Moving the module into the fixture keeps the nodes that a test points to alive after the
        // local result is gone.
        mod = std::make_unique<Module>(result.Move());
        return true;
    }

    /// @returns the function named `name` of `mod`
    Function* Func(const std::string& name) {
        for (Function* f : mod->functions) {
            if (f->name.Name() == name) {
                return f;
            }
        }
        // A missing name is recorded as a failure and gives null, so a caller should check the
        // pointer with an ASSERT before using it.
        ADD_FAILURE() << "no function " << name;
        return nullptr;
    }

    // Members are destroyed in reverse order: the module first, then the program, and last the
    // file the program was parsed from.
    std::unique_ptr<Source::File> file;
    std::unique_ptr<Program> program;
    std::unique_ptr<Module> mod;
};

/// @returns the i32 value of an IR constant
int64_t IntOf(const Value* v) {
    // A null or a value that is not a constant gives a failure and -1, not a crash. A bool
    // constant is read the same way, with false as 0, which IfShapes relies on.
    auto* c = v ? v->As<Constant>() : nullptr;
    if (!c) {
        ADD_FAILURE() << "not a constant";
        return -1;
    }
    return std::get<AInt>(c->value->ScalarValue()).value;
}

/// @returns the class names of the instructions of `block`
std::vector<std::string> Classes(const Block* block) {
    std::vector<std::string> out;
    for (auto* inst : block->instructions) {
        // The names are fully qualified, such as vesk::ir::Var, and keep the order of the block,
        // so one comparison checks both the kinds and the sequence of instructions.
        out.push_back(inst->TypeInfo().name);
    }
    return out;
}

/// @returns `node` as a Block (test failure when it is not one)
Block* AsBlock(FlowNode* node) {
    auto* block = node ? node->As<Block>() : nullptr;
    // An ASSERT cannot be used here because it returns without a value. After the failure is
    // recorded a null still goes back to the caller.
    EXPECT_NE(block, nullptr);
    return block;
}

// The parser's own errors are not passed on: any invalid program gives this one fixed text.
TEST_F(IrFromProgramTest, InvalidProgram) {
    auto result = Lower("fn f( {}");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.Failure(), "input program is not valid");
}

TEST_F(IrFromProgramTest, EmptyModule) {
    ASSERT_TRUE(LowerOk(""));
    EXPECT_TRUE(mod->functions.IsEmpty());
    EXPECT_TRUE(mod->entry_points.IsEmpty());
    // The root block is made on demand, so a module without module-scope variables has none and
    // readers must allow for null.
    EXPECT_EQ(mod->root_block, nullptr);
}

// The const leaves no instruction behind; its uses become constant values. Of the two declarations
// the root block therefore holds just the var.
TEST_F(IrFromProgramTest, ModuleScopeVariables) {
    ASSERT_TRUE(LowerOk("const c = 3; var<private> v : i32 = 1;"));
    ASSERT_NE(mod->root_block, nullptr);
    ASSERT_EQ(mod->root_block->instructions.Length(), 1u);
    auto* var = mod->root_block->instructions[0]->As<Var>();
    ASSERT_NE(var, nullptr);
    EXPECT_EQ(var->address_space, builtin::AddressSpace::kPrivate);
    EXPECT_EQ(mod->NameOf(var).Name(), "v");
    EXPECT_EQ(IntOf(var->initializer), 1);
    // The root block has to be closed once the module is lowered, even though control does not run
    // on from it into a function.
    EXPECT_TRUE(mod->root_block->branch.target->Is<RootTerminator>());
}

TEST_F(IrFromProgramTest, ComputeEntryPoint) {
    ASSERT_TRUE(LowerOk("@compute @workgroup_size(8) fn main() {}"));
    ASSERT_EQ(mod->functions.Length(), 1u);
    ASSERT_EQ(mod->entry_points.Length(), 1u);
    Function* f = mod->functions[0];
    EXPECT_EQ(mod->entry_points[0], f);
    EXPECT_EQ(f->name.Name(), "main");
    EXPECT_EQ(f->pipeline_stage, Function::PipelineStage::kCompute);
    ASSERT_TRUE(f->workgroup_size.has_value());
    // Dimensions left out of the attribute become 1, so workgroup_size(8) is stored as 8, 1, 1.
    EXPECT_THAT(*f->workgroup_size, ElementsAre(8u, 1u, 1u));
    EXPECT_TRUE(f->start_target->instructions.IsEmpty());
    // A body without a return statement still ends in a branch to the function's end, here without
    // a value.
    EXPECT_EQ(f->start_target->branch.target, f->end_target);
    EXPECT_TRUE(f->start_target->branch.args.IsEmpty());
}

// The source declares main before g, but main calls g, so the module must list g first. A reader
// going through the functions in order meets a callee before its caller.
TEST_F(IrFromProgramTest, FunctionsInDependencyOrder) {
    ASSERT_TRUE(LowerOk(R"(
@vertex fn main() -> @invariant @builtin(position) vec4f { g(); return vec4f(); }
fn g() {}
)"));
    ASSERT_EQ(mod->functions.Length(), 2u);
    EXPECT_EQ(mod->functions[0]->name.Name(), "g");
    EXPECT_EQ(mod->functions[1]->name.Name(), "main");
    Function* main = mod->functions[1];
    EXPECT_EQ(main->pipeline_stage, Function::PipelineStage::kVertex);
    EXPECT_FALSE(main->workgroup_size.has_value());
    // The attributes keep the order in which they are written: invariant, then the position
    // builtin.
    EXPECT_THAT(main->return_attributes, ElementsAre(Function::ReturnAttribute::kInvariant,
                                                     Function::ReturnAttribute::kPosition));
    // The call to g is the single instruction: vec4f() is evaluated to a constant, which travels
    // as the argument of the return branch.
    ASSERT_EQ(main->start_target->instructions.Length(), 1u);
    auto* call = main->start_target->instructions[0]->As<UserCall>();
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->name, mod->functions[0]->name);
}

// The directive is valid WGSL but has no lowering. The whole failure text is compared, so the
// quoted source line and the carets under its 11 characters are pinned too.
TEST_F(IrFromProgramTest, EnableDirectiveIsUnknown) {
    auto result = Lower("enable f16;\n@compute @workgroup_size(8) fn main() {}");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.Failure(),
              "t.wgsl:1:1 error: unknown type: vesk::ast::Enable\nenable f16;\n^^^^^^^^^^^\n");
}

// These programs are valid, and it is the lowering that refuses them. The location belongs to the
// refused node: for i++ it is column 22, the operator, and not column 21, where the statement
// begins.
TEST_F(IrFromProgramTest, LimitsOfStatementsAndExpressions) {
    struct Case {
        const char* wgsl;
        const char* first_line;
    };
    const Case cases[] = {
        {"fn f() { var i = 0; i++; }",
         "t.wgsl:1:22 error: unknown statement type: vesk::ast::IncrementDecrementStatement"},
        {"fn f() { var a : array<i32, 2>; var i = 0; let x = a[i]; }",
         "t.wgsl:1:53 error: unknown expression type: vesk::ast::IndexAccessorExpression"},
        {"fn f() { loop { var a = 1; continuing { a = 2; break if true; } } }",
         "t.wgsl:1:41 error: unresolved value for identifier 'a'"},
        {"fn f() { _ = 1; }",
         "t.wgsl:1:10 error: unknown expression type: vesk::ast::PhonyExpression"},
        {"override n = 64;",
         "t.wgsl:1:10 error: found an `Override` variable. The SubstituteOverrides transform must "
         "be run before converting to IR"},
    };
    for (auto& c : cases) {
        auto result = Lower(c.wgsl);
        // Without this check a case whose WGSL had become invalid would fail below with a
        // misleading text comparison.
        ASSERT_TRUE(program->IsValid()) << c.wgsl << "\n" << program->Diagnostics().Str();
        ASSERT_FALSE(result) << c.wgsl;
        // Only the beginning is compared, because the quoted source, and possibly errors that
        // follow from the first, come after it.
        EXPECT_THAT(result.Failure(), StartsWith(c.first_line)) << c.wgsl;
    }
}

// The attributes are handed to the builder directly. The id, size and align attributes give one
// diagnostic each, hence three, in the order of the calls.
TEST_F(IrFromProgramTest, Attributes) {
    Load("@id(1) override o : i32;\nstruct S { @size(16) a : i32, @align(16) b : i32 }");
    ASSERT_TRUE(program->IsValid()) << program->Diagnostics().Str();
    BuilderImpl impl(program.get());
    impl.EmitAttributes(program->AST().GlobalVariables()[0]->attributes);
    auto* s = program->AST().TypeDecls()[0]->As<ast::Struct>();
    ASSERT_NE(s, nullptr);
    impl.EmitAttribute(s->members[0]->attributes[0]);
    impl.EmitAttribute(s->members[1]->attributes[0]);
    ASSERT_EQ(impl.diagnostics.Count(), 3u);
    auto it = impl.diagnostics.begin();
    EXPECT_EQ(it->message,
              "found an `Id` attribute. The SubstituteOverrides transform must be run before "
              "converting to IR");
    EXPECT_EQ((++it)->message, "StructMemberSizeAttribute encountered during IR conversion");
    EXPECT_EQ((++it)->message, "StructMemberAlignAttribute encountered during IR conversion");
    EXPECT_EQ(it->system, diag::System::IR);
    EXPECT_FALSE(Ices().empty());
    // Internal errors are expected here, so they are cleared before TearDown would report them as
    // a failure.
    Ices().clear();
}

// Function parameters are not given an IR value, so using one is an unresolved identifier.
TEST_F(IrFromProgramTest, ParameterHasNoValue) {
    auto result = Lower("fn f(a : f32) -> f32 { return abs(a); }");
    ASSERT_FALSE(result);
    const std::string& text = result.Failure();
    auto first = text.find("t.wgsl:1:35 error: unresolved value for identifier 'a'");
    auto second = text.find("t.wgsl:1:35 error: failed to convert arguments");
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_NE(second, std::string::npos) << text;
    // Both errors sit at column 35, the argument a. The cause has to be reported ahead of its
    // consequence, the call whose arguments could not be converted.
    EXPECT_LT(first, second);

    // As an operand, too: no null reaches an instruction.
    result = Lower("fn f(a : i32) -> i32 { return a + 1; }");
    ASSERT_FALSE(result);
    EXPECT_THAT(result.Failure(),
                StartsWith("t.wgsl:1:31 error: unresolved value for identifier 'a'"));
}

// The declaration of n is what gets refused. Comparing the complete text shows that the workgroup
// size, which names n, adds no second error.
TEST_F(IrFromProgramTest, OverrideWorkgroupSize) {
    Load("override n = 64; @compute @workgroup_size(n) fn main() {}");
    ASSERT_TRUE(program->IsValid()) << program->Diagnostics().Str();
    auto result = FromProgram(program.get());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.Failure(),
              "t.wgsl:1:10 error: found an `Override` variable. The SubstituteOverrides transform "
              "must be run before converting to IR\n"
              "override n = 64; @compute @workgroup_size(n) fn main() {}\n"
              "         ^\n");
}

// An array sized by an override-expression has a count that refers to the program, so its type
// cannot be carried into the module: the lowering refuses it with an error at the declaration,
// whatever the form of the count and wherever the array sits in the type, and raises no internal
// error (checked on tear-down).
TEST_F(IrFromProgramTest, OverrideSizedArraysAreRefused) {
    struct Case {
        const char* decl;
        const char* type;
    };
    // The type is printed as resolved: (n) loses its parentheses, the alias A shows the array it
    // stands for, and a computed count such as n * 2 appears as an unnamed override-expression.
    const Case cases[] = {
        {"var<workgroup> a : array<i32, n>;", "array<i32, n>"},
        {"var<workgroup> a : array<u32, n * 2>;", "array<u32, [unnamed override-expression]>"},
        {"var<workgroup> a : array<i32, (n)>;", "array<i32, n>"},
        {"var<workgroup> a : array<array<f32, 4>, n>;", "array<array<f32, 4>, n>"},
        {"var<workgroup> a : array<atomic<u32>, n + 1>;",
         "array<atomic<u32>, [unnamed override-expression]>"},
        {"alias A = array<i32, n>;\nvar<workgroup> a : A;", "array<i32, n>"},
    };
    for (auto& c : cases) {
        // Taking the address of the array in main makes the entry point use the variable under
        // test.
        const std::string wgsl = std::string("override n = 16;\n") + c.decl +
                                 "\n@compute @workgroup_size(1) fn main() {\n"
                                 "  let p = &a;\n}\n";
        auto result = Lower(wgsl);
        ASSERT_TRUE(program->IsValid()) << wgsl << "\n" << program->Diagnostics().Str();
        ASSERT_FALSE(result) << wgsl;
        // A substring is searched for because the override n is itself refused with an error of
        // its own.
        EXPECT_THAT(result.Failure(),
                    HasSubstr(std::string("error: the type '") + c.type +
                              "' has an override-expression element count. The "
                              "SubstituteOverrides transform must be run before converting to IR"))
            << wgsl;
    }
}

TEST_F(IrFromProgramTest, CyclesAfterEndlessLoop) {
    ASSERT_TRUE(LowerOk(
        "var<private> d : bool; fn f() { for (;;) { return; } loop { if (d) { continue; } else { "
        "break; } } }"));
    Function* f = Func("f");
    ASSERT_NE(f, nullptr);
    // The for statement's merge block is unreachable, yet current; the loop lowered into it has a
    // back edge, and the search for a way in from the function ends on that cycle. Only the
    // return reaches the function's end.
    auto* for_loop = f->start_target->branch.target->As<Loop>();
    ASSERT_NE(for_loop, nullptr);
    // The for statement has no condition, so its body is lowered straight into the loop's start
    // block, and that block holds the return.
    EXPECT_THAT(f->end_target->inbound_branches, ElementsAre(for_loop->start.target));
}

// The continuing part of this for loop needs more than one block: it evaluates i > 2, branches to
// an if for the right side, and stores to b in the if's merge block.
TEST_F(IrFromProgramTest, ShortCircuitInForContinuing) {
    ASSERT_TRUE(
        LowerOk("var<private> d : bool;\n"
                "fn f() { var b : bool; for (var i = 0; i < 4; b = (i > 2) && d) {} }"));
    Function* f = Func("f");
    ASSERT_NE(f, nullptr);
    Block* start = f->start_target;
    // b, i and i's initializer stay before the loop.
    EXPECT_THAT(Classes(start), ElementsAre("vesk::ir::Var", "vesk::ir::Var"));
    auto* loop = start->branch.target->As<Loop>();
    ASSERT_NE(loop, nullptr);
    const Var* d = mod->root_block->instructions[0]->As<Var>();
    const Var* b = start->instructions[0]->As<Var>();

    // The left side is evaluated once and stored into a fresh bool variable before the branch. If
    // i > 2 is false, that stored false is already the result of the whole expression.
    Block* cont = AsBlock(loop->continuing.target);
    ASSERT_EQ(cont->instructions.Length(), 3u);
    auto* gt = cont->instructions[0]->As<Binary>();
    ASSERT_NE(gt, nullptr);
    EXPECT_EQ(gt->kind, Binary::Kind::kGreaterThan);
    auto* result = cont->instructions[1]->As<Var>();
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->type->Is<type::Bool>());
    auto* store_lhs = cont->instructions[2]->As<Store>();
    ASSERT_NE(store_lhs, nullptr);
    EXPECT_EQ(store_lhs->to, result);
    EXPECT_EQ(store_lhs->from, gt);

    auto* if_node = cont->branch.target->As<If>();
    ASSERT_NE(if_node, nullptr);
    // For && the right side is evaluated in the true arm: with i = 3 the condition holds, and d
    // then overwrites the stored true.
    EXPECT_EQ(if_node->condition, gt);
    Block* t = AsBlock(if_node->true_.target);
    ASSERT_EQ(t->instructions.Length(), 1u);
    auto* store_rhs = t->instructions[0]->As<Store>();
    ASSERT_NE(store_rhs, nullptr);
    EXPECT_EQ(store_rhs->to, result);
    // The operand is the var d itself; no load instruction stands between a variable and its use.
    EXPECT_EQ(store_rhs->from, d);
    Block* merge = AsBlock(if_node->merge.target);
    EXPECT_EQ(t->branch.target, merge);
    // The other arm stays open and empty.
    Block* fb = AsBlock(if_node->false_.target);
    EXPECT_TRUE(fb->IsUnbranched());
    EXPECT_TRUE(fb->instructions.IsEmpty());

    ASSERT_EQ(merge->instructions.Length(), 1u);
    auto* store_b = merge->instructions[0]->As<Store>();
    ASSERT_NE(store_b, nullptr);
    EXPECT_EQ(store_b->to, b);
    EXPECT_EQ(store_b->from, result);
    // The back edge leaves from the if's merge block and not from the loop's continuing block,
    // because control has moved on to there by the end of the assignment.
    EXPECT_EQ(merge->branch.target, loop->start.target);
}

// The function becomes a chain of 100000 ifs, each starting in the merge block of the one before.
// Recursing along that chain would risk the stack, and walking it again for each statement would
// take quadratic time.
TEST_F(IrFromProgramTest, ManySequentialIfs) {
    std::string wgsl = "var<private> d : bool;\nfn f() {\nvar x : i32;\n";
    for (int i = 0; i < 100000; i++) {
        wgsl += "if (d) { x = 1; }\n";
    }
    wgsl += "}\n";
    ASSERT_TRUE(LowerOk(wgsl));
    Function* f = Func("f");
    ASSERT_NE(f, nullptr);
    // Just the last merge block falls through to the end, so the number of ifs does not show up in
    // its inbound list.
    EXPECT_EQ(f->end_target->inbound_branches.Length(), 1u);
}

// The function f covers an if without else and an else-if chain with returns; g covers an if whose
// arms both return.
TEST_F(IrFromProgramTest, IfShapes) {
    ASSERT_TRUE(LowerOk(R"(
var<private> d : bool;
var<private> x : i32;
fn f() {
  if (d) { x = 1; }
  if (d) { return; } else if (!d) { x = 2; } else { return; }
  x = 3;
}
fn g() -> i32 {
  if (d) { return 1; } else { return 2; }
}
)"));
    Function* f = Func("f");
    auto* if1 = f->start_target->branch.target->As<If>();
    ASSERT_NE(if1, nullptr);
    Block* false1 = AsBlock(if1->false_.target);
    EXPECT_TRUE(false1->instructions.IsEmpty());
    Block* merge1 = AsBlock(if1->merge.target);
    // Without an else the false block is still made, stays empty and branches to the merge block.
    // It comes second because the true arm is finished first.
    EXPECT_THAT(merge1->inbound_branches, ElementsAre(if1->true_.target, false1));
    // The else-if nests a second if in the false block; the inner merge flows to the outer one.
    auto* if2 = merge1->branch.target->As<If>();
    ASSERT_NE(if2, nullptr);
    // A return goes straight to the function's end and bypasses the merge block of the if.
    EXPECT_EQ(AsBlock(if2->true_.target)->branch.target, f->end_target);
    Block* false2 = AsBlock(if2->false_.target);
    auto* inner = false2->branch.target->As<If>();
    ASSERT_NE(inner, nullptr);
    ASSERT_EQ(false2->instructions.Length(), 1u);  // !d
    auto* not_d = false2->instructions[0]->As<Binary>();
    ASSERT_NE(not_d, nullptr);
    EXPECT_EQ(not_d->kind, Binary::Kind::kEqual);
    // The condition !d is built as d == false, and the false constant reads as 0.
    EXPECT_EQ(IntOf(not_d->rhs), 0);
    // The inner merge is reached from the arm with x = 2, since the else arm returns. It must then
    // be joined to the outer merge, or x = 3 could not be reached.
    EXPECT_EQ(AsBlock(inner->merge.target)->branch.target, if2->merge.target);
    Block* merge2 = AsBlock(if2->merge.target);
    EXPECT_THAT(Classes(merge2), ElementsAre("vesk::ir::Store"));
    EXPECT_EQ(merge2->branch.target, f->end_target);

    // Both arms return: the merge block is never current and the function's end gets only the
    // two returns.
    Function* g = Func("g");
    auto* if3 = g->start_target->branch.target->As<If>();
    ASSERT_NE(if3, nullptr);
    EXPECT_TRUE(AsBlock(if3->merge.target)->IsUnbranched());
    ASSERT_EQ(g->end_target->inbound_branches.Length(), 2u);
    // The returned value is the argument of the branch, so each arm carries its own: 1 for the
    // true arm shown here.
    EXPECT_EQ(IntOf(AsBlock(if3->true_.target)->branch.args[0]), 1);
}

// The four statements follow one another, so each is found from the merge block of the one before
// it, and a wrong merge edge also breaks the checks after it.
TEST_F(IrFromProgramTest, LoopShapes) {
    ASSERT_TRUE(LowerOk(R"(
var<private> d : bool;
var<private> x : i32;
fn f() {
  loop { break; }
  while (d) { x = 1; }
  loop {
    x = 2;
    continuing { break if d; }
  }
  switch (x) {
    case 1, 2: { x = 3; }
    default: { break; }
  }
}
)"));
    Function* f = Func("f");
    // loop { break; }
    auto* loop1 = f->start_target->branch.target->As<Loop>();
    ASSERT_NE(loop1, nullptr);
    EXPECT_EQ(AsBlock(loop1->start.target)->branch.target, loop1->merge.target);
    // The back edge is made even though the body breaks at once and nothing branches to the
    // continuing block.
    EXPECT_EQ(AsBlock(loop1->continuing.target)->branch.target, loop1->start.target);

    // while: start block branches to an if whose true block goes on to the body (the if's merge
    // block) and whose false block leaves the loop.
    auto* loop2 = AsBlock(loop1->merge.target)->branch.target->As<Loop>();
    ASSERT_NE(loop2, nullptr);
    EXPECT_EQ(AsBlock(loop2->continuing.target)->branch.target, loop2->start.target);
    auto* cond = AsBlock(loop2->start.target)->branch.target->As<If>();
    ASSERT_NE(cond, nullptr);
    EXPECT_EQ(AsBlock(cond->true_.target)->branch.target, cond->merge.target);
    EXPECT_EQ(AsBlock(cond->false_.target)->branch.target, loop2->merge.target);
    Block* body = AsBlock(cond->merge.target);
    EXPECT_THAT(Classes(body), ElementsAre("vesk::ir::Store"));
    // The end of the body goes to the continuing block, which holds the back edge; a direct jump
    // to the start would skip the loop's continuing part.
    EXPECT_EQ(body->branch.target, loop2->continuing.target);

    // break-if: the continuing block branches to an if that leaves the loop or goes back.
    auto* loop3 = AsBlock(loop2->merge.target)->branch.target->As<Loop>();
    ASSERT_NE(loop3, nullptr);
    auto* brk = AsBlock(loop3->continuing.target)->branch.target->As<If>();
    ASSERT_NE(brk, nullptr);
    EXPECT_EQ(AsBlock(brk->true_.target)->branch.target, loop3->merge.target);
    // The false arm does not jump back itself. It goes to the if's merge block, and that block
    // makes the back edge.
    EXPECT_EQ(AsBlock(brk->false_.target)->branch.target, brk->merge.target);
    EXPECT_EQ(AsBlock(brk->merge.target)->branch.target, loop3->start.target);

    // switch
    auto* sw = AsBlock(loop3->merge.target)->branch.target->As<Switch>();
    ASSERT_NE(sw, nullptr);
    ASSERT_EQ(sw->cases.Length(), 2u);
    // The case clause 1, 2 is one case with two selectors sharing a block, so the switch has two
    // cases in all and not three.
    ASSERT_EQ(sw->cases[0].selectors.Length(), 2u);
    EXPECT_EQ(IntOf(sw->cases[0].selectors[0].val), 1);
    EXPECT_EQ(IntOf(sw->cases[0].selectors[1].val), 2);
    ASSERT_EQ(sw->cases[1].selectors.Length(), 1u);
    EXPECT_EQ(sw->cases[1].selectors[0].val, nullptr);
    // There is no fall-through into the next case: a body that runs to its end leaves for the
    // merge block, just as the explicit break in the default does.
    EXPECT_EQ(AsBlock(sw->cases[0].start.target)->branch.target, sw->merge.target);
    EXPECT_EQ(AsBlock(sw->cases[1].start.target)->branch.target, sw->merge.target);
    EXPECT_EQ(AsBlock(sw->merge.target)->branch.target, f->end_target);
}

// The loop has no break, so nothing reaches its merge block. The lowering stops there: x = 2
// yields no instruction and the block stays open.
TEST_F(IrFromProgramTest, LoopLeftOnlyByReturnEndsReachableCode) {
    ASSERT_TRUE(
        LowerOk("var<private> d : bool; var<private> x : i32;\n"
                "fn f() { loop { if (d) { return; } } x = 2; }"));
    Function* f = Func("f");
    auto* loop = f->start_target->branch.target->As<Loop>();
    ASSERT_NE(loop, nullptr);
    Block* merge = AsBlock(loop->merge.target);
    EXPECT_TRUE(merge->IsUnbranched());
    EXPECT_TRUE(merge->instructions.IsEmpty());
    // Since the code after the loop is unreachable, it adds no fall-through branch to the
    // function's end; the return inside the loop is the one way there.
    ASSERT_EQ(f->end_target->inbound_branches.Length(), 1u);
    auto* if_node = AsBlock(loop->start.target)->branch.target->As<If>();
    ASSERT_NE(if_node, nullptr);
    EXPECT_EQ(f->end_target->inbound_branches[0], if_node->true_.target);
}

TEST_F(IrFromProgramTest, Expressions) {
    ASSERT_TRUE(LowerOk(R"(
const k = 4;
fn g(p : i32, q : f32) -> i32 { return 0; }
fn f() {
  var a : i32 = 1 + 2;
  var c : i32 = k;
  let s = a + 1;
  let t = g(s, f32(s));
  let v = vec2<i32>(s, t);
  let m = max(s, t);
  let n = -s;
  let u = bitcast<u32>(s);
  let w = (s > 1) || (t > 2);
  {
    var a : i32;
  }
  discard;
  a = 5;
}
)"));
    Function* f = Func("f");
    Block* start = f->start_target;
    auto* a = start->instructions[0]->As<Var>();
    ASSERT_NE(a, nullptr);
    // The sum 1 + 2 was evaluated before the lowering, so the initializer is the constant 3 and no
    // add instruction is made.
    EXPECT_EQ(IntOf(a->initializer), 3);
    // The var instruction has a reference type, not i32 itself, because it stands for the memory
    // and not for the value in it.
    EXPECT_TRUE(a->type->Is<type::Reference>());
    EXPECT_EQ(mod->NameOf(a).Name(), "a");
    auto* c = start->instructions[1]->As<Var>();
    ASSERT_NE(c, nullptr);
    // The module-scope const k is replaced by its value 4 where it is used.
    EXPECT_EQ(IntOf(c->initializer), 4);

    auto* add = start->instructions[2]->As<Binary>();
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->kind, Binary::Kind::kAdd);
    EXPECT_EQ(add->lhs, a);
    EXPECT_EQ(IntOf(add->rhs), 1);
    EXPECT_EQ(add->result_type->FriendlyName(), "i32");
    // A let makes no instruction of its own: its name is attached to the value it is bound to,
    // here the add.
    EXPECT_EQ(mod->NameOf(add).Name(), "s");

    // The conversion f32(s) comes before the call, since an argument has to exist before the
    // instruction that takes it.
    auto* conv = start->instructions[3]->As<Convert>();
    ASSERT_NE(conv, nullptr);
    EXPECT_EQ(conv->result_type->FriendlyName(), "f32");
    EXPECT_EQ(conv->from_type->FriendlyName(), "i32");
    auto* call = start->instructions[4]->As<UserCall>();
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->name.Name(), "g");
    // The arguments are the instructions themselves: the add named s, then the conversion.
    EXPECT_THAT(call->args, ElementsAre(add, conv));
    auto* construct = start->instructions[5]->As<Construct>();
    ASSERT_NE(construct, nullptr);
    EXPECT_EQ(construct->result_type->FriendlyName(), "vec2<i32>");
    auto* max = start->instructions[6]->As<ir::Builtin>();
    ASSERT_NE(max, nullptr);
    EXPECT_EQ(max->func, builtin::Function::kMax);
    auto* neg = start->instructions[7]->As<Unary>();
    ASSERT_NE(neg, nullptr);
    EXPECT_EQ(neg->kind, Unary::Kind::kNegation);
    auto* cast = start->instructions[8]->As<Bitcast>();
    ASSERT_NE(cast, nullptr);
    EXPECT_EQ(cast->result_type->FriendlyName(), "u32");

    // s > 1, the result variable, its store, then the if whose false block evaluates t > 2.
    EXPECT_THAT(Classes(start),
                ElementsAre("vesk::ir::Var", "vesk::ir::Var", "vesk::ir::Binary",
                            "vesk::ir::Convert", "vesk::ir::UserCall", "vesk::ir::Construct",
                            "vesk::ir::Builtin", "vesk::ir::Unary", "vesk::ir::Bitcast",
                            "vesk::ir::Binary", "vesk::ir::Var", "vesk::ir::Store"));
    auto* if_node = start->branch.target->As<If>();
    ASSERT_NE(if_node, nullptr);
    // This mirrors the && case: for || a true left side settles the result, so the true arm has
    // nothing to do and the right side is evaluated in the false arm.
    EXPECT_TRUE(AsBlock(if_node->true_.target)->IsUnbranched());
    EXPECT_THAT(Classes(AsBlock(if_node->false_.target)),
                ElementsAre("vesk::ir::Binary", "vesk::ir::Store"));
    Block* merge = AsBlock(if_node->merge.target);
    // The nested block's var, the discard, then the store into the outer a.
    ASSERT_THAT(Classes(merge),
                ElementsAre("vesk::ir::Var", "vesk::ir::Discard", "vesk::ir::Store"));
    // The inner a hides the outer one in the source, but names in the module are kept apart, so it
    // becomes a_1.
    EXPECT_EQ(mod->NameOf(merge->instructions[0]->As<Var>()).Name(), "a_1");
    // The scope of the nested block has ended, so a means the outer variable again.
    EXPECT_EQ(merge->instructions[2]->As<Store>()->to, a);
    // A discard does not close its block: the store after it is still lowered, and the block falls
    // through to the function's end.
    EXPECT_EQ(merge->branch.target, f->end_target);
}

// Everything read after the two resets must belong to the module: names, types and the constant. A
// pointer left into the program would dangle here.
TEST_F(IrFromProgramTest, ModuleOutlivesProgram) {
    ASSERT_TRUE(LowerOk(
        "@fragment\nfn main() -> @location(0) vec4f {\n  return vec4(1.0, 0.0, 0.0, 1.0);\n}"));
    // The program goes before the file it was parsed from, as it does when the fixture is
    // destroyed.
    program.reset();
    file.reset();
    ASSERT_EQ(mod->functions.Length(), 1u);
    Function* f = mod->functions[0];
    EXPECT_EQ(f->name.Name(), "main");
    EXPECT_EQ(f->return_type->FriendlyName(), "vec4<f32>");
    EXPECT_EQ(f->pipeline_stage, Function::PipelineStage::kFragment);
    EXPECT_THAT(f->return_attributes, ElementsAre(Function::ReturnAttribute::kLocation));
    // An empty optional does not compare equal to a value, so this checks both that a location is
    // set and that it is 0.
    EXPECT_EQ(f->return_location, 0u);
    ASSERT_EQ(f->start_target->branch.args.Length(), 1u);
    auto* c = f->start_target->branch.args[0]->As<Constant>();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Type()->FriendlyName(), "vec4<f32>");
}

// The names are bare file names; ReadCorpusFile puts the directory in front again.
std::vector<std::string> CorpusFiles() {
    return utils::CorpusFileNames(VESK_CORPUS_DIR, ".wgsl");
}

std::string ReadCorpusFile(const std::string& name) {
    return utils::ReadCorpusText(std::string(VESK_CORPUS_DIR) + "/" + name);
}

/// @returns true when `message` is one of the texts of the lowering's documented limits
bool IsLimitText(const std::string& message) {
    for (const char* prefix : {"unknown type: ", "unknown statement type: ",
                               "unknown expression type: ", "unresolved value for identifier '"}) {
        // With a start position of 0, rfind can match at the beginning alone, which makes this a
        // test for a prefix.
        if (message.rfind(prefix, 0) == 0) {
            return true;
        }
    }
    // These texts have no variable ending, so they are compared whole. The error for
    // override-sized arrays is not on the list and would fail the corpus test.
    return message == "failed to convert arguments" ||
           message ==
               "found an `Override` variable. The SubstituteOverrides transform must be run "
               "before converting to IR";
}

TEST_F(IrFromProgramTest, Corpus) {
    VESK_REQUIRE_CORPUS();
    // The list is exact in both directions: a listed file that stops lowering fails the test, and
    // so does an unlisted file that begins to lower, which then has to be added here.
    const std::vector<std::string> lowering = {
        "bitonicSort__atomicToZero.wgsl", "points__orange.frag.wgsl", "shaders__black.frag.wgsl",
        "shaders__red.frag.wgsl"};
    size_t valid = 0;
    for (const std::string& name : CorpusFiles()) {
        Load(ReadCorpusFile(name), name);
        if (!program->IsValid()) {
            // Files that the parser rejects say nothing about the lowering; they are skipped and
            // not counted as valid.
            continue;
        }
        valid++;
        auto result = FromProgram(program.get());
        bool should_lower = std::find(lowering.begin(), lowering.end(), name) != lowering.end();
        EXPECT_EQ(bool(result), should_lower) << name << "\n" << (result ? "" : result.Failure());
        if (!result) {
            // Every line that names a location is a limit error.
            std::stringstream lines(result.Failure());
            std::string line;
            while (std::getline(lines, line)) {
                auto at = line.find(" error: ");
                // Quoted source and caret lines do not begin with the file name and a colon, so
                // they are passed over.
                if (line.rfind(name + ":", 0) == 0) {
                    ASSERT_NE(at, std::string::npos) << name << ": " << line;
                    // The marker is 8 characters long. In t.wgsl:1:22 error: unknown, it is found
                    // at index 11, and the message starts at 19.
                    EXPECT_TRUE(IsLimitText(line.substr(at + 8))) << name << ": " << line;
                }
            }
        }
        if (name == "shaders__triangle.vert.wgsl") {
            // An index expression used as an argument gives two errors at one location: first the
            // expression itself, then the call that lacks its argument.
            ASSERT_FALSE(result);
            EXPECT_THAT(result.Failure(),
                        StartsWith("shaders__triangle.vert.wgsl:11:19 error: unknown expression "
                                   "type: vesk::ast::IndexAccessorExpression\n"));
            EXPECT_THAT(result.Failure(),
                        HasSubstr("shaders__triangle.vert.wgsl:11:19 error: failed to convert "
                                  "arguments\n"));
        }
        if (name == "bitonicSort__atomicToZero.wgsl") {
            ASSERT_TRUE(result);
            Module m = result.Move();
            ASSERT_NE(m.root_block, nullptr);
            ASSERT_EQ(m.root_block->instructions.Length(), 1u);
            auto* counter = m.root_block->instructions[0]->As<Var>();
            ASSERT_NE(counter, nullptr);
            EXPECT_EQ(counter->address_space, builtin::AddressSpace::kStorage);
            EXPECT_EQ(m.NameOf(counter).Name(), "counter");
            ASSERT_EQ(m.functions.Length(), 1u);
            Block* start = m.functions[0]->start_target;
            // Each atomic call takes the address of the counter anew, which gives two pairs of an
            // address and a builtin call.
            EXPECT_THAT(Classes(start), ElementsAre("vesk::ir::Unary", "vesk::ir::Builtin",
                                                    "vesk::ir::Unary", "vesk::ir::Builtin"));
            auto* load = start->instructions[1]->As<ir::Builtin>();
            auto* sub = start->instructions[3]->As<ir::Builtin>();
            EXPECT_EQ(start->instructions[0]->As<Unary>()->kind, Unary::Kind::kAddressOf);
            EXPECT_EQ(load->func, builtin::Function::kAtomicLoad);
            EXPECT_EQ(sub->func, builtin::Function::kAtomicSub);
            EXPECT_EQ(m.NameOf(load).Name(), "counterValue");
            ASSERT_EQ(sub->args.Length(), 2u);
            EXPECT_EQ(sub->args[0], start->instructions[2]);
            // The value loaded first, named counterValue, is the amount subtracted, so the load
            // instruction is used directly as the second argument.
            EXPECT_EQ(sub->args[1], load);
        }
        if (name == "shaders__red.frag.wgsl") {
            ASSERT_TRUE(result);
            Function* f = result->functions[0];
            EXPECT_EQ(f->pipeline_stage, Function::PipelineStage::kFragment);
            // The colour is a constant vector carried by the return branch, so it is read from the
            // branch arguments and not from an instruction.
            ASSERT_EQ(f->start_target->branch.args.Length(), 1u);
            EXPECT_EQ(f->start_target->branch.target, f->end_target);
            EXPECT_EQ(f->start_target->branch.args[0]->As<Constant>()->Type()->FriendlyName(),
                      "vec4<f32>");
        }
    }
    // With an empty or mostly invalid corpus the loop would check next to nothing and still pass;
    // this lower bound prevents that.
    EXPECT_GT(valid, 60u);
}

}  // namespace
}  // namespace vesk::ir

// Copyright 2026 The vesk Authors

#include "vesk/writer/wgsl/generator_impl.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/ast/binary_expression.h"
#include "vesk/ast/binding_attribute.h"
#include "vesk/ast/bitcast_expression.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/bool_literal_expression.h"
#include "vesk/ast/case_selector.h"
#include "vesk/ast/case_statement.h"
#include "vesk/ast/disable_validation_attribute.h"
#include "vesk/ast/float_literal_expression.h"
#include "vesk/ast/group_attribute.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/if_statement.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/invariant_attribute.h"
#include "vesk/ast/module.h"
#include "vesk/ast/return_statement.h"
#include "vesk/ast/struct.h"
#include "vesk/ast/struct_member.h"
#include "vesk/ast/struct_member_align_attribute.h"
#include "vesk/ast/struct_member_offset_attribute.h"
#include "vesk/ast/struct_member_size_attribute.h"
#include "vesk/ast/var.h"
#include "vesk/builtin/texel_format.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/sem/struct.h"
#include "vesk/type/f32.h"
#include "vesk/utils/ice.h"
#include "vesk/writer/wgsl/generator.h"

namespace vesk::writer::wgsl {
namespace {

// Feeds WGSL text or a hand-built syntax tree to the generator and compares the text it returns.
// Write with a string goes through the parser, so it covers reading and printing together; Write
// with a builder skips resolution, so trees the parser would not produce can be printed. Both
// leave the program in program_, where a test can generate from it again. Expected texts are
// mostly compared whole, so a change in spacing, parentheses or blank lines shows up here.
class WgslGeneratorTest : public testing::Test {
  protected:
    void SetUp() override {
        // The list is static and outlives a single fixture, so messages of an earlier test are
        // removed first.
        Ices().clear();
        // The lambda captures nothing and reaches the list through the static Ices(). It keeps
        // just the messages of internal compiler errors and passes over other severities.
        SetIceReporter([](const diag::List& list) {
            for (auto& d : list) {
                if (d.severity == diag::Severity::kInternalCompilerError) {
                    Ices().push_back(d.message);
                }
            }
        });
    }
    // Takes the reporter out again so that it does not stay installed after the test.
    void TearDown() override { SetIceReporter(nullptr); }

    static std::vector<std::string>& Ices() {
        static std::vector<std::string> ices;
        return ices;
    }

    /// Parses `text` and writes it back.
    Result Write(const std::string& text) {
        file_ = std::make_unique<Source::File>("test.wgsl", text);
        program_ = std::make_unique<Program>(reader::wgsl::Parse(file_.get()));
        return Generate(program_.get(), Options{});
    }

    /// Moves `b` into a program without resolving it and writes it.
    Result Write(ProgramBuilder& b) {
        // Has to be set before the move, since building the Program is what would start the
        // resolver. The builder is moved from afterwards and must not be used again by the test.
        b.SetResolveOnBuild(false);
        program_ = std::make_unique<Program>(std::move(b));
        return Generate(program_.get(), Options{});
    }

    // Declared before program_, so it is destroyed after it when the fixture goes away; the parser
    // is given a pointer to this file.
    std::unique_ptr<Source::File> file_;
    std::unique_ptr<Program> program_;
};

// Covers most statement printers in one function, including nested bodies, both parts of a for
// header, and a continuing block with a break-if.
TEST_F(WgslGeneratorTest, ControlFlowFunction) {
    Result result = Write(
        "fn f(n : i32) -> i32 { var s : i32 = 0i; for (var i : i32 = 0i; i < n; i++) { if (i == "
        "2i) { continue; } else if (i > 5i) { break; } else { s += i; } } loop { s--; continuing "
        "{ break if s < 0i; } } switch (s) { case 1i, 2i: { return 1i; } default: { } } return "
        "s; }");
    EXPECT_TRUE(result.success) << result.error;
    // Conditions show two pairs of parentheses, as in "if ((i == 2i))": one from the if statement
    // and one from the binary expression. The for header gets its parts without their semicolons,
    // and an empty line precedes the continuing block.
    EXPECT_EQ(result.wgsl, R"(fn f(n : i32) -> i32 {
  var s : i32 = 0i;
  for(var i : i32 = 0i; (i < n); i++) {
    if ((i == 2i)) {
      continue;
    } else if ((i > 5i)) {
      break;
    } else {
      s += i;
    }
  }
  loop {
    s--;

    continuing {
      break if (s < 0i);
    }
  }
  switch(s) {
    case 1i, 2i: {
      return 1i;
    }
    default: {
    }
  }
  return s;
}
)");
}

// 0x1p-149f is the smallest positive f32, a subnormal number, and 0.1f has no exact binary form.
// Both must be written so that reading the text gives the same bits again.
TEST_F(WgslGeneratorTest, ExactFloatsAndParenthesizedOperations) {
    Result result = Write(
        "const k : f32 = 0x1p-149f; const t : f32 = 0.1f; fn g(a : f32, b : f32, c : f32) -> f32 "
        "{ return a + b * c; }");
    EXPECT_TRUE(result.success) << result.error;
    // The nearest f32 to 0.1 is 0.100000001490116..., so this longer decimal is printed. For a + b
    // * c the precedence becomes visible as (a + (b * c)).
    EXPECT_EQ(result.wgsl, R"(const k : f32 = 0x1p-149f;

const t : f32 = 0.10000000149011611938f;

fn g(a : f32, b : f32, c : f32) -> f32 {
  return (a + (b * c));
}
)");
}

TEST_F(WgslGeneratorTest, EmptyModuleAndDirectives) {
    Result empty = Write("");
    EXPECT_TRUE(empty.success);
    EXPECT_EQ(empty.error, "");
    // No declarations and no directives means no text at all, not even a line break.
    EXPECT_EQ(empty.wgsl, "");

    Result f16 = Write("enable f16;");
    EXPECT_TRUE(f16.success) << f16.error;
    // The empty line after the directives is written even when no declaration follows.
    EXPECT_EQ(f16.wgsl, "enable f16;\n\n");

    // Enables first in their order, then the diagnostic directive, then one empty line; the
    // directives' places among the declarations leave no trace.
    Result directives = Write(
        "enable f16;\nconst a = 1;\ndiagnostic(off, derivative_uniformity);\nenable "
        "quorvane_experimental_dp4a, quorvane_disable_uniformity_analysis;\nconst b = 2;");
    EXPECT_TRUE(directives.success) << directives.error;
    // The second enable keeps its two names on one line, and the diagnostic directive moves behind
    // it although it came first in the input.
    EXPECT_EQ(directives.wgsl, R"(enable f16;
enable quorvane_experimental_dp4a, quorvane_disable_uniformity_analysis;
diagnostic(off, derivative_uniformity);

const a = 1;

const b = 2;
)");
}

// One input and the exact text expected for it. The name becomes part of the test's name, so it
// has to be unique in the list and consist of characters that googletest accepts there.
struct SnippetCase {
    const char* name;
    const char* input;
    const char* output;
};

// Deriving from the fixture gives the parameterized tests the same Write functions and the same
// setup.
class WgslGeneratorSnippetTest : public WgslGeneratorTest,
                                 public testing::WithParamInterface<SnippetCase> {};

// Checks the success flag and the text, not whether the program is valid, so the snippets can use
// undeclared names such as a, arr or p.
TEST_P(WgslGeneratorSnippetTest, Prints) {
    Result result = Write(GetParam().input);
    EXPECT_TRUE(result.success) << result.error;
    EXPECT_EQ(result.wgsl, GetParam().output);
}

// The expected texts fix several layout rules. Module-scope declarations are separated by an empty
// line, and the last one ends with a single line break. Binary operations carry their own
// parentheses and unary operators add a pair around the operand, so !(a == b) becomes !((a == b)).
// Operators of equal rank group to the left: a - b / c % d gives (a - ((b / c) % d)). Attributes
// of functions and structure members stand on a line above, those of parameters and module
// variables on the same line.
INSTANTIATE_TEST_SUITE_P(
    Snippets,
    WgslGeneratorSnippetTest,
    testing::Values(
        SnippetCase{"Precedence",
                    "fn f() { let x = (a + b) * c; let y = -x; let z = !(a == b); let w = ~m; }",
                    "fn f() {\n  let x = ((a + b) * c);\n  let y = -(x);\n  let z = !((a == b));\n"
                    "  let w = ~(m);\n}\n"},
        SnippetCase{"Accessors",
                    "fn f() { let a = arr[i + 1]; let b = s.v.x; let c = (*p).x; let d = vec2<f32>"
                    "(1.0f, 2.0f).y; let e = (a + b).x; let g = f(x)[0]; let h = &v; }",
                    "fn f() {\n  let a = arr[(i + 1)];\n  let b = s.v.x;\n  let c = (*(p)).x;\n"
                    "  let d = vec2<f32>(1.0f, 2.0f).y;\n  let e = ((a + b)).x;\n"
                    "  let g = f(x)[0];\n  let h = &(v);\n}\n"},
        SnippetCase{"Literals",
                    "const a = 1; const b = 1i; const c = 4294967295u; const d = 1.0; const e = "
                    "1.0f; const g = 1.0h; const h = 0.5h; const i = true; const j = 1e-30f;",
                    "const a = 1;\n\nconst b = 1i;\n\nconst c = 4294967295u;\n\nconst d = 1.0;\n\n"
                    "const e = 1.0f;\n\nconst g = 1.0h;\n\nconst h = 0.5h;\n\nconst i = true;\n\n"
                    "const j = 1e-30f;\n"},
        SnippetCase{"TypesAndVariables",
                    "@group(0) @binding(1) var<storage, read_write> buf : array<u32>; var<private> "
                    "a : array<vec4<f32>, 8>; alias M = mat2x2<f32>; override o : f32 = 1.0f; "
                    "@id(3) override p = 2;",
                    "@group(0) @binding(1) var<storage, read_write> buf : array<u32>;\n\n"
                    "var<private> a : array<vec4<f32>, 8>;\n\nalias M = mat2x2<f32>;\n\n"
                    "override o : f32 = 1.0f;\n\n@id(3) override p = 2;\n"},
        SnippetCase{"Bitcast", "fn f() { let x = bitcast<u32>(y); _ = g(); }",
                    "fn f() {\n  let x = bitcast<u32>(y);\n  _ = g();\n}\n"},
        SnippetCase{"Structure", "struct S { a : f32, @align(16) @size(32) b : vec4<f32>, }",
                    "struct S {\n  a : f32,\n  @align(16) @size(32)\n  b : vec4<f32>,\n}\n"},
        SnippetCase{"EntryPoints",
                    "@compute @workgroup_size(8, 8) fn c() {} @fragment fn f(@location(0) "
                    "@interpolate(flat) c : f32, @builtin(position) p : vec4<f32>) -> "
                    "@location(0) vec4<f32> { return vec4<f32>(); } @compute @workgroup_size(64) "
                    "fn d() {}",
                    "@compute @workgroup_size(8, 8)\nfn c() {\n}\n\n@fragment\nfn f(@location(0) "
                    "@interpolate(flat) c : f32, @builtin(position) p : vec4<f32>) -> @location(0)"
                    " vec4<f32> {\n  return vec4<f32>();\n}\n\n@compute @workgroup_size(64)\n"
                    "fn d() {\n}\n"},
        SnippetCase{"FunctionAttributes",
                    "@must_use fn f() -> i32 { return 1; } @diagnostic(off, derivative_uniformity)"
                    " fn g() { const_assert true; }",
                    "@must_use\nfn f() -> i32 {\n  return 1;\n}\n\n"
                    "@diagnostic(off, derivative_uniformity)\nfn g() {\n  const_assert true;\n}\n"},
        SnippetCase{"NestedBlockAndEmptyContinuing",
                    "fn f() { { let a = 1; } loop { break; continuing { } } }",
                    "fn f() {\n  {\n    let a = 1;\n  }\n  loop {\n    break;\n  }\n}\n"},
        SnippetCase{"ElseIfChain",
                    "fn f() { if a { x = 1; } else if b { x = 2; } else if c { x = 3; } else { x = "
                    "4; } }",
                    "fn f() {\n  if (a) {\n    x = 1;\n  } else if (b) {\n    x = 2;\n  } else if "
                    "(c) {\n    x = 3;\n  } else {\n    x = 4;\n  }\n}\n"},
        SnippetCase{"SwitchSelectors",
                    "fn f() { switch x { case 1, default { } case 2i { discard; } } }",
                    "fn f() {\n  switch(x) {\n    case 1, default: {\n    }\n    case 2i: {\n"
                    "      discard;\n    }\n  }\n}\n"},
        SnippetCase{"Loops",
                    "fn f() { for (;;) { break; } for (i = 0; i < 4i; i += 1) { } while i < n { "
                    "i++; return; } }",
                    "fn f() {\n  for(; ; ) {\n    break;\n  }\n  for(i = 0; (i < 4i); i += 1) {\n"
                    "  }\n  while((i < n)) {\n    i++;\n    return;\n  }\n}\n"},
        SnippetCase{"CompoundAssignments",
                    "fn f() { m <<= 2u; m >>= 1u; m |= 1u; a -= 1; a *= 2; a /= 3; a %= 4; b &= c;"
                    " b ^= c; }",
                    "fn f() {\n  m <<= 2u;\n  m >>= 1u;\n  m |= 1u;\n  a -= 1;\n  a *= 2;\n"
                    "  a /= 3;\n  a %= 4;\n  b &= c;\n  b ^= c;\n}\n"},
        SnippetCase{
            "Operators",
            "const x = (a & b) | (c ^ d); const y = (a && b) || c; const z = a != b && c <= d && e"
            " >= f && g > h; const w = (a << 1u) >> 2u; const v = a - b / c % d;",
            "const x = ((a & b) | (c ^ d));\n\nconst y = ((a && b) || c);\n\n"
            "const z = ((((a != b) && (c <= d)) && (e >= f)) && (g > h));\n\n"
            "const w = ((a << 1u) >> 2u);\n\nconst v = (a - ((b / c) % d));\n"}),
    [](const testing::TestParamInfo<SnippetCase>& info) { return info.param.name; });

// Builds the layout by hand, because the resolver would not be a source for the overlapping
// offsets of T. Padding members must fill real gaps and get names that are unique across both
// structures.
TEST_F(WgslGeneratorTest, StructurePaddingFromTheLayout) {
    ProgramBuilder b;
    // The semantic type, needed for the semantic members below; b.ty.f32() gives the syntax node
    // for the same type.
    auto* f32 = b.Types().Get<type::F32>();
    // Makes a member with an offset attribute and a matching semantic node. The two offsets are
    // separate arguments, though the calls below pass equal values.
    auto member = [&](const char* name, uint32_t offset_attr, uint32_t offset) {
        auto* offset_literal = b.create<ast::IntLiteralExpression>(
            Source{}, offset_attr, ast::IntLiteralExpression::Suffix::kNone);
        auto* attr = b.create<ast::StructMemberOffsetAttribute>(Source{}, offset_literal);
        auto* m = b.create<ast::StructMember>(Source{}, b.Ident(name), b.ty.f32(),
                                              utils::Vector<const ast::Attribute*, 1>{attr});
        // Write(b) does not run the resolver, so the layout of the member has to be registered
        // here.
        b.Sem().Add(m, b.Types().Create<sem::StructMember>(m, b.Sym(name), f32, 0u, offset, 4u, 4u,
                                                           type::StructMemberAttributes{}));
        return m;
    };
    // S: `b` 4 bytes after the end of `a`. T: `d` resolved below the expected offset, which
    // must not give a padding member of a wrapped-around size.
    auto* a = member("a", 0, 0);
    auto* bm = member("b", 8, 8);
    b.AST().AddTypeDecl(b.create<ast::Struct>(
        Source{}, b.Ident("S"), utils::Vector<const ast::StructMember*, 2>{a, bm}, utils::Empty));
    auto* c = member("c", 0, 0);
    // The member before it ends at 4, so offset 2 lies inside it. An unsigned 2 - 4 would wrap
    // around to a huge size.
    auto* d = member("d", 2, 2);
    auto* e = member("e", 16, 16);
    b.AST().AddTypeDecl(b.create<ast::Struct>(
        Source{}, b.Ident("T"), utils::Vector<const ast::StructMember*, 3>{c, d, e}, utils::Empty));

    // In S, a ends at 4 and b starts at 8, which leaves 4 bytes. In T, the printed members c and d
    // take up bytes 0 to 8 and e starts at 16, which leaves 8. The second padding member is called
    // padding_1 because the name padding is taken by S.
    const char* expected = R"(struct S {
  /* @offset(0) */
  a : f32,
  @size(4)
  padding : u32,
  /* @offset(8) */
  b : f32,
}

struct T {
  /* @offset(0) */
  c : f32,
  /* @offset(2) */
  d : f32,
  @size(8)
  padding_1 : u32,
  /* @offset(16) */
  e : f32,
}
)";
    // Moves b away; the second run below therefore works from program_, which this call has
    // filled.
    Result first = Write(b);
    EXPECT_TRUE(first.success) << first.error;
    EXPECT_EQ(first.wgsl, expected);
    // A second generator starts its names afresh.
    Result second = Generate(program_.get(), Options{});
    // With names carried over from the first run, the padding members would be numbered
    // differently and the texts would not match.
    EXPECT_EQ(second.wgsl, expected);
}

TEST_F(WgslGeneratorTest, StructurePaddingOfAResolvedProgram) {
    Result result = Write("struct S { a : f32, @align(16) b : f32, @size(12) c : f32, d : f32, }");
    // Alignment and size attributes are part of the plain layout: no padding is printed.
    EXPECT_TRUE(result.success) << result.error;
    // a ends at 4 and b is aligned up to 16; c starts at 20 and takes 12 bytes, so d starts at 32.
    // The attributes alone explain each offset.
    EXPECT_EQ(result.wgsl,
              "struct S {\n  a : f32,\n  @align(16)\n  b : f32,\n  @size(12)\n  c : f32,\n"
              "  d : f32,\n}\n");
    // Also behind a member of odd size.
    result = Write("struct S { a : f32, @size(5) e : f32, g : f32, }");
    EXPECT_TRUE(result.success) << result.error;
    // e covers bytes 4 to 9, and g starts at 12, the next multiple of its alignment of 4. These 3
    // bytes come from alignment and must not turn into a padding member.
    EXPECT_EQ(result.wgsl, "struct S {\n  a : f32,\n  @size(5)\n  e : f32,\n  g : f32,\n}\n");

    // Offset attributes of a builder-made structure are laid out by the resolver.
    ProgramBuilder b;
    // Adds no semantic node, unlike the helper in the test before: here the layout is left to the
    // resolver.
    auto member = [&](const char* name, uint32_t offset) {
        auto* literal = b.create<ast::IntLiteralExpression>(
            Source{}, offset, ast::IntLiteralExpression::Suffix::kNone);
        auto* attr = b.create<ast::StructMemberOffsetAttribute>(Source{}, literal);
        return b.create<ast::StructMember>(Source{}, b.Ident(name), b.ty.f32(),
                                           utils::Vector<const ast::Attribute*, 1>{attr});
    };
    b.AST().AddTypeDecl(b.create<ast::Struct>(
        Source{}, b.Ident("S"),
        utils::Vector<const ast::StructMember*, 2>{member("a", 0), member("b", 8)}, utils::Empty));
    // Built directly and not through Write(b), which would turn the resolver off.
    program_ = std::make_unique<Program>(std::move(b));
    // An assertion and not an expectation, since a program that failed to resolve has no layout
    // worth printing.
    ASSERT_TRUE(program_->IsValid()) << program_->Diagnostics().Str();
    result = Generate(program_.get(), Options{});
    EXPECT_TRUE(result.success) << result.error;
    // a ends at 4 and b is placed at 8, so the same 4 bytes of padding appear as for the layout
    // made by hand.
    EXPECT_EQ(result.wgsl,
              "struct S {\n  /* @offset(0) */\n  a : f32,\n  @size(4)\n  padding : u32,\n"
              "  /* @offset(8) */\n  b : f32,\n}\n");
}

// In uniform memory the member after one of structure type must start a multiple of 16 bytes
// after it: a gap behind a structure whose size is not such a multiple becomes the structure
// member's own size, in place of a size attribute it has. A structure of 16 bytes, and the same
// gap in storage memory, keep the padding member; a member that only its alignment puts behind
// a gap needs neither.
TEST_F(WgslGeneratorTest, StructurePaddingBehindAStructureInUniformMemory) {
    ProgramBuilder b;
    auto literal = [&](uint32_t value) {
        return b.create<ast::IntLiteralExpression>(Source{}, value,
                                                   ast::IntLiteralExpression::Suffix::kNone);
    };
    // A member with an offset attribute, or with `attrs` in its place.
    auto member = [&](const char* name, ast::Type type, uint32_t offset,
                      utils::VectorRef<const ast::Attribute*> attrs =
                          utils::Empty) -> const ast::StructMember* {
        // Attributes that are passed in replace the offset attribute altogether; the offset
        // argument then has no effect, as for member i of U.
        utils::Vector<const ast::Attribute*, 2> list(attrs);
        if (list.IsEmpty()) {
            list.Push(b.create<ast::StructMemberOffsetAttribute>(Source{}, literal(offset)));
        }
        return b.create<ast::StructMember>(Source{}, b.Ident(name), type, std::move(list));
    };
    // Declares the structure under its name, so later members and variables refer to it by an
    // identifier expression. Structures are added before the ones that use them.
    auto structure = [&](const char* name, utils::VectorRef<const ast::StructMember*> members) {
        b.AST().AddTypeDecl(b.create<ast::Struct>(Source{}, b.Ident(name), members, utils::Empty));
    };
    // Declares a module variable in group 0. These variables are what puts U into uniform and S
    // into storage memory.
    auto global = [&](const char* name, const char* type, builtin::AddressSpace space,
                      uint32_t binding) {
        utils::Vector<const ast::Attribute*, 2> attrs{
            b.create<ast::GroupAttribute>(Source{}, literal(0)),
            b.create<ast::BindingAttribute>(Source{}, literal(binding))};
        b.AST().AddGlobalVariable(
            b.Var(Source{}, name,
                  ProgramBuilder::VarOptions(b, ast::Type{b.Expr(type)}, space,
                                             builtin::Access::kUndefined, nullptr, attrs)));
    };
    // In holds one f32 and has 4 bytes, not a multiple of 16; In16 holds one vec4<f32> and has
    // exactly 16. The two sizes take different paths for the gap behind them.
    structure("In", utils::Vector{member("a", b.ty.f32(), 0)});
    structure("In16", utils::Vector{member("v", b.ty.vec4<f32>(), 0)});
    // Member i starts at 0 and x at 32, so the declared size of 8 has to become 32. j covers 48 to
    // 64 and y starts at 96, a gap of 32. y ends at 100 and k starts at 112, a gap of 12. k ends
    // at 116, and the 16-byte alignment of w leads to 128 by itself.
    structure("U", utils::Vector{
                       member("i", ast::Type{b.Expr("In")}, 0,
                              utils::Vector<const ast::Attribute*, 2>{
                                  b.create<ast::StructMemberAlignAttribute>(Source{}, literal(16)),
                                  b.create<ast::StructMemberSizeAttribute>(Source{}, literal(8))}),
                       member("x", b.ty.f32(), 32), member("j", ast::Type{b.Expr("In16")}, 48),
                       member("y", b.ty.f32(), 96), member("k", ast::Type{b.Expr("In")}, 112),
                       member("w", b.ty.vec4<f32>(), 128)});
    // The same start as U, an In followed by an f32 at 32, but used in storage memory: the gap
    // from 4 to 32 becomes a padding member of 28 bytes.
    structure("S",
              utils::Vector{member("i", ast::Type{b.Expr("In")}, 0), member("x", b.ty.f32(), 32)});
    global("u", "U", builtin::AddressSpace::kUniform, 0);
    global("s", "S", builtin::AddressSpace::kStorage, 1);
    // The resolver has to run here, as it works out the offsets and rejects a layout that breaks
    // the rules for an address space.
    program_ = std::make_unique<Program>(std::move(b));
    ASSERT_TRUE(program_->IsValid()) << program_->Diagnostics().Str();
    Result result = Generate(program_.get(), Options{});
    EXPECT_TRUE(result.success) << result.error;
    // Searches for the two structures within the output, because the text also holds In, In16 and
    // the variables. Padding names continue from U to S, hence padding_2.
    EXPECT_NE(result.wgsl.find(R"(struct U {
  @align(16) @size(32)
  i : In,
  /* @offset(32) */
  x : f32,
  /* @offset(48) */
  j : In16,
  @size(32)
  padding : u32,
  /* @offset(96) */
  y : f32,
  @size(12)
  padding_1 : u32,
  /* @offset(112) */
  k : In,
  /* @offset(128) */
  w : vec4<f32>,
}

struct S {
  /* @offset(0) */
  i : In,
  @size(28)
  padding_2 : u32,
  /* @offset(32) */
  x : f32,
}
)"),
              std::string::npos)
        << result.wgsl;
    // The text reads back.
    Source::File file("written.wgsl", result.wgsl);
    // Parsing checks more than syntax: the written sizes and alignments must again give a layout
    // that is valid in uniform memory.
    Program again = reader::wgsl::Parse(&file);
    EXPECT_TRUE(again.IsValid()) << again.Diagnostics().Str();
}

// A case clause directly in a function body has no printer in EmitStatement and reaches its final
// else branch. The error must not stop the statements after it from being printed.
TEST_F(WgslGeneratorTest, UnknownStatementFailsButPrintsTheRest) {
    ProgramBuilder b;
    // A selector without an expression stands for default.
    auto* selector = b.create<ast::CaseSelector>(Source{}, nullptr);
    auto* stray = b.create<ast::CaseStatement>(
        Source{}, utils::Vector<const ast::CaseSelector*, 1>{selector}, b.Block(utils::Empty));
    auto* ret = b.create<ast::ReturnStatement>(Source{});
    b.Func(Source{}, "f", utils::Empty, ast::Type{},
           utils::Vector<const ast::Statement*, 2>{stray, ret});
    Result result = Write(b);
    EXPECT_FALSE(result.success);
    EXPECT_NE(result.error.find("unknown statement type: vesk::ast::CaseStatement"),
              std::string::npos)
        << result.error;
    // Text is returned along with the failure: the stray clause leaves no trace and the return is
    // intact.
    EXPECT_EQ(result.wgsl, "fn f() {\n  return;\n}\n");
}

// Puts two faulty expressions into one function to show that the generator goes on after the first
// error and reports both.
TEST_F(WgslGeneratorTest, MissingOperatorAndExpressionAreErrors) {
    ProgramBuilder b;
    // An operator of kNone prints as nothing, while the spaces on both sides of it remain.
    auto* binary =
        b.create<ast::BinaryExpression>(Source{}, ast::BinaryOp::kNone, b.Expr("a"), b.Expr("c"));
    auto* ret = b.create<ast::ReturnStatement>(Source{}, binary);
    // An empty ast::Type has no expression, which gives the "unknown expression type" error when
    // it is printed.
    auto* bitcast = b.create<ast::BitcastExpression>(Source{}, ast::Type{}, b.Expr("x"));
    auto* bad_ret = b.create<ast::ReturnStatement>(Source{}, bitcast);
    b.Func(Source{}, "f", utils::Empty, ast::Type{},
           utils::Vector<const ast::Statement*, 2>{ret, bad_ret});
    Result result = Write(b);
    EXPECT_FALSE(result.success);
    EXPECT_NE(result.error.find("missing binary operation type"), std::string::npos);
    EXPECT_NE(result.error.find("unknown expression type"), std::string::npos);
    // The two spaces in "(a  c)" and the empty brackets in "bitcast<>(x)" mark the places where
    // the missing parts would stand.
    EXPECT_EQ(result.wgsl, "fn f() {\n  return (a  c);\n  return bitcast<>(x);\n}\n");
}

TEST_F(WgslGeneratorTest, BuilderAttributesAndElseIf) {
    ProgramBuilder b;
    // The attributes of an if statement that continues an else-if chain are not printed;
    // those of its body are.
    auto* inner_attr =
        b.create<ast::DisableValidationAttribute>(ast::ValidationKind::kIgnoreStride);
    auto* body_attr =
        b.create<ast::DisableValidationAttribute>(ast::ValidationKind::kFunctionParameter);
    // Has no else branch itself; hanging it on outer as the else statement makes it the second
    // link of the chain that EmitIf walks.
    auto* else_if = b.create<ast::IfStatement>(
        Source{}, b.Expr("c"),
        b.Block(utils::Empty, utils::Vector<const ast::Attribute*, 1>{body_attr}), nullptr,
        utils::Vector<const ast::Attribute*, 1>{inner_attr});
    auto* outer = b.create<ast::IfStatement>(Source{}, b.Expr("a"), b.Block(utils::Empty), else_if,
                                             utils::Empty);
    // The attribute sits on a function that does have a body. That is no obstacle here, since
    // Write(b) does not resolve the program.
    b.Func(Source{}, "f", utils::Empty, ast::Type{}, utils::Vector<const ast::Statement*, 1>{outer},
           utils::Vector<const ast::Attribute*, 1>{
               b.create<ast::DisableValidationAttribute>(ast::ValidationKind::kFunctionHasNoBody)});
    Result result = Write(b);
    EXPECT_TRUE(result.success) << result.error;
    // The body attribute stands between the condition and the brace, and the attribute of the
    // inner if is absent from the text.
    EXPECT_EQ(result.wgsl,
              "@internal(disable_validation__function_has_no_body)\nfn f() {\n  if (a) {\n"
              "  } else if (c) @internal(disable_validation__function_parameter) {\n  }\n}\n");
}

// The sum parses as a left-leaning tree with 99999 additions inside one another. A printer calling
// itself once per level would need that many stack frames.
TEST_F(WgslGeneratorTest, DeepSumPrintsWithoutNativeRecursion) {
    constexpr int kTerms = 100000;
    std::string text = "fn f() -> i32 { return 1";
    // Starts at 1 because the text already holds the first term, so there are 100000 ones and
    // 99999 operators.
    for (int i = 1; i < kTerms; i++) {
        text += " + 1";
    }
    text += "; }";
    Result result = Write(text);
    // The message is cut to 200 characters to keep a failure readable with an input of this size.
    EXPECT_TRUE(result.success) << result.error.substr(0, 200);
    // The count is limited to the return line, so the parentheses of "fn f()" do not enter into
    // it.
    const size_t ret = result.wgsl.find("  return ");
    ASSERT_NE(ret, std::string::npos);
    const size_t end = result.wgsl.find('\n', ret);
    const std::string line = result.wgsl.substr(ret, end - ret);
    // One pair for each addition: 100000 terms give 99999 opening and as many closing parentheses.
    EXPECT_EQ(std::count(line.begin(), line.end(), '('), kTerms - 1);
    EXPECT_EQ(std::count(line.begin(), line.end(), ')'), kTerms - 1);
    // The prefix has 9 characters of "  return ", then 99999 opening parentheses, then the 6
    // characters "1 + 1)". All opening ones coming first shows that the sum groups to the left.
    EXPECT_EQ(line.substr(0, 9 + kTerms - 1 + 6),
              "  return " + std::string(kTerms - 1, '(') + "1 + 1)");
    EXPECT_EQ(line.substr(line.size() - 6), " + 1);");
}

// Checks that nesting beyond the limit ends in a diagnostic and not in an exhausted stack. The
// text itself is not compared.
TEST_F(WgslGeneratorTest, DeeplyNestedStatementsAreReported) {
    ProgramBuilder b;
    const ast::Statement* stmt = b.create<ast::ReturnStatement>(Source{});
    // Wraps the return from the inside out, which puts it below kMaxStatementDepth + 10 blocks and
    // so well past the last depth that EmitStatement accepts.
    for (uint32_t i = 0; i < GeneratorImpl::kMaxStatementDepth + 10; i++) {
        stmt = b.Block(utils::Vector<const ast::Statement*, 1>{stmt});
    }
    b.Func(Source{}, "f", utils::Empty, ast::Type{}, utils::Vector<const ast::Statement*, 1>{stmt});
    Result result = Write(b);
    EXPECT_FALSE(result.success);
    EXPECT_NE(result.error.find("statements nested too deeply to print"), std::string::npos);
}

}  // namespace
}  // namespace vesk::writer::wgsl

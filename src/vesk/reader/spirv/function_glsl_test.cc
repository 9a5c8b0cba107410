// Copyright 2026 The vesk Authors

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vesk/ast/assignment_statement.h"
#include "vesk/ast/binary_expression.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/float_literal_expression.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/index_accessor_expression.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/let.h"
#include "vesk/ast/unary_op_expression.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/reader/spirv/function_expr_test_support.h"

namespace vesk::reader::spirv::test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

/// Loads of the fixture's private variables, each a `let` named x_<id>.
constexpr const char* kLoads = R"(
%10 = OpLabel
%11 = OpLoad %uint %ua
%12 = OpLoad %uint %ub
%13 = OpLoad %int %ia
%14 = OpLoad %int %ib
%15 = OpLoad %float %fa
%16 = OpLoad %float %fb
%19 = OpLoad %v2uint %v2ua
%31 = OpLoad %v2float %v2fa
%32 = OpLoad %v3float %v3fa
%33 = OpLoad %v3float %v3fb
%35 = OpLoad %mat2 %m2a
%36 = OpLoad %mat3 %m3a
%37 = OpLoad %float %fc
%41 = OpLoad %mat4 %m4a
)";

/// @returns the body: the loads, then `instructions`, then a return
std::string BodyWith(const std::string& instructions) {
    // The loads begin with the block's label and the return ends the block, so the instructions
    // passed in must be free of both. Their result ids must differ from the loaded ones, which is
    // why the cases start at %50.
    return std::string(kLoads) + instructions + "\nOpReturn\n";
}

// Serves the tests that need no parameter: the name table and the full text of a 2x2 inverse.
class SpirvFunctionGlslTest : public ::testing::Test, public FunctionExprTestBase {};

// Checks the count of named entries first and then single entries. The count catches a name lost
// or added, while the single entries catch rows that have shifted.
TEST_F(SpirvFunctionGlslTest, NameTable) {
    int mapped = 0;
    for (uint32_t i = 1; i <= 81; i++) {
        mapped += FunctionEmitter::GlslStd450BuiltinName(i).empty() ? 0 : 1;
    }
    // 81 - 14 is 67 names.
    EXPECT_EQ(mapped, 81 - 14);  // 13 instructions without a builtin, and MatrixInverse
    // 0 and 82 are the numbers just outside the table on either side, and 81 below is the last one
    // inside.
    EXPECT_EQ(FunctionEmitter::GlslStd450BuiltinName(0), "");
    EXPECT_EQ(FunctionEmitter::GlslStd450BuiltinName(82), "");
    EXPECT_EQ(FunctionEmitter::GlslStd450BuiltinName(2), "round");  // RoundEven
    EXPECT_EQ(FunctionEmitter::GlslStd450BuiltinName(32), "inverseSqrt");
    EXPECT_EQ(FunctionEmitter::GlslStd450BuiltinName(34), "");
    EXPECT_EQ(FunctionEmitter::GlslStd450BuiltinName(58), "pack2x16float");
    EXPECT_EQ(FunctionEmitter::GlslStd450BuiltinName(73), "firstTrailingBit");
    EXPECT_EQ(FunctionEmitter::GlslStd450BuiltinName(81), "clamp");
}

// One instruction sequence and the text it must turn into. Operands are the ids loaded by kLoads,
// so %15 appears as x_15 in the expected text.
struct GlslCase {
    const char* instructions;  // defining %50 and storing it
    const char* expected;      // a line of the translation, without its indentation
};

class SpirvFunctionGlslValueTest : public ::testing::TestWithParam<GlslCase>,
                                   public FunctionExprTestBase {};

// Searches the output for the expected text with two spaces before it and a line end after it. The
// line end makes a longer statement with the same beginning fail.
TEST_P(SpirvFunctionGlslValueTest, Translates) {
    const std::string result = Emit(BodyWith(GetParam().instructions));
    EXPECT_THAT(result, HasSubstr(std::string("  ") + GetParam().expected + "\n"))
        << GetParam().instructions;
}

// Pairs of scalar and vector cases pin down the branch on the result type: Normalize of %15 must
// give sign, and Normalize of %32 must give normalize. The last case expects two lines, so its
// text carries the line break and the second indentation itself.
INSTANTIATE_TEST_SUITE_P(
    Instructions,
    SpirvFunctionGlslValueTest,
    ::testing::ValuesIn(std::vector<GlslCase>{
        {"%50 = OpExtInst %float %glsl Round %15\nOpStore %fx %50", "fx = round(x_15);"},
        {"%50 = OpExtInst %float %glsl RoundEven %15\nOpStore %fx %50", "fx = round(x_15);"},
        {"%50 = OpExtInst %v3float %glsl Sin %32\nOpStore %v3fx %50", "v3fx = sin(x_32);"},
        {"%50 = OpExtInst %float %glsl Atan2 %15 %16\nOpStore %fx %50", "fx = atan2(x_15, x_16);"},
        {"%50 = OpExtInst %float %glsl FClamp %15 %16 %37\nOpStore %fx %50",
         "fx = clamp(x_15, x_16, x_37);"},
        {"%50 = OpExtInst %float %glsl NMax %15 %16\nOpStore %fx %50", "fx = max(x_15, x_16);"},
        {"%50 = OpExtInst %v3float %glsl Cross %32 %33\nOpStore %v3fx %50",
         "v3fx = cross(x_32, x_33);"},
        {"%50 = OpExtInst %uint %glsl PackHalf2x16 %31\nOpStore %ux %50",
         "ux = pack2x16float(x_31);"},
        // Signedness: S and U on the operands, R on the result.
        {"%50 = OpExtInst %uint %glsl SAbs %11\nOpStore %ux %50",
         "ux = bitcast<u32>(abs(bitcast<i32>(x_11)));"},
        {"%50 = OpExtInst %int %glsl UMin %13 %14\nOpStore %ix %50",
         "ix = bitcast<i32>(min(bitcast<u32>(x_13), bitcast<u32>(x_14)));"},
        {"%50 = OpExtInst %uint %glsl SClamp %11 %13 %12\nOpStore %ux %50",
         "ux = bitcast<u32>(clamp(bitcast<i32>(x_11), x_13, bitcast<i32>(x_12)));"},
        {"%50 = OpExtInst %int %glsl FindILsb %11\nOpStore %ix %50",
         "ix = bitcast<i32>(firstTrailingBit(x_11));"},
        {"%50 = OpExtInst %int %glsl FindUMsb %13\nOpStore %ix %50",
         "ix = bitcast<i32>(firstLeadingBit(bitcast<u32>(x_13)));"},
        // Ldexp takes its exponent as i32, converted by value.
        {"%50 = OpExtInst %float %glsl Ldexp %15 %11\nOpStore %fx %50",
         "fx = ldexp(x_15, i32(x_11));"},
        {"%50 = OpExtInst %v2float %glsl Ldexp %31 %19\nOpStore %v2fx %50",
         "v2fx = ldexp(x_31, vec2i(x_19));"},
        {"%50 = OpExtInst %float %glsl Ldexp %15 %13\nOpStore %fx %50", "fx = ldexp(x_15, x_13);"},
        // Scalar forms that WGSL lacks.
        {"%50 = OpExtInst %float %glsl Normalize %15\nOpStore %fx %50", "fx = sign(x_15);"},
        {"%50 = OpExtInst %v3float %glsl Normalize %32\nOpStore %v3fx %50",
         "v3fx = normalize(x_32);"},
        {"%50 = OpExtInst %float %glsl FaceForward %15 %16 %37\nOpStore %fx %50",
         "fx = select(-(x_15), x_15, ((x_16 * x_37) < 0.0f));"},
        {"%50 = OpExtInst %v3float %glsl FaceForward %32 %33 %32\nOpStore %v3fx %50",
         "v3fx = faceForward(x_32, x_33, x_32);"},
        {"%50 = OpExtInst %float %glsl Reflect %15 %16\nOpStore %fx %50",
         "fx = (x_15 - (2.0f * (x_16 * (x_16 * x_15))));"},
        {"%50 = OpExtInst %float %glsl Refract %15 %16 %37\nOpStore %fx %50",
         "fx = refract(vec2f(x_15, 0.0f), vec2f(x_16, 0.0f), x_37).x;"},
        {"%50 = OpExtInst %v3float %glsl Refract %32 %33 %37\nOpStore %v3fx %50",
         "v3fx = refract(x_32, x_33, x_37);"},
        {"%50 = OpExtInst %float %glsl Determinant %36\nOpStore %fx %50",
         "fx = determinant(x_36);"},
        // The inverse's operand is declared first unless it is a name or a literal.
        {"%50 = OpMatrixTimesScalar %mat2 %35 %15\n%51 = OpExtInst %mat2 %glsl MatrixInverse "
         "%50\nOpStore %m2x %51",
         "let x_51_m = (x_35 * x_15);\n  let s = (1.0f / determinant(x_51_m));"},
    }));

// The message is written without the "<failed> " prefix, which the test puts in front.
struct GlslFailureCase {
    const char* instructions;
    const char* message;
};

class SpirvFunctionGlslFailureTest : public ::testing::TestWithParam<GlslFailureCase>,
                                     public FunctionExprTestBase {};

// Compares the whole output and not a part of it, so a failing translation must yield the prefix
// and this message alone.
TEST_P(SpirvFunctionGlslFailureTest, Fails) {
    EXPECT_EQ(Emit(BodyWith(GetParam().instructions)),
              std::string("<failed> ") + GetParam().message);
}

// The first four numbers have an empty table entry. MatrixInverse has one as well, and its scalar
// result keeps it from the expansion, so it reaches the same failure.
INSTANTIATE_TEST_SUITE_P(
    Instructions,
    SpirvFunctionGlslFailureTest,
    ::testing::ValuesIn(std::vector<GlslFailureCase>{
        {"%50 = OpExtInst %float %glsl Asinh %15\nOpStore %fx %50",
         "unhandled GLSL.std.450 instruction Asinh"},
        {"%50 = OpExtInst %float %glsl Atanh %15\nOpStore %fx %50",
         "unhandled GLSL.std.450 instruction Atanh"},
        {"%50 = OpExtInst %float %glsl IMix %15 %16 %37\nOpStore %fx %50",
         "unhandled GLSL.std.450 instruction IMix"},
        {"%50 = OpExtInst %v2float %glsl InterpolateAtCentroid %31\nOpStore %v2fx %50",
         "unhandled GLSL.std.450 instruction InterpolateAtCentroid"},
        // MatrixInverse of a scalar result has no expansion.
        {"%50 = OpExtInst %float %glsl MatrixInverse %15\nOpStore %fx %50",
         "unhandled GLSL.std.450 instruction MatrixInverse"},
    }));

// Inverts the same matrix twice in one function, which forces a second name for the inverse
// determinant. The operand is already the let x_11, so no extra declaration for the matrix is
// expected.
TEST_F(SpirvFunctionGlslTest, MatrixInverse2x2) {
    const std::string module = NumberNamedIds(R"(
               OpCapability Shader
       %glsl = OpExtInstImport "GLSL.std.450"
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
               OpName %m "m"
               OpName %mo "mo"
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
      %float = OpTypeFloat 32
    %v2float = OpTypeVector %float 2
       %mat2 = OpTypeMatrix %v2float 2
   %ptr_mat2 = OpTypePointer Private %mat2
          %m = OpVariable %ptr_mat2 Private
         %mo = OpVariable %ptr_mat2 Private
       %main = OpFunction %void None %voidfn
         %10 = OpLabel
         %11 = OpLoad %mat2 %m
         %12 = OpExtInst %mat2 %glsl MatrixInverse %11
               OpStore %mo %12
         %13 = OpExtInst %mat2 %glsl MatrixInverse %11
               OpStore %mo %13
               OpReturn
               OpFunctionEnd
)");
    // The second inverse names its determinant s_1.
    EXPECT_EQ(EmitModule(module), R"(fn main_1() {
  let x_11 : mat2x2f = m;
  let s = (1.0f / determinant(x_11));
  mo = mat2x2f(vec2f((s * x_11[1u][1u]), (-(s) * x_11[0u][1u])), vec2f((-(s) * x_11[1u][0u]), (s * x_11[0u][0u])));
  let s_1 = (1.0f / determinant(x_11));
  mo = mat2x2f(vec2f((s_1 * x_11[1u][1u]), (-(s_1) * x_11[0u][1u])), vec2f((-(s_1) * x_11[1u][0u]), (s_1 * x_11[0u][0u])));
  return;
}
)");

    // Through the whole reader, the program is valid and its text re-reads.
    EXPECT_THAT(ReadAndWrite(module), HasSubstr(R"(
  let s = (1.0f / determinant(x_11));
  mo = mat2x2f(vec2f((s * x_11[1u][1u]), (-(s) * x_11[0u][1u])), vec2f((-(s) * x_11[1u][0u]), (s * x_11[0u][0u])));
)"));
}

/// A value of the small interpreter below: a scalar, a vector, or a matrix of columns.
struct Value {
    // A matrix leaves this empty and fills columns instead; the interpreter tells the two kinds
    // apart by whether columns is empty.
    std::vector<double> scalars;  // a scalar or the components of a vector
    std::vector<Value> columns;   // the columns of a matrix
};

/// @returns the determinant of a square matrix, by Gaussian elimination
double Determinant(std::vector<std::vector<double>> m) {
    // m is a copy, as the elimination overwrites it. The callers differ in whether the outer index
    // is a row or a column, which does not matter: a matrix and its transpose have the same
    // determinant.
    const size_t n = m.size();
    double det = 1;
    for (size_t col = 0; col < n; col++) {
        // Picks the row with the largest absolute value in this column, which keeps the factors
        // below at 1 or less in size and limits rounding errors.
        size_t pivot = col;
        for (size_t row = col + 1; row < n; row++) {
            if (std::fabs(m[row][col]) > std::fabs(m[pivot][col])) {
                pivot = row;
            }
        }
        // The largest candidate is 0, so the rest of the column is 0 and the determinant is 0.
        // Returning here also keeps the division below from dividing by zero.
        if (m[pivot][col] == 0) {
            return 0;
        }
        if (pivot != col) {
            // Exchanging two rows flips the sign of the determinant. For rows (2, 1) and (4, 3)
            // the swap gives -1, the pivot 4 makes it -4, the factor is 0.5, the next pivot is 1 -
            // 0.5 * 3 = -0.5, and the result is 2.
            std::swap(m[pivot], m[col]);
            det = -det;
        }
        det *= m[col][col];
        for (size_t row = col + 1; row < n; row++) {
            const double factor = m[row][col] / m[col][col];
            for (size_t k = col; k < n; k++) {
                m[row][k] -= factor * m[col][k];
            }
        }
    }
    return det;
}

/// Evaluates the expressions that the matrix inverse is made of. `env` binds the names.
class Interpreter {
  public:
    // Names must be bound here before an expression that uses them is evaluated.
    std::map<std::string, Value> env;

    // Walks the tree recursively, trying one node type after another. An unexpected node or
    // operator records a test failure and yields 0, so the walk can still finish. EXPECT is used
    // because GoogleTest's ASSERT macros need a function that returns void.
    Value Eval(const ast::Expression* expr) {
        if (const auto* lit = expr->As<ast::FloatLiteralExpression>()) {
            return Scalar(lit->value);
        }
        if (const auto* lit = expr->As<ast::IntLiteralExpression>()) {
            return Scalar(static_cast<double>(lit->value));
        }
        if (const auto* ident = expr->As<ast::IdentifierExpression>()) {
            auto found = env.find(ident->identifier->symbol.Name());
            EXPECT_NE(found, env.end()) << ident->identifier->symbol.Name();
            return found == env.end() ? Scalar(0) : found->second;
        }
        if (const auto* index = expr->As<ast::IndexAccessorExpression>()) {
            // An element such as x_11[1u][0u] is two nested accessors: the inner one picks column
            // 1 out of the matrix, and the outer one picks component 0 out of that column.
            const Value object = Eval(index->object);
            const auto i = static_cast<size_t>(Eval(index->index).scalars.at(0));
            if (!object.columns.empty()) {
                return object.columns.at(i);
            }
            return Scalar(object.scalars.at(i));
        }
        if (const auto* unary = expr->As<ast::UnaryOpExpression>()) {
            EXPECT_EQ(unary->op, ast::UnaryOp::kNegation);
            return Map(Eval(unary->expr), [](double v) { return -v; });
        }
        if (const auto* binary = expr->As<ast::BinaryExpression>()) {
            const Value lhs = Eval(binary->lhs);
            const Value rhs = Eval(binary->rhs);
            // A matrix on the left has no scalars, so 0 stands in for it and the read of element 0
            // is avoided; the check in the multiply case then reports it.
            const double a = lhs.scalars.empty() ? 0 : lhs.scalars[0];
            switch (binary->op) {
                // Addition, subtraction and division read only the first component, so they hold
                // for scalars alone. The expansion uses them in no other way.
                case ast::BinaryOp::kAdd:
                    return Scalar(a + rhs.scalars.at(0));
                case ast::BinaryOp::kSubtract:
                    return Scalar(a - rhs.scalars.at(0));
                case ast::BinaryOp::kDivide:
                    return Scalar(a / rhs.scalars.at(0));
                // Scales the right side, be it a scalar, a vector or a whole matrix. That covers
                // both s * x_11[1u][1u] and s * mat3x3f(...).
                case ast::BinaryOp::kMultiply:
                    EXPECT_EQ(lhs.scalars.size(), 1u) << "the scalar is on the left";
                    return Map(rhs, [a](double v) { return a * v; });
                default:
                    ADD_FAILURE() << "unexpected operator";
                    return Scalar(0);
            }
        }
        if (const auto* call = expr->As<ast::CallExpression>()) {
            const std::string name = call->target->identifier->symbol.Name();
            std::vector<Value> args;
            for (const auto* arg : call->args) {
                args.push_back(Eval(arg));
            }
            if (name == "determinant") {
                // Turns the columns into rows: component i of each column goes to row i. The row
                // count is taken from the column count, which is right for square matrices only.
                std::vector<std::vector<double>> rows(args.at(0).columns.size());
                for (size_t i = 0; i < rows.size(); i++) {
                    for (const Value& column : args.at(0).columns) {
                        rows[i].push_back(column.scalars.at(i));
                    }
                }
                return Scalar(Determinant(rows));
            }
            Value result;
            // The name prefix tells vector constructors from matrix ones, so vec2f, vec3f and
            // vec4f share this branch. Their arguments have to be scalars, as only component 0 is
            // taken from them.
            if (name.rfind("vec", 0) == 0) {
                for (const Value& arg : args) {
                    result.scalars.push_back(arg.scalars.at(0));
                }
            } else {
                EXPECT_EQ(name.rfind("mat", 0), 0u) << name;
                // The arguments are the columns in order, matching WGSL's column-major matrix
                // constructors.
                result.columns = args;
            }
            return result;
        }
        ADD_FAILURE() << "unexpected expression";
        return Scalar(0);
    }

  private:
    static Value Scalar(double v) { return Value{{v}, {}}; }
    template <typename F>
    static Value Map(Value value, F&& f) {
        // value is the function's own copy, so the caller's value stays as it was. A matrix has no
        // scalars of its own and is handled by the recursion into its columns.
        for (double& v : value.scalars) {
            v = f(v);
        }
        for (Value& column : value.columns) {
            column = Map(column, f);
        }
        return value;
    }
};

// The parameter is the number of columns and rows.
class SpirvFunctionGlslInverseTest : public ::testing::TestWithParam<uint32_t>,
                                     public FunctionExprTestBase {};

// Checks the expansion by value and not by text: it evaluates the emitted syntax trees for random
// matrices and multiplies the result by the matrix. A wrong index or sign in the expansion shows
// up as a product that is not the identity.
TEST_P(SpirvFunctionGlslInverseTest, ProductWithTheMatrixIsTheIdentity) {
    const uint32_t n = GetParam();
    const std::string type = "%mat" + std::to_string(n);
    const std::string var = "%m" + std::to_string(n);
    // The size selects the names: 3 gives the type %mat3, the loaded variable %m3a and the stored
    // variable %m3x.
    const ast::BlockStatement* body =
        BuildBody("%10 = OpLabel\n%11 = OpLoad " + type + " " + var + "a\n%12 = OpExtInst " + type +
                  " %glsl MatrixInverse %11\nOpStore " + var + "x %12\nOpReturn\n");
    // The assertions stop the test at a null pointer, which the lines after them would otherwise
    // dereference.
    ASSERT_NE(body, nullptr) << error();
    // let x_11 = m; let s = 1.0f / determinant(x_11); mNx = <inverse>; return;
    ASSERT_EQ(body->statements.Length(), 4u);
    const auto* s_decl = body->statements[1]->As<ast::VariableDeclStatement>();
    ASSERT_NE(s_decl, nullptr);
    EXPECT_EQ(s_decl->variable->name->symbol.Name(), "s");
    const auto* assign = body->statements[2]->As<ast::AssignmentStatement>();
    ASSERT_NE(assign, nullptr);

    // A fixed seed gives the engine the same sequence in each run, and adding n gives the sizes
    // different ones.
    std::mt19937 rng(1234 + n);
    std::uniform_real_distribution<double> dist(-2.0, 2.0);
    for (int trial = 0; trial < 20; trial++) {
        std::vector<std::vector<double>> m(n, std::vector<double>(n));  // m[column][row]
        for (auto& column : m) {
            for (double& v : column) {
                v = dist(rng);
            }
        }
        // Near a zero determinant the inverse has large entries, and rounding errors could exceed
        // the tolerance used below.
        if (std::fabs(Determinant(m)) < 0.1) {
            continue;  // close to singular
        }
        Interpreter interp;
        Value matrix;
        for (const auto& column : m) {
            matrix.columns.push_back(Value{column, {}});
        }
        // The order matters: the initializer of s reads x_11, and the inverse reads both names.
        interp.env["x_11"] = matrix;
        interp.env["s"] = interp.Eval(s_decl->variable->initializer);
        const Value inverse = interp.Eval(assign->rhs);
        // The loops below index n columns, so a wrong column count has to stop the test here.
        ASSERT_EQ(inverse.columns.size(), n);
        // (M * inverse)[c][r] = sum_k M[k][r] * inverse[c][k]
        for (uint32_t c = 0; c < n; c++) {
            for (uint32_t r = 0; r < n; r++) {
                double sum = 0;
                for (uint32_t k = 0; k < n; k++) {
                    sum += m[k][r] * inverse.columns[c].scalars.at(k);
                }
                // The diagonal must be 1 and the rest 0. The tolerance leaves room for rounding,
                // as the entries are sums of products divided by a determinant that may be as
                // small as 0.1.
                EXPECT_NEAR(sum, c == r ? 1.0 : 0.0, 1e-4)
                    << "size " << n << " trial " << trial << " column " << c << " row " << r;
            }
        }
    }
}

// These are the three sizes that the expansion has a case for.
INSTANTIATE_TEST_SUITE_P(Sizes, SpirvFunctionGlslInverseTest, ::testing::Values(2u, 3u, 4u));

}  // namespace
}  // namespace vesk::reader::spirv::test

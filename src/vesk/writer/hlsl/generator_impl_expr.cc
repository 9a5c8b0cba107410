// Copyright 2026 The vesk Authors
//
// Expressions of the HLSL generator, and the statements that are little more than an
// expression: assignments, `var` and `let`. An expression that needs statements first (the
// temporary of a short-circuit operator) writes them as whole lines into the current buffer;
// the line of the statement being built is appended only when it is finished, so those lines
// come before it.

#include <string>
#include <string_view>

#include "vesk/ast/assignment_statement.h"
#include "vesk/ast/binary_expression.h"
#include "vesk/ast/bitcast_expression.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/index_accessor_expression.h"
#include "vesk/ast/let.h"
#include "vesk/ast/literal_expression.h"
#include "vesk/ast/member_accessor_expression.h"
#include "vesk/ast/operator_text.h"
#include "vesk/ast/unary_op_expression.h"
#include "vesk/ast/var.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/constant/value.h"
#include "vesk/program.h"
#include "vesk/sem/builtin.h"
#include "vesk/sem/call.h"
#include "vesk/sem/function.h"
#include "vesk/sem/member_accessor_expression.h"
#include "vesk/sem/statement.h"
#include "vesk/sem/value_constructor.h"
#include "vesk/sem/value_conversion.h"
#include "vesk/sem/value_expression.h"
#include "vesk/sem/variable.h"
#include "vesk/type/array.h"
#include "vesk/type/f16.h"
#include "vesk/type/matrix.h"
#include "vesk/type/reference.h"
#include "vesk/type/struct.h"
#include "vesk/type/vector.h"
#include "vesk/utils/ice.h"
#include "vesk/utils/vector.h"
#include "vesk/writer/hlsl/generator_impl.h"

namespace vesk::writer::hlsl {
namespace {

/// The deepest nesting of expressions written. Programs read from WGSL nest far less deeply
/// (the parser stops at 128 levels, and the sanitizer adds only a few); the bound keeps trees
/// built in other ways from exhausting the stack, at a few kilobytes of stack per level. Chains
/// of binary operators that nest on the left are written without recursion and do not count.
constexpr uint32_t kMaxExpressionDepth = 512;

/// @returns the HLSL text of a binary operator other than the logical ones, or null
const char* BinaryOpText(ast::BinaryOp op) {
    // The logical operators get null because their right-hand side may only run under a condition,
    // so EmitBinary writes them as statements. The same null also ends the collection of a
    // left-nested chain there: in `(a && b) == c` the inner node is left to its own EmitExpression
    // call.
    if (op == ast::BinaryOp::kLogicalAnd || op == ast::BinaryOp::kLogicalOr) {
        return nullptr;
    }
    return ast::ToString(op);
}

/// Counts the nesting of expressions while it lives.
class DepthScope {
  public:
    // The scope holds a reference to the generator's own counter, so the count goes up on entry
    // and down again on every return path, failures included. Copying is deleted because a copy
    // would take the count down a second time.
    explicit DepthScope(uint32_t& depth) : depth_(depth) { ++depth_; }
    ~DepthScope() { --depth_; }
    DepthScope(const DepthScope&) = delete;
    DepthScope& operator=(const DepthScope&) = delete;

  private:
    uint32_t& depth_;
};

}  // namespace

// Single entry point for writing an expression; the specialised emitters come back here for their
// operands, so the depth bound, the replacement texts and constant folding apply at every level of
// a tree. A false result means that the expression could not be written, and callers pass it up at
// once, leaving whatever text was already appended unfinished.
bool GeneratorImpl::EmitExpression(utils::TextStream& out, const ast::Expression* expr) {
    DepthScope depth(expression_depth_);
    // The counter was raised just before, so the outermost expression has depth 1, depth 512 is
    // still written and depth 513 is refused with a diagnostic.
    if (expression_depth_ > kMaxExpressionDepth) {
        diagnostics_.AddError(diag::System::Writer, "expression nesting is too deep", expr->source);
        return false;
    }
    // A text recorded for this very node replaces the whole expression, operands included. The
    // lookup is by node address, so an equal expression elsewhere in the tree is not affected, and
    // it has to come before the constant and kind checks to take precedence over both.
    if (!evaluated_.empty()) {
        auto it = evaluated_.find(expr);
        if (it != evaluated_.end()) {
            out << it->second;
            return true;
        }
    }
    // Any expression with a known value is written as that value, whatever its syntax. With `const
    // k = 3` and `const c = k * 2`, the initializer of `let x = c + 1` comes out as 7, and neither
    // c nor k has to exist in the HLSL.
    if (auto* sem = program_->Sem().GetVal(expr)) {
        if (const constant::Value* value = sem->ConstantValue()) {
            // HLSL accepts a brace list as the initializer of a declaration but not inside an
            // expression, so the constant writer is told which case it has. The comparison is by
            // node, so only the whole initializer counts: in `v.m1 = MC0.m1` or `N[1][i]` the flag
            // stays false and the array is declared on a line of its own first. The statement is
            // null outside function bodies, hence the test.
            bool is_variable_initializer = false;
            if (auto* stmt = sem->Stmt()) {
                if (auto* decl = stmt->Declaration()->As<ast::VariableDeclStatement>()) {
                    is_variable_initializer = decl->variable->initializer == expr;
                }
            }
            return EmitConstant(out, value, is_variable_initializer);
        }
    }
    if (auto* a = expr->As<ast::IndexAccessorExpression>()) {
        return EmitIndexAccessor(out, a);
    }
    if (auto* b = expr->As<ast::BinaryExpression>()) {
        return EmitBinary(out, b);
    }
    if (auto* b = expr->As<ast::BitcastExpression>()) {
        return EmitBitcast(out, b);
    }
    if (auto* c = expr->As<ast::CallExpression>()) {
        return EmitCall(out, c);
    }
    if (auto* i = expr->As<ast::IdentifierExpression>()) {
        return EmitIdentifier(out, i);
    }
    if (auto* l = expr->As<ast::LiteralExpression>()) {
        return EmitLiteral(out, l);
    }
    if (auto* m = expr->As<ast::MemberAccessorExpression>()) {
        return EmitMemberAccessor(out, m);
    }
    if (auto* u = expr->As<ast::UnaryOpExpression>()) {
        return EmitUnaryOp(out, u);
    }
    diagnostics_.AddError(diag::System::Writer,
                          std::string("unknown expression type: ") + expr->TypeInfo().name,
                          expr->source);
    return false;
}

bool GeneratorImpl::EmitIndexAccessor(utils::TextStream& out,
                                      const ast::IndexAccessorExpression* expr) {
    // The zero-array cast binds looser than an index: "(T[N])0[i]" would cast "0[i]".
    const sem::ValueExpression* object = program_->Sem().GetVal(expr->object);
    // The object is examined through its constant value, since that is what EmitExpression will
    // write for it. With an all-zero `ZS.a` of two u32 the output is `((uint[2])0)[i]`; an array
    // with a non-zero element takes no parentheses.
    const constant::Value* value = object ? object->ConstantValue() : nullptr;
    const bool zero_array =
        value != nullptr && value->Type()->Is<type::Array>() && value->AllZero();
    if (zero_array) {
        out << "(";
    }
    if (!EmitExpression(out, expr->object)) {
        return false;
    }
    if (zero_array) {
        out << ")";
    }
    out << "[";
    if (!EmitExpression(out, expr->index)) {
        return false;
    }
    out << "]";
    return true;
}

bool GeneratorImpl::EmitIdentifier(utils::TextStream& out, const ast::IdentifierExpression* expr) {
    out << NameOf(expr->identifier->symbol);
    return true;
}

bool GeneratorImpl::EmitMemberAccessor(utils::TextStream& out,
                                       const ast::MemberAccessorExpression* expr) {
    if (!EmitExpression(out, expr->object)) {
        return false;
    }
    const sem::ValueExpression* sem = program_->Sem().GetVal(expr);
    // Reading a member through a reference wraps the accessor in a load node. That node is neither
    // a swizzle nor a struct access, so it is peeled off before the kind is tested.
    sem = sem ? sem->UnwrapLoad() : nullptr;
    if (sem != nullptr && sem->Is<sem::Swizzle>()) {
        // Swizzle letters mean the same in both languages and are copied unchanged. Struct members
        // go through MemberNameOf instead, the step at which a member can get a name that differs
        // from its WGSL one.
        out << '.' << expr->member->symbol.NameView();
        return true;
    }
    if (auto* access = sem ? sem->As<sem::StructMemberAccess>() : nullptr) {
        out << '.' << MemberNameOf(access->Member()->Name());
        return true;
    }
    out << ".";
    VESK_INTERNAL_ERROR(Writer, diagnostics_)
        << "unknown member access type: "
        << (sem ? sem->TypeInfo().name : std::string_view("null"));
    return false;
}

bool GeneratorImpl::EmitUnaryOp(utils::TextStream& out, const ast::UnaryOpExpression* expr) {
    switch (expr->op) {
        case ast::UnaryOp::kAddressOf:
        case ast::UnaryOp::kIndirection:
            // HLSL has no pointers, so taking an address and dereferencing leave no trace: only
            // the operand is written, and `-(*p)` with p pointing at y ends up as `-(y)`.
            return EmitExpression(out, expr->expr);
        case ast::UnaryOp::kComplement:
        case ast::UnaryOp::kNegation:
        case ast::UnaryOp::kNot:
            out << ast::ToString(expr->op);
            break;
    }
    // The parentheses are written even around a plain name. Without them a negation of a negation
    // would read as the decrement operator `--`, and a binary operand could bind differently.
    out << "(";
    if (!EmitExpression(out, expr->expr)) {
        return false;
    }
    out << ")";
    return true;
}

// Writes a binary expression in one of three forms: a temporary with an `if` for the logical
// operators, mul() for matrix products, and a parenthesised infix text for the rest. The tests run
// in that order, and the chain loop at the end repeats them for each nested left-hand side, so a
// new special form has to be excluded in both places.
bool GeneratorImpl::EmitBinary(utils::TextStream& out, const ast::BinaryExpression* expr) {
    if (expr->op == ast::BinaryOp::kLogicalAnd || expr->op == ast::BinaryOp::kLogicalOr) {
        // Keep the right-hand side from running when the left-hand side decides the result.
        const std::string name = UniqueIdentifier("vesk_tmp");
        {
            // The block matters: a line enters the buffer when its object goes away, so `pre` has
            // to end before the `if` is written. Lines that the left-hand side itself needs are
            // added while `pre` is still open and therefore land above it. For `(a || b) && c` the
            // outer operator takes the name vesk_tmp first, yet the lines for vesk_tmp_1 come out
            // earlier.
            auto pre = Line();
            pre << "bool " << name << " = ";
            if (!EmitExpression(pre, expr->lhs)) {
                return false;
            }
            pre << ";";
        }
        // The temporary already holds the result when the left-hand side decides it. For `||` the
        // right-hand side is needed only if that value is false, hence the negation; for `&&` only
        // if it is true.
        Line() << "if (" << (expr->op == ast::BinaryOp::kLogicalOr ? "!" : "") << name << ") {";
        {
            // The right-hand side is built inside the braces, so temporaries that it needs are
            // declared there too and stay conditional. In `a && (b || c)` the line `bool
            // vesk_tmp_1 = b;` sits within `if (vesk_tmp)`, and b is not evaluated when a is
            // false.
            ScopedIndent indent(this);
            auto assign = Line();
            assign << name << " = ";
            if (!EmitExpression(assign, expr->rhs)) {
                return false;
            }
            assign << ";";
        }
        TextLine("}");
        out << "(" << name << ")";
        return true;
    }

    // A product involving a matrix other than by a scalar is HLSL's mul() with the operands
    // swapped: WGSL matrices are column-major, HLSL reads them as their transpose.
    auto is_matrix_product = [&](const ast::BinaryExpression* b) {
        if (b->op != ast::BinaryOp::kMultiply) {
            return false;
        }
        auto* l = program_->Sem().GetVal(b->lhs);
        auto* r = program_->Sem().GetVal(b->rhs);
        if (l == nullptr || r == nullptr) {
            return false;
        }
        // The references are stripped first, because an operand may be a variable whose type is a
        // reference to the matrix. A scalar times a matrix matches none of the three pairs and
        // stays an infix product, such as `(2.0f * m)`.
        const type::Type* lt = l->Type()->UnwrapRef();
        const type::Type* rt = r->Type()->UnwrapRef();
        return (lt->Is<type::Vector>() && rt->Is<type::Matrix>()) ||
               (lt->Is<type::Matrix>() && rt->Is<type::Vector>()) ||
               (lt->Is<type::Matrix>() && rt->Is<type::Matrix>());
    };
    if (is_matrix_product(expr)) {
        // The right operand goes first: `m * v` becomes `mul(v, m)` and `v * m` becomes `mul(m,
        // v)`. Writing them in source order would multiply by the transpose.
        out << "mul(";
        if (!EmitExpression(out, expr->rhs)) {
            return false;
        }
        out << ", ";
        if (!EmitExpression(out, expr->lhs)) {
            return false;
        }
        out << ")";
        return true;
    }
    if (expr->op == ast::BinaryOp::kNone) {
        diagnostics_.AddError(diag::System::Writer, "missing binary operation type", expr->source);
        return false;
    }
    if (BinaryOpText(expr->op) == nullptr) {
        VESK_UNREACHABLE(Writer, diagnostics_);
        return false;
    }

    // Left-nested chains such as a + b + c are written without recursing on the left-hand
    // side: collect the chain, open all of its parentheses, write the innermost left-hand side,
    // then each operator with its right-hand side from the inside out.
    utils::Vector<const ast::BinaryExpression*, 8> chain{expr};
    for (;;) {
        auto* lhs = chain.Back()->lhs->As<ast::BinaryExpression>();
        // A left-hand side joins the chain only if it would be written as plain infix text.
        // Logical operators and matrix products have forms of their own and are left to
        // EmitExpression as the innermost operand.
        if (lhs == nullptr || BinaryOpText(lhs->op) == nullptr || is_matrix_product(lhs)) {
            break;
        }
        auto* sem = program_->Sem().GetVal(lhs);
        // A left-hand side with a known value also ends the chain, so that EmitExpression writes
        // it folded instead of operator by operator.
        if (sem != nullptr && sem->ConstantValue() != nullptr) {
            break;
        }
        chain.Push(lhs);
    }
    // For `a + b + c` the chain holds the outer node and then `a + b`. Two parentheses are opened,
    // `a` is written, and the loop from the back adds ` + b)` and ` + c)`, giving `((a + b) + c)`.
    // Each node closes the one parenthesis opened for it here.
    for (size_t i = 0; i < chain.Length(); i++) {
        out << "(";
    }
    if (!EmitExpression(out, chain.Back()->lhs)) {
        return false;
    }
    for (size_t i = chain.Length(); i > 0; i--) {
        const ast::BinaryExpression* b = chain[i - 1];
        out << ' ' << BinaryOpText(b->op) << ' ';
        if (!EmitExpression(out, b->rhs)) {
            return false;
        }
        out << ")";
    }
    return true;
}

bool GeneratorImpl::EmitBitcast(utils::TextStream& out, const ast::BitcastExpression* expr) {
    auto* sem = program_->Sem().GetVal(expr);
    const type::Type* type = sem ? sem->Type()->UnwrapRef() : nullptr;
    // The cast function is named after the component type and works on whole vectors, so
    // `bitcast<vec2<i32>>(v)` is simply `asint(v)`.
    if (auto* vec = type ? type->As<type::Vector>() : nullptr) {
        type = vec->type();
    }
    // Targets that are neither integer nor float, such as bool or a matrix, have no such function
    // and are refused before any text is written. A missing type is reported the same way, as
    // null.
    if (type == nullptr || !(type->IsIntegerScalar() || type->IsFloatScalar())) {
        diagnostics_.AddError(
            diag::System::Writer,
            "Unable to do bitcast to type " + (type ? type->FriendlyName() : std::string("null")));
        return false;
    }
    // HLSL has asint, asuint and asfloat, but no function for 16-bit floats.
    if (type->Is<type::F16>()) {
        diagnostics_.AddError(diag::System::Writer,
                              "Unable to do bitcast to type " + type->FriendlyName());
        return false;
    }
    // The function name is completed by the type name that follows directly: `as` and `uint` make
    // `asuint`. No space may come between them.
    out << "as";
    if (!EmitType(out, type, builtin::AddressSpace::kUndefined, builtin::Access::kReadWrite, "")) {
        return false;
    }
    out << "(";
    if (!EmitExpression(out, expr->expr)) {
        return false;
    }
    out << ")";
    return true;
}

// Decides by the semantic target rather than by the syntax, since `f(x)`, `abs(x)`, `f32(x)` and
// `vec3(x)` are all the same kind of node. The materialize wrapper, present where an abstract
// value takes a concrete type, is removed first because the call lies beneath it.
bool GeneratorImpl::EmitCall(utils::TextStream& out, const ast::CallExpression* expr) {
    auto* sem = program_->Sem().GetVal(expr);
    auto* call = sem ? sem->UnwrapMaterialize()->As<sem::Call>() : nullptr;
    if (call == nullptr) {
        VESK_INTERNAL_ERROR(Writer, diagnostics_) << "call expression without a semantic call";
        return false;
    }
    const sem::CallTarget* target = call->Target();
    if (auto* func = target->As<sem::Function>()) {
        return EmitFunctionCall(out, call, func);
    }
    if (auto* builtin = target->As<sem::Builtin>()) {
        return EmitBuiltinCall(out, call, builtin);
    }
    if (auto* conv = target->As<sem::ValueConversion>()) {
        return EmitValueConversion(out, call, conv);
    }
    if (auto* ctor = target->As<sem::ValueConstructor>()) {
        return EmitValueConstructor(out, call, ctor);
    }
    VESK_INTERNAL_ERROR(Writer, diagnostics_)
        << "unhandled call target: " << target->TypeInfo().name;
    return false;
}

// Reached for constructors whose value is not known beforehand; constant ones are folded in
// EmitExpression. No arguments means the zero value of the type, arrays and structures become
// brace lists, and the others are written as a type name with its arguments in parentheses.
bool GeneratorImpl::EmitValueConstructor(utils::TextStream& out,
                                         const sem::Call* call,
                                         const sem::ValueConstructor* ctor) {
    const type::Type* type = call->Type();
    const auto& args = call->Declaration()->args;
    if (args.IsEmpty()) {
        return EmitZeroValue(out, type);
    }
    // The one single-argument form accepted for a matrix is a copy from another float matrix.
    // Anything else is stopped here, because it would otherwise be written as an ordinary cast.
    if (type->Is<type::Matrix>() && args.Length() == 1) {
        const auto& params = ctor->Parameters();
        if (params.IsEmpty() || !params[0]->Type()->UnwrapRef()->IsFloatMatrix()) {
            VESK_UNREACHABLE(Writer, diagnostics_)
                << "found a single-parameter matrix initializer that is not identity "
                   "initializer";
            return false;
        }
    }
    auto emit_args = [&] {
        for (size_t i = 0; i < args.Length(); i++) {
            if (i > 0) {
                out << ", ";
            }
            if (!EmitExpression(out, args[i])) {
                return false;
            }
        }
        return true;
    };
    // A brace list is valid only as an initializer, so `S(x, i)` has to be the initializer of a
    // declaration by now, as in `const S s = {x, i};`.
    if (type->Is<type::Array>() || type->Is<type::Struct>()) {
        out << "{";
        if (!emit_args()) {
            return false;
        }
        out << "}";
        return true;
    }
    if (!EmitType(out, type, builtin::AddressSpace::kUndefined, builtin::Access::kReadWrite, "")) {
        return false;
    }
    out << "(";
    const auto& params = ctor->Parameters();
    // One scalar for a whole vector is repeated by a swizzle with as many x as the vector is wide:
    // `vec4<f32>(x)` becomes `float4((x).xxxx)`. The parameter type is what tells this from a
    // vector converted to another vector, which also has a single argument.
    if (type->IsScalarVector() && args.Length() == 1 && !params.IsEmpty() &&
        params[0]->Type()->UnwrapRef()->IsScalar()) {
        out << "(";
        if (!EmitExpression(out, args[0])) {
            return false;
        }
        out << ")." << std::string(type->As<type::Vector>()->Width(), 'x');
    } else if (!emit_args()) {
        return false;
    }
    out << ")";
    return true;
}

bool GeneratorImpl::EmitSelectCall(utils::TextStream& out, const ast::CallExpression* expr) {
    if (expr->args.Length() != 3) {
        VESK_INTERNAL_ERROR(Writer, diagnostics_) << "select needs three arguments";
        return false;
    }
    // WGSL puts the value for false first and the condition last, so the arguments are written in
    // reverse: `select(a, b, c)` becomes `(c ? b : a)`. The outer parentheses are needed because
    // the conditional operator binds looser than nearly everything around it.
    out << "(";
    if (!EmitExpression(out, expr->args[2])) {
        return false;
    }
    out << " ? ";
    if (!EmitExpression(out, expr->args[1])) {
        return false;
    }
    out << " : ";
    if (!EmitExpression(out, expr->args[0])) {
        return false;
    }
    out << ")";
    return true;
}

bool GeneratorImpl::EmitSignCall(utils::TextStream& out, const sem::Call* call) {
    const auto& args = call->Arguments();
    if (args.Length() != 1) {
        VESK_INTERNAL_ERROR(Writer, diagnostics_) << "sign needs one argument";
        return false;
    }
    // HLSL's sign() returns integers even for floats, so the result is cast back to the argument's
    // type: `float3(sign(a))` for a vec3<f32>.
    if (!EmitType(out, args[0]->Type()->UnwrapRef(), builtin::AddressSpace::kUndefined,
                  builtin::Access::kReadWrite, "")) {
        return false;
    }
    out << "(sign(";
    if (!EmitExpression(out, args[0]->Declaration())) {
        return false;
    }
    out << "))";
    return true;
}

bool GeneratorImpl::EmitQuantizeToF16Call(utils::TextStream& out,
                                          const ast::CallExpression* expr,
                                          const sem::Builtin*) {
    if (expr->args.Length() != 1) {
        VESK_INTERNAL_ERROR(Writer, diagnostics_) << "quantizeToF16 needs one argument";
        return false;
    }
    // The round trip through the 16-bit encoding drops the precision that a half float cannot
    // hold. Both functions work by component, so vectors need no case of their own.
    out << "f16tof32(f32tof16(";
    if (!EmitExpression(out, expr->args[0])) {
        return false;
    }
    out << "))";
    return true;
}

// Separates assignments through an index known only at run time from the rest. The two-level form
// `m[i][j]` is tested first and is special if either index varies; then come a whole column `m[i]`
// and a vector component `v[i]`. Constant indices, and array elements such as `a[i]`, fall through
// to an ordinary assignment line.
bool GeneratorImpl::EmitAssign(const ast::AssignmentStatement* stmt) {
    auto has_constant_value = [&](const ast::Expression* e) {
        auto* sem = program_->Sem().GetVal(e);
        return sem != nullptr && sem->ConstantValue() != nullptr;
    };
    auto type_of = [&](const ast::Expression* e) -> const type::Type* {
        auto* sem = program_->Sem().GetVal(e);
        return sem ? sem->Type()->UnwrapRef() : nullptr;
    };
    // Whether `e` is a reference into workgroup memory, which other invocations write too.
    auto is_groupshared = [&](const ast::Expression* e) {
        // Unlike in type_of, the reference is kept here, because it is the reference type that
        // carries the address space. A value that is not a reference counts as not shared.
        auto* sem = program_->Sem().GetVal(e);
        auto* ref = sem ? sem->Type()->As<type::Reference>() : nullptr;
        return ref != nullptr && ref->AddressSpace() == builtin::AddressSpace::kWorkgroup;
    };
    if (auto* idx = stmt->lhs->As<ast::IndexAccessorExpression>()) {
        if (auto* inner = idx->object->As<ast::IndexAccessorExpression>()) {
            const type::Type* t = type_of(inner->object);
            if (auto* mat = t ? t->As<type::Matrix>() : nullptr) {
                if (!has_constant_value(inner->index) || !has_constant_value(idx->index)) {
                    if (is_groupshared(inner->object)) {
                        // Each index travels with the number of values it can take, outermost
                        // first: for `m[i][j]` on a mat3x2 that is 3 columns for i and 2 rows for
                        // j. Shared memory is written by component because storing a whole matrix
                        // or vector could overwrite what another invocation has just put into its
                        // other components.
                        return EmitGroupsharedComponentAssignment(
                            stmt, inner->object,
                            {{inner->index, mat->Columns()}, {idx->index, mat->Rows()}});
                    }
                    return EmitDynamicMatrixScalarAssignment(stmt, mat);
                }
            }
        }
        const type::Type* t = type_of(idx->object);
        if (!has_constant_value(idx->index)) {
            if (auto* mat = t ? t->As<type::Matrix>() : nullptr) {
                if (is_groupshared(idx->object)) {
                    return EmitGroupsharedComponentAssignment(stmt, idx->object,
                                                              {{idx->index, mat->Columns()}});
                }
                return EmitDynamicMatrixVectorAssignment(stmt, mat);
            }
            if (auto* vec = t ? t->As<type::Vector>() : nullptr) {
                if (is_groupshared(idx->object)) {
                    return EmitGroupsharedComponentAssignment(stmt, idx->object,
                                                              {{idx->index, vec->Width()}});
                }
                return EmitDynamicVectorAssignment(stmt, vec);
            }
        }
    }
    // The line is opened before its operands are written; temporaries of a short-circuit operator
    // on either side still come out above it.
    auto out = Line();
    if (!EmitExpression(out, stmt->lhs)) {
        return false;
    }
    out << " = ";
    if (!EmitExpression(out, stmt->rhs)) {
        return false;
    }
    out << ";";
    return true;
}

bool GeneratorImpl::EmitVar(const ast::Var* var) {
    auto* sem = program_->Sem().Get(var);
    const type::Type* type = sem->Type()->UnwrapRef();
    auto out = Line();
    // Type and name are written by one call because an array's size follows the name in HLSL, as
    // in `float a[4]`.
    if (!EmitTypeAndName(out, type, sem->AddressSpace(), sem->Access(),
                         NameOf(var->name->symbol))) {
        return false;
    }
    out << " = ";
    if (var->initializer != nullptr) {
        if (!EmitExpression(out, var->initializer)) {
            return false;
        }
    } else if (!EmitZeroValue(out, type)) {
        return false;
    }
    out << ";";
    return true;
}

bool GeneratorImpl::EmitLet(const ast::Let* let) {
    auto* sem = program_->Sem().Get(let);
    auto out = Line();
    // A `let` cannot be assigned again, which `const` keeps true in the output. There is no zero
    // case as in EmitVar: the initializer is used without a null test, so it has to be present.
    out << "const ";
    if (!EmitTypeAndName(out, sem->Type()->UnwrapRef(), builtin::AddressSpace::kUndefined,
                         builtin::Access::kUndefined, NameOf(let->name->symbol))) {
        return false;
    }
    out << " = ";
    if (!EmitExpression(out, let->initializer)) {
        return false;
    }
    out << ";";
    return true;
}

}  // namespace vesk::writer::hlsl

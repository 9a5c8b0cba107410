/*
 * Runs the text that a transform has written as a program of its own, one function at a time, on
 * scalar values. The fixture's Load transforms, parses the result again and hands out an evaluator
 * bound to that program. Call finds a function by name and CallFunction gives it a fresh frame of
 * variables; Block and Statement walk the body, and Expr takes the constant of an expression where
 * there is one, or recurses into Binary, Builtin or another CallFunction. The first failure stays
 * in `error` while empty results carry it up. ConstEval goes round the evaluator and asks the
 * resolver for a constant, which gives tests a second source of values.
 */
#ifndef SRC_VESK_TRANSFORM_BUILTIN_POLYFILL_TEST_EVALUATOR_H_
#define SRC_VESK_TRANSFORM_BUILTIN_POLYFILL_TEST_EVALUATOR_H_

// A small evaluator for the tests of the generated polyfill helpers: it runs one function of a
// resolved program on scalar arguments with WGSL run-time semantics (let, var, assignment,
// if/else, return; i32 and u32 arithmetic wraps; shift amounts are taken modulo 32; both arms
// of select are evaluated; an out-of-range float-to-integer conversion saturates). Integer
// division by zero and the most negative i32 divided by -1 are reported as errors, so that a
// helper that lets them through fails its test.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vesk/ast/assignment_statement.h"
#include "vesk/ast/binary_expression.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/call_statement.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/if_statement.h"
#include "vesk/ast/module.h"
#include "vesk/ast/parameter.h"
#include "vesk/ast/return_statement.h"
#include "vesk/ast/unary_op_expression.h"
#include "vesk/ast/variable.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/builtin/function.h"
#include "vesk/constant/value.h"
#include "vesk/program.h"
#include "vesk/sem/builtin.h"
#include "vesk/sem/call.h"
#include "vesk/sem/function.h"
#include "vesk/sem/info.h"
#include "vesk/sem/value_constructor.h"
#include "vesk/sem/value_conversion.h"
#include "vesk/sem/value_expression.h"
#include "vesk/sem/variable.h"
#include "vesk/transform/builtin_polyfill.h"
#include "vesk/transform/test_support.h"
#include "vesk/type/bool.h"
#include "vesk/type/f32.h"
#include "vesk/type/i32.h"
#include "vesk/type/u32.h"

namespace vesk::transform::test {

/// A scalar run-time value.
struct EvalValue {
    /// The scalar kinds
    enum class Kind { kBool, kI32, kU32, kF32 };
    /// The kind
    Kind kind = Kind::kI32;
    /// The bits of an i32 or u32, or 0/1 for a bool
    uint32_t bits = 0;
    /// The value of an f32
    float f = 0;

    /// @returns an i32
    static EvalValue I32(int32_t v) { return {Kind::kI32, static_cast<uint32_t>(v), 0}; }
    /// @returns a u32
    static EvalValue U32(uint32_t v) { return {Kind::kU32, v, 0}; }
    /// @returns an f32
    static EvalValue F32(float v) { return {Kind::kF32, 0, v}; }
    /// @returns a bool
    static EvalValue Bool(bool v) { return {Kind::kBool, v ? 1u : 0u, 0}; }

    /// @returns the value as a signed integer
    int32_t AsI32() const { return static_cast<int32_t>(bits); }

    /// @returns the value as text, e.g. "-3i", "7u", "2.5f", "true"
    std::string Str() const {
        // The kind decides how the stored bits are read: 0xfffffffd is "-3i" as an i32 and
        // "4294967293u" as a u32.
        switch (kind) {
            case Kind::kBool:
                return bits ? "true" : "false";
            case Kind::kI32:
                return std::to_string(AsI32()) + "i";
            case Kind::kU32:
                return std::to_string(bits) + "u";
            case Kind::kF32:
                return std::to_string(f) + "f";
        }
        return "?";
    }
};

/// Runs the functions of one resolved program. A failure sets `error` and makes the result
/// empty.
class Evaluator {
  public:
    /// A native builtin call seen by the evaluator: the builtin's name and its arguments.
    struct BuiltinCall {
        /// The builtin's name
        std::string name;
        /// The arguments
        std::vector<EvalValue> args;
    };

    /// Constructor
    /// @param program the resolved program; it must outlive the evaluator
    explicit Evaluator(const Program& program) : program_(program) {}

    /// Calls the function `name` with `args`.
    /// @returns its result, or nothing after an error
    std::optional<EvalValue> Call(const std::string& name, const std::vector<EvalValue>& args) {
        // Both records belong to one call, so a test must read them before it calls again.
        error.clear();
        calls.clear();
        for (const ast::Function* fn : program_.AST().Functions()) {
            if (fn->name->symbol.Name() == name) {
                // The frame of the outermost function has depth 0; each nested call adds one.
                return CallFunction(fn, args, 0);
            }
        }
        Fail("no function " + name);
        return std::nullopt;
    }

    /// The first error of the latest call, empty when there was none
    std::string error;
    /// The native builtin calls of the latest call, in order
    std::vector<BuiltinCall> calls;

  private:
    using Kind = EvalValue::Kind;
    using Frame = std::map<std::string, EvalValue>;
    // Bounds recursion in the evaluated program, which would otherwise use up the native stack.
    // Depths 0 to 16 are allowed, so 17 frames may be active at once.
    static constexpr int kMaxDepth = 16;

    // Keeps the first message only, since later failures may just follow from it. The empty result
    // lets a caller fail and return in one statement; functions that return bool add has_value(),
    // which is then false.
    std::optional<EvalValue> Fail(const std::string& message) {
        if (error.empty()) {
            error = message;
        }
        return std::nullopt;
    }

    // Binds the arguments to the parameter names and runs the body. `returned` and `result` are
    // handed by reference through every nested block, so that a return deep inside an if reaches
    // this level.
    std::optional<EvalValue> CallFunction(const ast::Function* fn,
                                          const std::vector<EvalValue>& args,
                                          int depth) {
        if (depth > kMaxDepth) {
            return Fail("call depth exceeded");
        }
        if (args.size() != fn->params.Length()) {
            return Fail("wrong argument count for " + fn->name->symbol.Name());
        }
        // A new map for each call keeps the caller's variables out of reach and gives recursive
        // calls their own. Arguments are copied in by position, which is why the counts are
        // compared first.
        Frame frame;
        for (size_t i = 0; i < args.size(); ++i) {
            frame[fn->params[i]->name->symbol.Name()] = args[i];
        }
        std::optional<EvalValue> result;
        bool returned = false;
        if (!Block(fn->body, frame, depth, returned, result) || !error.empty()) {
            return std::nullopt;
        }
        // Catches a body that ends without a return as well as a return without a value: the first
        // leaves `returned` false, the second leaves `result` empty.
        if (!returned || !result) {
            return Fail("function " + fn->name->symbol.Name() + " returned no value");
        }
        return result;
    }

    /// Runs a block. @returns false after an error
    bool Block(const ast::BlockStatement* block,
               Frame& frame,
               int depth,
               bool& returned,
               std::optional<EvalValue>& result) {
        // Variables go into the frame of the whole function; a block opens no frame of its own.
        for (const ast::Statement* stmt : block->statements) {
            if (!Statement(stmt, frame, depth, returned, result)) {
                return false;
            }
            // A return in this statement, or in a block nested in it, ends the block. That is
            // success, so the outer blocks see true and check `returned` themselves.
            if (returned) {
                return true;
            }
        }
        return true;
    }

    // Runs one statement and returns false after an error. A true result does not say whether the
    // function goes on: for that the caller looks at `returned`.
    bool Statement(const ast::Statement* stmt,
                   Frame& frame,
                   int depth,
                   bool& returned,
                   std::optional<EvalValue>& result) {
        // All declarations are handled alike, as a name bound to the value of its initializer. One
        // without an initializer is refused, not zero-filled.
        if (auto* decl = stmt->As<ast::VariableDeclStatement>()) {
            if (decl->variable->initializer == nullptr) {
                return Fail("declaration without initializer").has_value();
            }
            auto v = Expr(decl->variable->initializer, frame, depth);
            if (!v) {
                return false;
            }
            frame[decl->variable->name->symbol.Name()] = *v;
            return true;
        }
        if (auto* assign = stmt->As<ast::AssignmentStatement>()) {
            // The target must be a plain name, because the frame holds whole scalars and has no
            // notion of a member, an element or a pointer.
            auto* target = assign->lhs->As<ast::IdentifierExpression>();
            if (target == nullptr) {
                return Fail("assignment to a non-identifier").has_value();
            }
            auto v = Expr(assign->rhs, frame, depth);
            if (!v) {
                return false;
            }
            frame[target->identifier->symbol.Name()] = *v;
            return true;
        }
        if (auto* ret = stmt->As<ast::ReturnStatement>()) {
            if (ret->value) {
                // `returned` is set only after the value has been evaluated, so a failed return
                // expression counts as an error and not as a return.
                result = Expr(ret->value, frame, depth);
                if (!result) {
                    return false;
                }
            }
            returned = true;
            return true;
        }
        if (auto* if_stmt = stmt->As<ast::IfStatement>()) {
            auto cond = Expr(if_stmt->condition, frame, depth);
            if (!cond) {
                return false;
            }
            // A bool is held as 0 or 1 in `bits`, so the test needs no look at the kind.
            if (cond->bits) {
                return Block(if_stmt->body, frame, depth, returned, result);
            }
            if (if_stmt->else_statement) {
                // The else part is run as a statement because it can be a block or another if; an
                // else-if chain unwinds through this recursion.
                return Statement(if_stmt->else_statement, frame, depth, returned, result);
            }
            return true;
        }
        if (auto* block = stmt->As<ast::BlockStatement>()) {
            return Block(block, frame, depth, returned, result);
        }
        if (auto* call = stmt->As<ast::CallStatement>()) {
            // workgroupBarrier is recorded and finished here because it yields no value: Expr
            // would refuse it for having no scalar kind. Every other call statement goes through
            // Expr, and its value is dropped.
            auto* target = program_.Sem().Get<sem::Call>(call->expr);
            auto* builtin = target ? target->Target()->As<sem::Builtin>() : nullptr;
            if (builtin && builtin->Type() == builtin::Function::kWorkgroupBarrier) {
                calls.push_back({"workgroupBarrier", {}});
                return true;
            }
            return Expr(call->expr, frame, depth).has_value();
        }
        return Fail(std::string("unhandled statement ") + stmt->TypeInfo().name).has_value();
    }

    // Maps a type to a scalar kind, or to nothing for a null or non-scalar type. The reference is
    // unwrapped first, because naming a `var` gives a reference to its store type, and a var of
    // type i32 must count as kI32.
    static std::optional<Kind> KindOf(const type::Type* ty) {
        ty = ty ? ty->UnwrapRef() : nullptr;
        if (ty == nullptr) {
            return std::nullopt;
        }
        if (ty->Is<type::I32>()) {
            return Kind::kI32;
        }
        if (ty->Is<type::U32>()) {
            return Kind::kU32;
        }
        if (ty->Is<type::F32>()) {
            return Kind::kF32;
        }
        if (ty->Is<type::Bool>()) {
            return Kind::kBool;
        }
        return std::nullopt;
    }

    // Reads the constant as the C++ type that fits `kind`, so `kind` must come from the type of
    // the same expression.
    static EvalValue FromConstant(Kind kind, const constant::Value* c) {
        switch (kind) {
            case Kind::kBool:
                return EvalValue::Bool(c->ValueAs<bool>());
            case Kind::kI32:
                return EvalValue::I32(c->ValueAs<i32>().value);
            case Kind::kU32:
                return EvalValue::U32(c->ValueAs<u32>().value);
            case Kind::kF32:
                return EvalValue::F32(c->ValueAs<f32>().value);
        }
        return {};
    }

    /// @returns `v` converted to `kind` as a WGSL value conversion does at run time
    static EvalValue Convert(Kind kind, const EvalValue& v) {
        // A value that has the kind already is handed back with its bits untouched, which also
        // covers constructors such as u32(x) for a u32 x.
        if (kind == v.kind) {
            return v;
        }
        switch (kind) {
            case Kind::kBool:
                return EvalValue::Bool(v.kind == Kind::kF32 ? v.f != 0 : v.bits != 0);
            case Kind::kF32:
                if (v.kind == Kind::kI32) {
                    return EvalValue::F32(static_cast<float>(v.AsI32()));
                }
                // Reached for u32 and bool alike: a bool's bits are 0 or 1 and so become 0.0 or
                // 1.0.
                return EvalValue::F32(static_cast<float>(v.bits));
            case Kind::kI32:
                if (v.kind == Kind::kF32) {
                    // Every input that does not fit is answered before the cast, since C++ leaves
                    // the conversion of NaN or of an out-of-range float undefined. Both bounds are
                    // powers of two and exact as floats: 3e9 gives 2147483647, -3e9 gives
                    // -2147483648, and -2.7 reaches the cast and gives -2.
                    if (std::isnan(v.f)) {
                        return EvalValue::I32(0);
                    }
                    if (v.f <= -2147483648.0f) {
                        return EvalValue::I32(std::numeric_limits<int32_t>::min());
                    }
                    if (v.f >= 2147483648.0f) {
                        return EvalValue::I32(std::numeric_limits<int32_t>::max());
                    }
                    return EvalValue::I32(static_cast<int32_t>(v.f));
                }
                // Between i32 and u32 only the kind changes and the bits stay: 4294967295u becomes
                // -1i. A bool becomes 0 or 1.
                return EvalValue::I32(static_cast<int32_t>(v.bits));
            case Kind::kU32:
                if (v.kind == Kind::kF32) {
                    // Negative inputs saturate to zero, so -5.0 gives 0u. The upper bound is 2 to
                    // the 32nd, the first float beyond the u32 range.
                    if (std::isnan(v.f) || v.f <= 0) {
                        return EvalValue::U32(0);
                    }
                    if (v.f >= 4294967296.0f) {
                        return EvalValue::U32(0xffffffffu);
                    }
                    return EvalValue::U32(static_cast<uint32_t>(v.f));
                }
                return EvalValue::U32(v.bits);
        }
        return v;
    }

    // Evaluates one expression to a scalar, trying its constant before its syntax. Failures inside
    // an operand come back as an empty result with `error` already set, so callers pass them on
    // without a message of their own.
    std::optional<EvalValue> Expr(const ast::Expression* expr, Frame& frame, int depth) {
        auto* sem_expr = program_.Sem().Get<sem::ValueExpression>(expr);
        if (sem_expr == nullptr) {
            return Fail("expression without semantic node");
        }
        const std::optional<Kind> kind = KindOf(sem_expr->Type());
        if (!kind) {
            return Fail("non-scalar value of type " + sem_expr->Type()->FriendlyName());
        }
        // Literals have no branch below and get their value here, as do names of constants that
        // are not in the frame. A subtree that has a constant is not walked at all, so a builtin
        // call folded into it does not appear in `calls`.
        if (auto* c = sem_expr->ConstantValue()) {
            return FromConstant(*kind, c);
        }
        if (auto* ident = expr->As<ast::IdentifierExpression>()) {
            // Only parameters and variables of the running function are in the frame. The value is
            // copied out, so a later assignment does not change it.
            auto it = frame.find(ident->identifier->symbol.Name());
            if (it == frame.end()) {
                return Fail("unknown identifier " + ident->identifier->symbol.Name());
            }
            return it->second;
        }
        if (auto* unary = expr->As<ast::UnaryOpExpression>()) {
            auto v = Expr(unary->expr, frame, depth);
            if (!v) {
                return std::nullopt;
            }
            switch (unary->op) {
                case ast::UnaryOp::kComplement:
                    return EvalValue{v->kind, ~v->bits, 0};
                case ast::UnaryOp::kNegation:
                    // Integers are negated as 0 minus the bits in unsigned arithmetic, which wraps
                    // where a signed negation would overflow: the bits 0x80000000, the smallest
                    // i32, negate to themselves.
                    return v->kind == Kind::kF32 ? EvalValue::F32(-v->f)
                                                 : EvalValue{v->kind, 0u - v->bits, 0};
                case ast::UnaryOp::kNot:
                    return EvalValue::Bool(!v->bits);
                default:
                    return Fail("unhandled unary operator");
            }
        }
        if (auto* binary = expr->As<ast::BinaryExpression>()) {
            // The left operand goes first, so its builtin calls come first in `calls`, and if both
            // operands fail its message is the one kept.
            auto l = Expr(binary->lhs, frame, depth);
            auto r = Expr(binary->rhs, frame, depth);
            if (!l || !r) {
                return std::nullopt;
            }
            return Binary(binary->op, *l, *r);
        }
        if (auto* call = expr->As<ast::CallExpression>()) {
            std::vector<EvalValue> args;
            for (const ast::Expression* arg : call->args) {
                auto v = Expr(arg, frame, depth);
                if (!v) {
                    return std::nullopt;
                }
                // Arguments are evaluated before the call itself is looked at, so nested calls are
                // recorded from the inside out: min(abs(x), y) with a run-time x records abs and
                // then min.
                args.push_back(*v);
            }
            // The semantic node can be a materialization wrapped round the call, so that layer is
            // taken off before the cast.
            auto* sem_call = sem_expr->UnwrapMaterialize()->As<sem::Call>();
            if (sem_call == nullptr) {
                return Fail("call without semantic call");
            }
            const sem::CallTarget* target = sem_call->Target();
            if (auto* fn = target->As<sem::Function>()) {
                return CallFunction(fn->Declaration(), args, depth + 1);
            }
            if (target->Is<sem::ValueConversion>() || target->Is<sem::ValueConstructor>()) {
                // Without an argument the constructor gives the zero value of its type. Otherwise
                // the first argument alone matters, because results are scalars here.
                if (args.empty()) {
                    return EvalValue{*kind, 0, 0};
                }
                return Convert(*kind, args[0]);
            }
            if (auto* builtin = target->As<sem::Builtin>()) {
                // The call is recorded before it runs, so one that Builtin refuses is still found
                // in `calls` with its arguments.
                calls.push_back({builtin::ToString(builtin->Type()), args});
                return Builtin(builtin->Type(), *kind, args);
            }
            return Fail("unhandled call target");
        }
        return Fail(std::string("unhandled expression ") + expr->TypeInfo().name);
    }

    // Applies an operator to two evaluated operands. The kind of the left one selects the
    // arithmetic; for shifts this matters, as the right operand there is a u32 amount whatever the
    // left one is.
    std::optional<EvalValue> Binary(ast::BinaryOp op, const EvalValue& l, const EvalValue& r) {
        using Op = ast::BinaryOp;
        const bool is_f = l.kind == Kind::kF32;
        const bool is_signed = l.kind == Kind::kI32;
        // Compares as float, signed or unsigned: the bits 0xffffffff are less than 1 as an i32
        // (-1) but greater as a u32. Bools take the unsigned path.
        auto compare = [&](auto cmp) {
            if (is_f) {
                return EvalValue::Bool(cmp(l.f, r.f));
            }
            if (is_signed) {
                return EvalValue::Bool(cmp(l.AsI32(), r.AsI32()));
            }
            return EvalValue::Bool(cmp(l.bits, r.bits));
        };
        // One unsigned operation serves i32 and u32, because the low 32 bits of a sum, difference
        // or product do not depend on the sign. It also wraps where signed C++ arithmetic would be
        // undefined: 2147483647i + 1i gives the bits 0x80000000, read as -2147483648i.
        auto arith = [&](auto f_op, auto i_op) {
            if (is_f) {
                return EvalValue::F32(f_op(l.f, r.f));
            }
            return EvalValue{l.kind, i_op(l.bits, r.bits), 0};
        };
        switch (op) {
            case Op::kAnd:
                // The left kind is kept, so the bitwise operators also serve bools, whose 0 or 1
                // stays 0 or 1.
                return EvalValue{l.kind, l.bits & r.bits, 0};
            case Op::kOr:
                return EvalValue{l.kind, l.bits | r.bits, 0};
            case Op::kXor:
                return EvalValue{l.kind, l.bits ^ r.bits, 0};
            case Op::kLogicalAnd:
                return EvalValue::Bool(l.bits && r.bits);
            case Op::kLogicalOr:
                return EvalValue::Bool(l.bits || r.bits);
            case Op::kEqual:
                return compare([](auto a, auto b) { return a == b; });
            case Op::kNotEqual:
                return compare([](auto a, auto b) { return a != b; });
            case Op::kLessThan:
                return compare([](auto a, auto b) { return a < b; });
            case Op::kGreaterThan:
                return compare([](auto a, auto b) { return a > b; });
            case Op::kLessThanEqual:
                return compare([](auto a, auto b) { return a <= b; });
            case Op::kGreaterThanEqual:
                return compare([](auto a, auto b) { return a >= b; });
            case Op::kShiftLeft:
                // The amount is reduced first because C++ does not define a shift of a 32-bit
                // value by 32 or more; an amount of 33 shifts by 1.
                return EvalValue{l.kind, l.bits << (r.bits % 32), 0};
            case Op::kShiftRight:
                if (is_signed) {
                    // An i32 is shifted as a signed value to copy its sign bit in: -8i >> 1u gives
                    // -4i, while an unsigned shift of the same bits would give 0x7ffffffc.
                    return EvalValue::I32(l.AsI32() >> (r.bits % 32));
                }
                return EvalValue{l.kind, l.bits >> (r.bits % 32), 0};
            case Op::kAdd:
                return arith([](float a, float b) { return a + b; },
                             [](uint32_t a, uint32_t b) { return a + b; });
            case Op::kSubtract:
                return arith([](float a, float b) { return a - b; },
                             [](uint32_t a, uint32_t b) { return a - b; });
            case Op::kMultiply:
                return arith([](float a, float b) { return a * b; },
                             [](uint32_t a, uint32_t b) { return a * b; });
            case Op::kDivide:
            case Op::kModulo: {
                const bool div = op == Op::kDivide;
                if (is_f) {
                    // std::fmod keeps the sign of the dividend, as a remainder of truncated
                    // division does: -7.5 % 2.0 gives -1.5.
                    return EvalValue::F32(div ? l.f / r.f : std::fmod(l.f, r.f));
                }
                // Division and remainder share both checks. A message in `error` tells a test that
                // a helper has let an operand pair through that it should have guarded.
                if (r.bits == 0) {
                    return Fail("native integer division by zero");
                }
                if (is_signed) {
                    // The quotient would be 2147483648, one more than an i32 holds, and C++ leaves
                    // both / and % undefined for this pair.
                    if (l.AsI32() == std::numeric_limits<int32_t>::min() && r.AsI32() == -1) {
                        return Fail("native i32 division overflow");
                    }
                    // C++ truncates toward zero, so -7i / 2i gives -3i and -7i % 2i gives -1i.
                    return EvalValue::I32(div ? l.AsI32() / r.AsI32() : l.AsI32() % r.AsI32());
                }
                return EvalValue::U32(div ? l.bits / r.bits : l.bits % r.bits);
            }
            default:
                return Fail("unhandled binary operator");
        }
    }

    // Computes a builtin natively from its evaluated arguments. `kind` is the kind of the call's
    // result, and `a` follows the order of the WGSL parameters. The resolver has matched the
    // arguments to an overload, so their number is not checked here.
    std::optional<EvalValue> Builtin(builtin::Function fn,
                                     Kind kind,
                                     const std::vector<EvalValue>& a) {
        using F = builtin::Function;
        // Orders two values of the same kind, taking the kind from the first. A comparison with a
        // NaN is false, as in C++.
        auto less = [&](const EvalValue& x, const EvalValue& y) {
            if (x.kind == Kind::kF32) {
                return x.f < y.f;
            }
            return x.kind == Kind::kI32 ? x.AsI32() < y.AsI32() : x.bits < y.bits;
        };
        // The parameter is a pointer to a function from float to float, which picks the float
        // overload of functions such as std::trunc.
        auto unary_f = [&](float (*f)(float)) { return EvalValue::F32(f(a[0].f)); };
        switch (fn) {
            case F::kSelect:
                // The order is select(false value, true value, condition). Both values were
                // evaluated in Expr, so an error in the one not chosen still fails the call.
                return a[2].bits ? a[1] : a[0];
            case F::kMin:
                // The second argument wins only if it is strictly less, so equal values give the
                // first one.
                return less(a[1], a[0]) ? a[1] : a[0];
            case F::kMax:
                return less(a[0], a[1]) ? a[1] : a[0];
            case F::kClamp: {
                // The lower bound is applied first and the upper bound last, so the upper one wins
                // when they cross: clamp(5, 8, 3) goes to 8 and then to 3.
                EvalValue v = less(a[0], a[1]) ? a[1] : a[0];
                return less(a[2], v) ? a[2] : v;
            }
            case F::kAbs:
                if (kind == Kind::kF32) {
                    return EvalValue::F32(std::fabs(a[0].f));
                }
                if (kind == Kind::kI32 && a[0].AsI32() < 0) {
                    // Negating the bits wraps for the smallest i32, whose absolute value does not
                    // fit: abs(-2147483648i) gives -2147483648i. A u32 is returned unchanged
                    // below.
                    return EvalValue{kind, 0u - a[0].bits, 0};
                }
                return a[0];
            case F::kAny:
            case F::kAll:
                // Values are single bools here, and for one bool both any and all are the bool
                // itself.
                return a[0];
            case F::kTrunc:
                return unary_f(std::trunc);
            case F::kLog:
                return unary_f(std::log);
            case F::kSqrt:
                return unary_f(std::sqrt);
            case F::kAcosh:
                return unary_f(std::acosh);
            case F::kAsinh:
                return unary_f(std::asinh);
            case F::kAtanh:
                return unary_f(std::atanh);
            case F::kExtractBits: {
                const uint32_t offset = a[1].bits;
                const uint32_t count = a[2].bits;
                // The sum is taken in 64 bits so that it cannot wrap. In 32 bits, an offset of
                // 4294967295 with a count of 1 would add up to 0 and pass the check.
                if (uint64_t{offset} + count > 32) {
                    return Fail("native extractBits with offset " + std::to_string(offset) +
                                " and count " + std::to_string(count));
                }
                // An empty field must leave early: offset may be 32 here, and the shift by it
                // below would be undefined. From here on count is at least 1 and offset at most
                // 31.
                if (count == 0) {
                    return EvalValue{kind, 0, 0};
                }
                // A count of 32 has a mask of its own because 1u << 32 is undefined. With bits
                // 0xf0, offset 4 and count 4, the field is 0xf.
                uint32_t field =
                    (a[0].bits >> offset) & (count == 32 ? 0xffffffffu : ((1u << count) - 1u));
                // Extends the sign for an i32 when the top bit of the field is set: the field 0xf
                // of four bits becomes 0xffffffff, which is -1i, while for a u32 it stays 15. A
                // full field of 32 bits has nothing to extend.
                if (kind == Kind::kI32 && count < 32 && (field >> (count - 1)) & 1u) {
                    field |= ~((1u << count) - 1u);
                }
                return EvalValue{kind, field, 0};
            }
            case F::kInsertBits: {
                const uint32_t offset = a[2].bits;
                const uint32_t count = a[3].bits;
                if (uint64_t{offset} + count > 32) {
                    return Fail("native insertBits with offset " + std::to_string(offset) +
                                " and count " + std::to_string(count));
                }
                // As in extractBits, this keeps an offset of 32 away from the shifts below;
                // inserting no bits leaves the base value.
                if (count == 0) {
                    return a[0];
                }
                // The mask clears the target bits of the base and also cuts new bits that are too
                // wide. Base 0xfff, new bits 0x5, offset 4 and count 4 give the mask 0xf0 and the
                // result 0xf5f.
                const uint32_t mask = (count == 32 ? 0xffffffffu : ((1u << count) - 1u)) << offset;
                return EvalValue{kind, (a[0].bits & ~mask) | ((a[1].bits << offset) & mask), 0};
            }
            default:
                return Fail(std::string("unhandled builtin ") + builtin::ToString(fn));
        }
    }

    const Program& program_;
};

/// The fixture of the BuiltinPolyfill tests.
class BuiltinPolyfillTestBase : public ::testing::Test, public TransformTestBase {
  public:
    /// Runs the transform on `wgsl` with `builtins`.
    /// @returns the written result, "<skipped>" or "<invalid> " and the errors
    std::string Run(const std::string& wgsl, const BuiltinPolyfill::Builtins& builtins) {
        DataMap inputs;
        // The transform gets its set of builtins through this map, which is new for each run, so
        // nothing carries over from an earlier one.
        inputs.Add<BuiltinPolyfill::Config>(builtins);
        return RunTransform(BuiltinPolyfill{}, wgsl, inputs);
    }

    /// Runs the transform on `wgsl` with `builtins` and loads the written result, whose
    /// functions the evaluator then runs.
    /// @returns the evaluator, or null (after a test failure) when the transform gave nothing
    Evaluator* Load(const std::string& wgsl, const BuiltinPolyfill::Builtins& builtins) {
        const std::string out = Run(wgsl, builtins);
        // Tests for a leading "<", which marks the two outcomes of Run that are not WGSL text.
        if (out.rfind("<", 0) == 0) {
            ADD_FAILURE() << "the transform gave " << out;
            return nullptr;
        }
        // The written text is parsed again, so the evaluator sees what a reader of the output
        // would see. The program is stored before its check and stays stored if it is invalid.
        programs_.push_back(std::make_unique<Program>(Parse(out)));
        if (!programs_.back()->IsValid()) {
            ADD_FAILURE() << Errors(*programs_.back());
            return nullptr;
        }
        evaluators_.push_back(std::make_unique<Evaluator>(*programs_.back()));
        // The fixture owns the evaluator; the pointer is good until the fixture is destroyed, also
        // after further loads.
        return evaluators_.back().get();
    }

    /// Evaluates the WGSL expression `expr` with the constant evaluator.
    /// @returns its scalar value, or nothing when the expression is not a valid constant
    std::optional<EvalValue> ConstEval(const std::string& expr) {
        // Wrapping the expression in a module-scope `const` makes the resolver evaluate it, and an
        // expression it cannot evaluate makes the program invalid.
        Program program = Parse("const c = " + expr + ";");
        if (!program.IsValid() || program.AST().GlobalVariables().IsEmpty()) {
            return std::nullopt;
        }
        auto* var = program.Sem().Get(program.AST().GlobalVariables()[0]);
        const sem::ValueExpression* init = var ? var->Initializer() : nullptr;
        if (init == nullptr || init->ConstantValue() == nullptr) {
            return std::nullopt;
        }
        const constant::Value* c = init->ConstantValue();
        const type::Type* ty = init->Type();
        // The scalar is copied out of the constant because the program is local and ends with this
        // function. Only i32, u32 and f32 are read; a constant of another type, a bool included,
        // gives nothing.
        if (ty->Is<type::I32>()) {
            return EvalValue::I32(c->ValueAs<i32>().value);
        }
        if (ty->Is<type::U32>()) {
            return EvalValue::U32(c->ValueAs<u32>().value);
        }
        if (ty->Is<type::F32>()) {
            return EvalValue::F32(c->ValueAs<f32>().value);
        }
        return std::nullopt;
    }

    /// @returns `v` written as a WGSL constant expression of its type
    static std::string Wgsl(const EvalValue& v) {
        switch (v.kind) {
            case EvalValue::Kind::kI32:
                // The value is written without a suffix inside i32(), so that the smallest one can
                // be written too: 2147483648i is no valid literal, but i32(-2147483648) is a valid
                // expression.
                return "i32(" + std::to_string(v.AsI32()) + ")";
            case EvalValue::Kind::kU32:
                return std::to_string(v.bits) + "u";
            case EvalValue::Kind::kF32: {
                uint32_t bits = 0;
                // The float is passed on by its bits, so no rounding in decimal text can change
                // it: 1.0 becomes bitcast<f32>(1065353216u).
                std::memcpy(&bits, &v.f, sizeof(bits));
                return "bitcast<f32>(" + std::to_string(bits) + "u)";
            }
            case EvalValue::Kind::kBool:
                return v.bits ? "true" : "false";
        }
        return "";
    }

  private:
    // Each evaluator refers to a program in this vector. The unique_ptr keeps the program's
    // address when the vector grows, and since members are destroyed in reverse order, the
    // evaluators go before their programs.
    std::vector<std::unique_ptr<Program>> programs_;
    std::vector<std::unique_ptr<Evaluator>> evaluators_;
};

}  // namespace vesk::transform::test

#endif  // SRC_VESK_TRANSFORM_BUILTIN_POLYFILL_TEST_EVALUATOR_H_

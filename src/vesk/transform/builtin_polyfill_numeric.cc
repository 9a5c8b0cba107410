// The helpers of the numeric builtins, the f32-to-integer conversions and the division, modulo
// and shift operators.

#include <algorithm>
#include <string>
#include <utility>

#include "vesk/ast/binary_expression.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/expression.h"
#include "vesk/ast/if_statement.h"
#include "vesk/ast/parameter.h"
#include "vesk/program.h"
#include "vesk/transform/builtin_polyfill_state.h"
#include "vesk/type/vector.h"

namespace vesk::transform {
namespace {

using Op = ast::BinaryOp;

}  // namespace

// Builds vesk_acosh as a single return whose expression depends on the configured level. The range
// check keeps the native acosh() and yields 0 below its domain, so x = 0.5 gives 0. The full level
// drops the native call for a logarithm: x = 1 gives log(1 + sqrt(0)) = 0.
Symbol BuiltinPolyfill::State::Acosh(const type::Type* ty) {
    const uint32_t width = WidthOf(ty);
    // F(v): an abstract float, or the vector type called with it.
    auto F = [&](double v) {
        // The comparison and select() need operands of the same shape, so for a vector x the
        // constant is converted to the vector's own type. A scalar takes the bare literal.
        return width == 1 ? AbstractFloat(v) : CallOf(T(ty), utils::Vector{AbstractFloat(v)});
    };
    const ast::Expression* value = nullptr;
    switch (cfg.builtins.acosh) {
        case Level::kRangeCheck:
            // select(acosh(x), 0, x < 1)
            value = CallOf("select", utils::Vector{CallOf("acosh", utils::Vector{Id("x")}), F(0.0),
                                                   Bin(Op::kLessThan, Id("x"), F(1.0))});
            break;
        case Level::kFull:
            // log(x + sqrt(x * x - 1))
            value = CallOf(
                "log", utils::Vector{Bin(
                           Op::kAdd, Id("x"),
                           CallOf("sqrt", utils::Vector{Bin(Op::kSubtract,
                                                            Bin(Op::kMultiply, Id("x"), Id("x")),
                                                            AbstractInt(1))}))});
            break;
        default:
            // Returns before Helper() is reached, so a null value never gets into a return
            // statement and no function is added. The caller receives the invalid symbol.
            return UnhandledLevel(cfg.builtins.acosh);
    }
    return Helper("vesk_acosh", utils::Vector{std::pair<std::string_view, ast::Type>{"x", T(ty)}},
                  T(ty), utils::Vector{Return(value)});
}

// There is one form and no level to choose. For real x the argument of sqrt() is at least 1, so no
// range check is needed; x = 0 gives log(0 + 1) = 0.
Symbol BuiltinPolyfill::State::Asinh(const type::Type* ty) {
    // log(x + sqrt(x * x + 1))
    auto* value = CallOf(
        "log", utils::Vector{Bin(
                   Op::kAdd, Id("x"),
                   CallOf("sqrt", utils::Vector{Bin(Op::kAdd, Bin(Op::kMultiply, Id("x"), Id("x")),
                                                    AbstractInt(1))}))});
    return Helper("vesk_sinh", utils::Vector{std::pair<std::string_view, ast::Type>{"x", T(ty)}},
                  T(ty), utils::Vector{Return(value)});
}

// Works like Acosh(), one return chosen by level, but its domain has two ends. Testing abs(x) with
// >= covers both and includes the ends themselves, so under the range check x = -1 and x = 1 both
// give 0. In the full form x = 0.5 gives log(1.5 / 0.5) * 0.5, about 0.549.
Symbol BuiltinPolyfill::State::Atanh(const type::Type* ty) {
    const uint32_t width = WidthOf(ty);
    auto F = [&](double v) {
        return width == 1 ? AbstractFloat(v) : CallOf(T(ty), utils::Vector{AbstractFloat(v)});
    };
    const ast::Expression* value = nullptr;
    switch (cfg.builtins.atanh) {
        case Level::kRangeCheck:
            // select(atanh(x), 0, abs(x) >= 1): the domain is the open interval (-1, 1).
            value =
                CallOf("select", utils::Vector{CallOf("atanh", utils::Vector{Id("x")}), F(0.0),
                                               Bin(Op::kGreaterThanEqual,
                                                   CallOf("abs", utils::Vector{Id("x")}), F(1.0))});
            break;
        case Level::kFull:
            // log((1 + x) / (1 - x)) * 0.5
            value = Bin(
                Op::kMultiply,
                CallOf("log", utils::Vector{Bin(Op::kDivide, Bin(Op::kAdd, AbstractInt(1), Id("x")),
                                                Bin(Op::kSubtract, AbstractInt(1), Id("x")))}),
                AbstractFloat(0.5));
            break;
        default:
            return UnhandledLevel(cfg.builtins.atanh);
    }
    return Helper("vesk_atanh", utils::Vector{std::pair<std::string_view, ast::Type>{"x", T(ty)}},
                  T(ty), utils::Vector{Return(value)});
}

// The max() is applied first and the min() last, so high wins when the bounds are crossed: e = 5,
// low = 10, high = 3 gives min(10, 3) = 3. Swapping the two calls would change that result.
Symbol BuiltinPolyfill::State::ClampInteger(const type::Type* ty) {
    // min(max(e, low), high)
    auto* value =
        CallOf("min", utils::Vector{CallOf("max", utils::Vector{Id("e"), Id("low")}), Id("high")});
    return Helper("vesk_clamp",
                  utils::Vector{std::pair<std::string_view, ast::Type>{"e", T(ty)},
                                std::pair<std::string_view, ast::Type>{"low", T(ty)},
                                std::pair<std::string_view, ast::Type>{"high", T(ty)}},
                  T(ty), utils::Vector{Return(value)});
}

// The scalar factor is bound by a let, which must stay ahead of the return that names it. With e1
// = (1, -1) and e2 = (0, 1) the dot product is -1, factor is 2 and the result is (1, 1).
Symbol BuiltinPolyfill::State::Reflect(const type::Type* ty) {
    // let factor = -2.0 * dot(e1, e2); return e1 + factor * e2
    auto* factor =
        Bin(Op::kMultiply, AbstractFloat(-2.0), CallOf("dot", utils::Vector{Id("e1"), Id("e2")}));
    auto* value = Bin(Op::kAdd, Id("e1"), Bin(Op::kMultiply, Id("factor"), Id("e2")));
    return Helper("vesk_reflect",
                  utils::Vector{std::pair<std::string_view, ast::Type>{"e1", T(ty)},
                                std::pair<std::string_view, ast::Type>{"e2", T(ty)}},
                  T(ty), utils::Vector{LetDecl("factor", factor), Return(value)});
}

// Both bounds are written as conversions to the operand type, so the same code serves scalars and
// vectors: for a vector the conversion repeats the constant in every component, as clamp() needs
// three arguments of one type.
Symbol BuiltinPolyfill::State::Saturate(const type::Type* ty) {
    // clamp(v, T(0), T(1))
    auto* value =
        CallOf("clamp", utils::Vector{Id("v"), CallOf(T(ty), utils::Vector{AbstractInt(0)}),
                                      CallOf(T(ty), utils::Vector{AbstractInt(1)})});
    return Helper("vesk_saturate",
                  utils::Vector{std::pair<std::string_view, ast::Type>{"v", T(ty)}}, T(ty),
                  utils::Vector{Return(value)});
}

// The inner select() separates positive values from the rest and the outer one then corrects zero.
// For v = -7 the inner gives -1 and the outer keeps it; for v = 0 the inner also gives -1 and the
// outer replaces it with 0. Vectors are decided component by component.
Symbol BuiltinPolyfill::State::SignInteger(const type::Type* ty) {
    const uint32_t width = WidthOf(ty);
    auto S = [&](int64_t v) { return ScalarOrVector(width, AbstractInt(v)); };
    // select(select(-1, 1, v > 0), 0, v == 0)
    auto* value = CallOf(
        "select",
        utils::Vector{
            CallOf("select", utils::Vector{S(-1), S(1), Bin(Op::kGreaterThan, Id("v"), S(0))}),
            S(0), Bin(Op::kEqual, Id("v"), S(0))});
    return Helper("vesk_sign", utils::Vector{std::pair<std::string_view, ast::Type>{"v", T(ty)}},
                  T(ty), utils::Vector{Return(value)});
}

// Builds a saturating conversion from two nested select() calls. To i32, v = 3e9 fails v <=
// 2147483520 and gives 2147483647; to u32, v = -5.0 passes that outer test, is below 0 in the
// inner one and gives 0. Values in range go through the plain conversion.
Symbol BuiltinPolyfill::State::ConvertFloatToInt(const type::Type* source,
                                                 const type::Type* target) {
    // The target supplies the width for the constants that are compared with the source value too,
    // so source and target must have the same number of components.
    const uint32_t width = WidthOf(target);
    const bool is_signed = target->IsSignedIntegerScalarOrVector();
    // A (lower float bound), L (lower result), B (largest f32 below the upper limit) and H
    // (upper result).
    const double lower_bound = is_signed ? -2147483648.0 : 0.0;
    const int64_t lower_result = is_signed ? -2147483648ll : 0;
    // These bounds are 2^31 - 128 and 2^32 - 256. The integer limits themselves are not
    // representable in f32 and would round up to 2^31 or 2^32, letting an out-of-range value pass
    // the test.
    const double upper_bound = is_signed ? 2147483520.0 : 4294967040.0;
    const int64_t upper_result = is_signed ? 2147483647ll : 4294967295ll;
    auto S = [&](int64_t v) { return ScalarOrVector(width, AbstractInt(v)); };
    auto G = [&](double v) { return ScalarOrVector(width, AbstractFloat(v)); };
    // select(H, select(D(v), L, v < A), v <= B): B itself is in range; NaN fails both tests and
    // gives H.
    auto* inner =
        CallOf("select", utils::Vector{CallOf(T(target), utils::Vector{Id("v")}), S(lower_result),
                                       Bin(Op::kLessThan, Id("v"), G(lower_bound))});
    auto* value = CallOf("select", utils::Vector{S(upper_result), inner,
                                                 Bin(Op::kLessThanEqual, Id("v"), G(upper_bound))});
    return Helper(is_signed ? "vesk_ftoi" : "vesk_ftou",
                  utils::Vector{std::pair<std::string_view, ast::Type>{"v", T(source)}}, T(target),
                  utils::Vector{Return(value)});
}

// Builds a helper for integer / or %, where a divisor that has no usable result is replaced by 1.
// So x / 0 gives x and x % 0 gives 0, and for signed operands the lowest value divided by -1 gives
// the lowest value again. Each component of a vector is handled on its own.
Symbol BuiltinPolyfill::State::IntDivMod(ast::BinaryOp op,
                                         const type::Type* lhs_ty,
                                         const type::Type* rhs_ty) {
    const uint32_t lhs_width = WidthOf(lhs_ty);
    const uint32_t rhs_width = WidthOf(rhs_ty);
    // The wider operand decides the width, so at most one of the two widening lets below is
    // emitted. From there on the body uses the names held in lhs and rhs, which point to the
    // widened copy where there is one.
    const uint32_t width = std::max(lhs_width, rhs_width);
    const type::Type* lhs_el = type::Type::DeepestElementOf(lhs_ty);
    const type::Type* rhs_el = type::Type::DeepestElementOf(rhs_ty);
    auto S = [&](int64_t v) { return ScalarOrVector(width, AbstractInt(v)); };
    auto U = [&](uint32_t v) {
        return width == 1 ? U32(v) : CallOf(Vec(b.ty.u32(), width), utils::Vector{U32(v)});
    };

    utils::Vector<const ast::Statement*, 4> body;
    std::string_view lhs = "lhs";
    std::string_view rhs = "rhs";
    if (lhs_width < width) {
        body.Push(LetDecl("l", CallOf(Vec(T(lhs_el), width), utils::Vector{Id("lhs")})));
        lhs = "l";
    }
    if (rhs_width < width) {
        body.Push(LetDecl("r", CallOf(Vec(T(rhs_el), width), utils::Vector{Id("rhs")})));
        rhs = "r";
    }
    const bool is_div = op == ast::BinaryOp::kDivide;
    const bool is_signed = lhs_ty->IsSignedIntegerScalarOrVector();
    // The name is reserved here because the function is added through AddHelper(), which takes a
    // finished symbol, and not through Helper(), which makes one from a prefix.
    const Symbol name = b.Symbols().New(is_div ? "vesk_div" : "vesk_mod");

    const ast::Expression* cond = Bin(Op::kEqual, Id(rhs), S(0));
    const uint32_t bits = lhs_el->Size() * 8;
    if (is_signed) {
        // Computed in 64 bits, since the magnitude does not fit the signed type itself: for 32
        // bits this is -(1 << 31) = -2147483648.
        const int64_t min = -(int64_t{1} << (bits - 1));
        // The overflow case is joined with the non-short-circuit operators & and |, because these
        // also work component-wise on vectors of bool, which && and || do not accept.
        cond =
            Bin(Op::kOr, cond,
                Bin(Op::kAnd, Bin(Op::kEqual, Id(lhs), S(min)), Bin(Op::kEqual, Id(rhs), S(-1))));
    }
    if (is_div) {
        body.Push(Return(
            Bin(Op::kDivide, Id(lhs), CallOf("select", utils::Vector{Id(rhs), S(1), cond}))));
    } else if (!is_signed) {
        body.Push(Return(
            Bin(Op::kModulo, Id(lhs), CallOf("select", utils::Vector{Id(rhs), S(1), cond}))));
    } else {
        // Bound to a let because the remainder code below uses the corrected divisor several
        // times.
        body.Push(LetDecl("rhs_or_one", CallOf("select", utils::Vector{Id(rhs), S(1), cond})));
        // The native % is only used when both operands are non-negative in every component:
        // otherwise its result may differ between back ends, so the truncated remainder is
        // computed from the division.
        const ast::Type u32_ty = width == 1 ? b.ty.u32() : Vec(b.ty.u32(), width);
        // The sign bit of lhs | rhs_or_one is set when either operand is negative, so one mask
        // tests both. The value is converted to u32 first so that the mask 0x80000000 can be an
        // unsigned literal.
        auto* both = CallOf(u32_ty, utils::Vector{Bin(Op::kOr, Id(lhs), Id("rhs_or_one"))});
        // An if needs a single bool, so any() folds the components: one negative component sends
        // the whole vector down the subtracting branch, which is also correct for the non-negative
        // ones.
        auto* any_negative = CallOf(
            "any", utils::Vector{Bin(Op::kNotEqual,
                                     Bin(Op::kAnd, both, U(uint32_t{1} << (bits - 1))), U(0))});
        // Integer division truncates toward zero, so the remainder takes the sign of lhs: -7 % 3
        // is -7 - (-2 * 3) = -1. With the lowest value and -1 the divisor has become 1 and the
        // result is 0.
        auto* subtract = Return(
            Bin(Op::kSubtract, Id(lhs),
                Bin(Op::kMultiply, Bin(Op::kDivide, Id(lhs), Id("rhs_or_one")), Id("rhs_or_one"))));
        auto* native = Return(Bin(Op::kModulo, Id(lhs), Id("rhs_or_one")));
        body.Push(b.create<ast::IfStatement>(Source{}, any_negative,
                                             b.Block(utils::Vector{subtract}),
                                             b.Block(utils::Vector{native}), utils::Empty));
    }
    const ast::Type ret = width == 1 ? T(lhs_ty) : Vec(T(lhs_el), width);
    utils::Vector<const ast::Parameter*, 2> params{
        b.create<ast::Parameter>(Source{}, b.Ident("lhs"), T(lhs_ty), utils::Empty),
        b.create<ast::Parameter>(Source{}, b.Ident("rhs"), T(rhs_ty), utils::Empty)};
    AddHelper(name, std::move(params), ret, std::move(body));
    return name;
}

// Builds the remainder from a truncated quotient, so the result takes the sign of lhs: 7.5 % 2 is
// 7.5 - 3 * 2 = 1.5, and -7.5 % 2 is -7.5 + 6 = -1.5. Operands of different width are widened
// first, as in IntDivMod().
Symbol BuiltinPolyfill::State::FloatMod(const type::Type* lhs_ty, const type::Type* rhs_ty) {
    const uint32_t lhs_width = WidthOf(lhs_ty);
    const uint32_t rhs_width = WidthOf(rhs_ty);
    const uint32_t width = std::max(lhs_width, rhs_width);
    const type::Type* lhs_el = type::Type::DeepestElementOf(lhs_ty);
    const type::Type* rhs_el = type::Type::DeepestElementOf(rhs_ty);

    utils::Vector<const ast::Statement*, 3> body;
    std::string_view lhs = "lhs";
    std::string_view rhs = "rhs";
    if (lhs_width < width) {
        body.Push(LetDecl("l", CallOf(Vec(T(lhs_el), width), utils::Vector{Id("lhs")})));
        lhs = "l";
    }
    if (rhs_width < width) {
        body.Push(LetDecl("r", CallOf(Vec(T(rhs_el), width), utils::Vector{Id("rhs")})));
        rhs = "r";
    }
    // lhs - trunc(lhs / rhs) * rhs
    body.Push(Return(
        Bin(Op::kSubtract, Id(lhs),
            Bin(Op::kMultiply, CallOf("trunc", utils::Vector{Bin(Op::kDivide, Id(lhs), Id(rhs))}),
                Id(rhs)))));
    // The return type takes the element type of lhs and the wider of the two widths, so a scalar
    // lhs with a vec3 rhs returns a vec3.
    const ast::Type ret = width == 1 ? T(lhs_ty) : Vec(T(lhs_el), width);
    return Helper("vesk_float_mod",
                  utils::Vector{std::pair<std::string_view, ast::Type>{"lhs", T(lhs_ty)},
                                std::pair<std::string_view, ast::Type>{"rhs", T(rhs_ty)}},
                  ret, std::move(body));
}

// Keeps the shift operator and masks only its amount, without a helper function. For a 32-bit lhs
// the mask is 31, so a shift by 33 becomes a shift by 1 and a shift by 32 becomes a shift by 0.
const ast::Expression* BuiltinPolyfill::State::ShiftModulo(const ast::BinaryExpression* expr) {
    const type::Type* lhs_ty = src->TypeOf(expr->lhs)->UnwrapRef();
    const type::Type* rhs_ty = src->TypeOf(expr->rhs)->UnwrapRef();
    const uint32_t bits = type::Type::DeepestElementOf(lhs_ty)->Size() * 8;
    const ast::Expression* mask = AbstractInt(bits - 1);
    // The & operator does not mix a vector with a scalar, so a vector amount needs a mask of its
    // own type.
    if (rhs_ty->Is<type::Vector>()) {
        mask = CallOf(T(rhs_ty), utils::Vector{mask});
    }
    // Cloned in separate statements to fix the order, left before right; inside the create() call
    // below, C++ would leave the order of evaluation open.
    auto* lhs = ctx.Clone(expr->lhs);
    auto* rhs = ctx.Clone(expr->rhs);
    return b.create<ast::BinaryExpression>(expr->source, expr->op, lhs, Bin(Op::kAnd, rhs, mask));
}

const ast::Expression* BuiltinPolyfill::State::IntDivModCall(const ast::BinaryExpression* expr) {
    const type::Type* lhs_ty = src->TypeOf(expr->lhs)->UnwrapRef();
    const type::Type* rhs_ty = src->TypeOf(expr->rhs)->UnwrapRef();
    // References are unwrapped before the key is made, so a variable and a plain value of the same
    // type share one helper. The types are compared by pointer.
    const BinaryOpSignature key{expr->op, lhs_ty, rhs_ty};
    // The callback runs only for the first use of a signature; later uses get the stored symbol.
    // It also records the key, which keeps operator_order in step with the order in which helpers
    // are made.
    const Symbol fn = *operator_helpers.GetOrCreate(key, [&] {
        operator_order.Push(key);
        return IntDivMod(expr->op, lhs_ty, rhs_ty);
    });
    auto* lhs = ctx.Clone(expr->lhs);
    auto* rhs = ctx.Clone(expr->rhs);
    return b.Call(Source{}, b.Expr(fn), utils::Vector{lhs, rhs});
}

const ast::Expression* BuiltinPolyfill::State::FloatModCall(const ast::BinaryExpression* expr) {
    const type::Type* lhs_ty = src->TypeOf(expr->lhs)->UnwrapRef();
    const type::Type* rhs_ty = src->TypeOf(expr->rhs)->UnwrapRef();
    const BinaryOpSignature key{expr->op, lhs_ty, rhs_ty};
    // Uses the same table as IntDivModCall(). Integer and float modulo carry the same operator but
    // differ in operand types, so their entries stay apart.
    const Symbol fn = *operator_helpers.GetOrCreate(key, [&] {
        operator_order.Push(key);
        return FloatMod(lhs_ty, rhs_ty);
    });
    // The operands are cloned after the helper has been made, so an outer modulo gets its helper
    // before any operator nested in its operands does.
    auto* lhs = ctx.Clone(expr->lhs);
    auto* rhs = ctx.Clone(expr->rhs);
    return b.Call(Source{}, b.Expr(fn), utils::Vector{lhs, rhs});
}

}  // namespace vesk::transform

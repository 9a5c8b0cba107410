// The helpers of the bit-manipulation, texture, quantization and workgroup builtins.

#include <string>
#include <utility>

#include "vesk/ast/binary_expression.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/call_statement.h"
#include "vesk/ast/expression.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/index_accessor_expression.h"
#include "vesk/ast/member_accessor_expression.h"
#include "vesk/builtin/access.h"
#include "vesk/builtin/address_space.h"
#include "vesk/builtin/extension.h"
#include "vesk/builtin/function.h"
#include "vesk/program.h"
#include "vesk/transform/builtin_polyfill_state.h"
#include "vesk/type/i32.h"
#include "vesk/type/sampler_kind.h"
#include "vesk/type/texture_dimension.h"
#include "vesk/type/u32.h"
#include "vesk/type/vector.h"
#include "vesk/utils/ice.h"

namespace vesk::transform {
namespace {

using Op = ast::BinaryOp;
using Param = std::pair<std::string_view, ast::Type>;

}  // namespace

namespace {

/// The shapes of the constants and casts of the bit helpers for one argument type.
struct BitShapes {
    // A width of 1 means a scalar; otherwise it is the vector's component count. The struct keeps
    // a reference to the state, so it serves within one helper-building call.
    BuiltinPolyfill::State& s;
    const type::Type* ty;
    uint32_t width;

    /// @returns "u32" or "vecN<u32>"
    ast::Type U() const { return width == 1 ? s.b.ty.u32() : s.Vec(s.b.ty.u32(), width); }
    /// @returns `cu` or `vecN<u32>(cu)`
    const ast::Expression* V(uint32_t c) const {
        return width == 1 ? s.U32(c) : s.CallOf(U(), utils::Vector{s.U32(c)});
    }
    /// @returns `bool(e)` or `vecN<bool>(e)`
    const ast::Expression* B(const ast::Expression* e) const {
        // A nonzero component converts to true, which turns x & mask into the question whether a
        // tested bit is set, answered separately for each component.
        ast::Type bool_ty = width == 1 ? s.b.ty.bool_() : s.Vec(s.b.ty.bool_(), width);
        return s.CallOf(bool_ty, utils::Vector{e});
    }
    /// @returns `e` or `vecN<u32>(e)`
    const ast::Expression* S(const ast::Expression* e) const {
        return width == 1 ? e : s.CallOf(U(), utils::Vector{e});
    }
    /// @returns `U(e)`
    const ast::Expression* ToU(const ast::Expression* e) const {
        // Converting i32 to u32 keeps the bit pattern, so later right shifts of x bring in zeros
        // and not copies of the sign bit.
        return s.CallOf(U(), utils::Vector{e});
    }
    /// @returns `T(e)`
    const ast::Expression* ToT(const ast::Expression* e) const {
        return s.CallOf(s.T(ty), utils::Vector{e});
    }
    /// @returns `T()`, the zero value
    const ast::Expression* Zero() const {
        return s.CallOf(s.T(ty), utils::Vector<const ast::Expression*, 1>{});
    }
};

/// The per-builtin differences of the four binary-search helpers.
struct SearchSteps {
    /// The first statement's initializer of "x"
    const ast::Expression* x;
    /// b16 .. b1
    const ast::Expression* steps[5];
    /// The shift of x after each of b16 .. b2
    Op shift;
    /// The value of is_zero when x is 0
    uint32_t zero_value;
    /// True when the result adds is_zero, false when it ors it
    bool add_is_zero;
};

/// @returns the 12 statements of a binary-search helper
utils::Vector<const ast::Statement*, 12> SearchBody(BuiltinPolyfill::State& s,
                                                    const BitShapes& shapes,
                                                    const SearchSteps& steps) {
    static constexpr const char* kNames[] = {"b16", "b8", "b4", "b2", "b1"};
    utils::Vector<const ast::Statement*, 12> body;
    body.Push(s.VarDecl("x", steps.x));
    // The step expressions were built beforehand but refer to x by name, so each reads x as the
    // earlier shifts left it. No shift follows b1: the one remaining reader is the zero test, and
    // x is then zero exactly when it started as zero.
    for (size_t i = 0; i < 5; ++i) {
        body.Push(s.LetDecl(kNames[i], steps.steps[i]));
        if (i < 4) {
            body.Push(s.Assign(s.Id("x"), s.Bin(steps.shift, s.Id("x"), s.Id(kNames[i]))));
        }
    }
    body.Push(s.LetDecl(
        "is_zero", s.CallOf("select", utils::Vector{shapes.V(0), shapes.V(steps.zero_value),
                                                    s.Bin(Op::kEqual, s.Id("x"), shapes.V(0))})));
    // The steps contribute distinct powers of two, so or-ing them sums them: 16 | 4 | 1 is 21.
    const ast::Expression* bits = s.Id("b16");
    for (size_t i = 1; i < 5; ++i) {
        bits = s.Bin(Op::kOr, bits, s.Id(kNames[i]));
    }
    // For a zero x the counting helpers have all five steps set, 31, and adding 1 gives 32, where
    // an or would leave 31. The first-bit helpers or in 0xffffffff, which gives all ones whatever
    // the steps hold; adding it to 31 would wrap to 30.
    bits = s.Bin(steps.add_is_zero ? Op::kAdd : Op::kOr, bits, s.Id("is_zero"));
    body.Push(s.Return(shapes.ToT(bits)));
    return body;
}

}  // namespace

// Shifts x left past each run of zeros found at the top and sums the run lengths. For v = 1 each
// test succeeds: x becomes 0x10000, 0x1000000, 0x10000000 and 0x40000000, and 16 + 8 + 4 + 2 + 1
// gives 31.
Symbol BuiltinPolyfill::State::CountLeadingZeros(const type::Type* ty) {
    BitShapes sh{*this, ty, WidthOf(ty)};
    // A step's bit count when every bit above the tested range is zero.
    auto step = [&](uint32_t n, uint32_t max) {
        // The bound is 2^(32 - n) - 1, the largest value whose top n bits are zero.
        return CallOf("select",
                      utils::Vector{sh.V(0), sh.V(n), Bin(Op::kLessThanEqual, Id("x"), sh.V(max))});
    };
    SearchSteps steps{sh.ToU(Id("v")),
                      {step(16, 0xffff), step(8, 0xffffff), step(4, 0xfffffff), step(2, 0x3fffffff),
                       step(1, 0x7fffffff)},
                      Op::kShiftLeft,
                      1,
                      true};
    return Helper("vesk_count_leading_zeros", utils::Vector{Param{"v", T(ty)}}, T(ty),
                  SearchBody(*this, sh, steps));
}

Symbol BuiltinPolyfill::State::CountTrailingZeros(const type::Type* ty) {
    BitShapes sh{*this, ty, WidthOf(ty)};
    // A step's bit count when the tested low bits are all zero.
    auto step = [&](uint32_t n, uint32_t mask) {
        // select takes its false value first, so n is chosen when the masked bits are all zero.
        // For v = 8 only b2 and b1 are set, giving 3.
        return CallOf("select",
                      utils::Vector{sh.V(n), sh.V(0), sh.B(Bin(Op::kAnd, Id("x"), sh.V(mask)))});
    };
    SearchSteps steps{sh.ToU(Id("v")),
                      {step(16, 0xffff), step(8, 0xff), step(4, 0xf), step(2, 0x3), step(1, 0x1)},
                      Op::kShiftRight,
                      1,
                      true};
    return Helper("vesk_count_trailing_zeros", utils::Vector{Param{"v", T(ty)}}, T(ty),
                  SearchBody(*this, sh, steps));
}

// Narrows the window that holds the highest set bit, moving its upper half down whenever that half
// has a bit set. For v = 10 the first three steps give 0, x & 0xc gives 2 and leaves x = 2, and x
// & 0x2 gives 1, so the result is 3.
Symbol BuiltinPolyfill::State::FirstLeadingBit(const type::Type* ty) {
    BitShapes sh{*this, ty, WidthOf(ty)};
    const ast::Expression* x = nullptr;
    if (ty->IsUnsignedIntegerScalarOrVector()) {
        x = Id("v");
    } else {
        // A negative value is searched in its complement: the highest bit that differs from
        // the sign bit.
        const ast::Expression* zero =
            sh.width == 1 ? I32(0) : CallOf(Vec(b.ty.i32(), sh.width), utils::Vector{I32(0)});
        // The sign test is made on v itself, since its u32 form is never below zero. For -2 the
        // complement is 1 and the result is 0; for -1 it is 0, which takes the zero path and
        // returns -1.
        x = CallOf("select",
                   utils::Vector{sh.ToU(Id("v")), sh.ToU(Unary(ast::UnaryOp::kComplement, Id("v"))),
                                 Bin(Op::kLessThan, Id("v"), zero)});
    }
    auto step = [&](uint32_t n, uint32_t mask) {
        return CallOf("select",
                      utils::Vector{sh.V(0), sh.V(n), sh.B(Bin(Op::kAnd, Id("x"), sh.V(mask)))});
    };
    SearchSteps steps{
        x,
        {step(16, 0xffff0000), step(8, 0xff00), step(4, 0xf0), step(2, 0xc), step(1, 0x2)},
        Op::kShiftRight,
        0xffffffff,
        false};
    return Helper("vesk_first_leading_bit", utils::Vector{Param{"v", T(ty)}}, T(ty),
                  SearchBody(*this, sh, steps));
}

// Uses the steps of CountTrailingZeros, because the index of the lowest set bit equals the number
// of zeros below it. The two part on zero, where this one returns all ones, -1 for i32, in place
// of 32.
Symbol BuiltinPolyfill::State::FirstTrailingBit(const type::Type* ty) {
    BitShapes sh{*this, ty, WidthOf(ty)};
    auto step = [&](uint32_t n, uint32_t mask) {
        return CallOf("select",
                      utils::Vector{sh.V(n), sh.V(0), sh.B(Bin(Op::kAnd, Id("x"), sh.V(mask)))});
    };
    SearchSteps steps{sh.ToU(Id("v")),
                      {step(16, 0xffff), step(8, 0xff), step(4, 0xf), step(2, 0x3), step(1, 0x1)},
                      Op::kShiftRight,
                      0xffffffff,
                      false};
    return Helper("vesk_first_trailing_bit", utils::Vector{Param{"v", T(ty)}}, T(ty),
                  SearchBody(*this, sh, steps));
}

namespace {

/// @returns `let s = min(offset, 32u);` and `let e = s + min(count, 32u - s);`: the offset and
/// end of the bit field, clamped to the 32 bits without overflowing.
utils::Vector<const ast::Statement*, 2> ClampedField(BuiltinPolyfill::State& s) {
    // The helper that takes these statements must have parameters named offset and count. Since s
    // is at most 32, 32u - s cannot wrap. With offset 4 and count 0xffffffff, s is 4 and e is 4 +
    // 28 = 32; with offset 33 both are 32 and the field is empty.
    auto* start = s.CallOf("min", utils::Vector{s.Id("offset"), s.U32(32)});
    auto* end = s.Bin(
        Op::kAdd, s.Id("s"),
        s.CallOf("min", utils::Vector{s.Id("count"), s.Bin(Op::kSubtract, s.U32(32), s.Id("s"))}));
    return utils::Vector{s.LetDecl("s", start), s.LetDecl("e", end)};
}

}  // namespace

Symbol BuiltinPolyfill::State::ExtractBits(const type::Type* ty) {
    BitShapes sh{*this, ty, WidthOf(ty)};
    utils::Vector<const ast::Statement*, 6> body;
    switch (cfg.builtins.extract_bits) {
        case Level::kClampArguments:
            body = ClampedField(*this);
            body.Push(
                Return(CallOf("extractBits", utils::Vector{Id("v"), Id("s"),
                                                           Bin(Op::kSubtract, Id("e"), Id("s"))})));
            break;
        case Level::kFull: {
            body = ClampedField(*this);
            // The field's top bit goes to bit 31, then the field comes down to bit 0 (arithmetic
            // for i32, so the field is sign-extended). A shift by 32 is never evaluated for its
            // value: select discards it.
            body.Push(LetDecl("shl", Bin(Op::kSubtract, U32(32), Id("e"))));
            // shr is 32 minus the field's length. For offset 4 and count 8, shl is 20 and shr is
            // 24: v = 0xF50 becomes 0xF5000000, which comes down as 0xF5 for u32 and as -11 for
            // i32.
            body.Push(LetDecl("shr", Bin(Op::kAdd, Id("shl"), Id("s"))));
            // shl reaches 32 only when e is 0, that is for offset 0 and count 0.
            body.Push(LetDecl(
                "shl_result",
                CallOf("select",
                       utils::Vector{sh.Zero(), Bin(Op::kShiftLeft, Id("v"), sh.S(Id("shl"))),
                                     Bin(Op::kLessThan, Id("shl"), U32(32))})));
            // shr is 32 only for an empty field, whose value is 0.
            body.Push(Return(CallOf(
                "select",
                utils::Vector{sh.Zero(), Bin(Op::kShiftRight, Id("shl_result"), sh.S(Id("shr"))),
                              Bin(Op::kLessThan, Id("shr"), U32(32))})));
            break;
        }
        default:
            return UnhandledLevel(cfg.builtins.extract_bits);
    }
    return Helper(
        "vesk_extract_bits",
        utils::Vector{Param{"v", T(ty)}, Param{"offset", b.ty.u32()}, Param{"count", b.ty.u32()}},
        T(ty), std::move(body));
}

Symbol BuiltinPolyfill::State::InsertBits(const type::Type* ty) {
    const type::Type* el = type::Type::DeepestElementOf(ty);
    // The check must come before the kFull code, where M treats a type that is not unsigned as
    // i32. The message copes with a null ty, and the caller gets an empty Symbol.
    if (!el || !el->IsAnyOf<type::I32, type::U32>()) {
        VESK_INTERNAL_ERROR(Transform, b.Diagnostics())
            << "insertBits polyfill only support i32, u32, and vector of i32 or u32, got "
            << (ty ? ty->FriendlyName() : std::string("<null>"));
        return Symbol{};
    }
    BitShapes sh{*this, ty, WidthOf(ty)};
    utils::Vector<const ast::Statement*, 4> body;
    switch (cfg.builtins.insert_bits) {
        case Level::kClampArguments:
            body = ClampedField(*this);
            body.Push(
                Return(CallOf("insertBits", utils::Vector{Id("v"), Id("n"), Id("s"),
                                                          Bin(Op::kSubtract, Id("e"), Id("s"))})));
            break;
        case Level::kFull: {
            body = ClampedField(*this);
            // 1 << bound, or 0 for a bound of 32, so that subtracting 1 gives all ones.
            auto power = [&](std::string_view bound) {
                return CallOf("select",
                              utils::Vector{U32(0), Bin(Op::kShiftLeft, U32(1), Id(bound)),
                                            Bin(Op::kLessThan, Id(bound), U32(32))});
            };
            // 2^s - 1 and 2^e - 1 are runs of ones from bit 0, and their xor leaves bits s to e -
            // 1. Offset 4 and count 8 give 0xF ^ 0xFFF = 0xFF0; for an empty field the two are
            // equal and the mask is 0.
            body.Push(LetDecl("mask", Bin(Op::kXor, Bin(Op::kSubtract, power("s"), U32(1)),
                                          Bin(Op::kSubtract, power("e"), U32(1)))));
            // M(e): the u32 mask in the argument type.
            auto M = [&](const ast::Expression* e) {
                // The conversion to i32 comes before the splat, since vecN<i32>(x) needs an i32
                // component.
                if (!ty->IsUnsignedIntegerScalarOrVector()) {
                    e = CallOf(b.ty.i32(), utils::Vector{e});
                }
                return sh.width == 1 ? e : CallOf(T(ty), utils::Vector{e});
            };
            // s is 32 only for an offset of 32 or more; the mask is then 0 too, so the helper
            // returns v.
            auto* shifted = CallOf(
                "select", utils::Vector{sh.Zero(), Bin(Op::kShiftLeft, Id("n"), sh.S(Id("s"))),
                                        Bin(Op::kLessThan, Id("s"), U32(32))});
            // The mask cuts off bits of n beyond the field. With v = 0x1234, n = 0xAB and the mask
            // 0xFF0, the parts are 0xAB0 and 0x1004, and the result is 0x1AB4.
            body.Push(Return(
                Bin(Op::kOr, Bin(Op::kAnd, shifted, M(Id("mask"))),
                    Bin(Op::kAnd, Id("v"), M(Unary(ast::UnaryOp::kComplement, Id("mask")))))));
            break;
        }
        default:
            return UnhandledLevel(cfg.builtins.insert_bits);
    }
    return Helper("vesk_insert_bits",
                  utils::Vector{Param{"v", T(ty)}, Param{"n", T(ty)}, Param{"offset", b.ty.u32()},
                                Param{"count", b.ty.u32()}},
                  T(ty), std::move(body));
}

// Keeps the coordinate half a texel away from each edge, so a linear filter gives no weight to
// texels outside the texture, whatever the sampler's address mode. For a width of 4, x is clamped
// to 0.125 .. 0.875. The size and the sample both use level 0.
Symbol BuiltinPolyfill::State::TextureSampleBaseClampToEdge() {
    const ast::Type vec2f = b.ty.vec2<f32>();
    utils::Vector<const ast::Statement*, 4> body{
        LetDecl("dims", CallOf(b.ty.vec2<f32>(),
                               utils::Vector{CallOf("textureDimensions",
                                                    utils::Vector{Id("t"), AbstractInt(0)})})),
        LetDecl("half_texel",
                Bin(Op::kDivide, CallOf(b.ty.vec2<f32>(), utils::Vector{AbstractFloat(0.5)}),
                    Id("dims"))),
        LetDecl("clamped", CallOf("clamp", utils::Vector{Id("coord"), Id("half_texel"),
                                                         Bin(Op::kSubtract, AbstractInt(1),
                                                             Id("half_texel"))})),
        Return(CallOf("textureSampleLevel",
                      utils::Vector{Id("t"), Id("s"), Id("clamped"), AbstractInt(0)})),
    };
    return Helper(
        "vesk_textureSampleBaseClampToEdge",
        utils::Vector{
            Param{"t", b.ty.sampled_texture(Source{}, type::TextureDimension::k2d, b.ty.f32())},
            Param{"s", b.ty.sampler(Source{}, type::SamplerKind::kSampler)}, Param{"coord", vec2f}},
        b.ty.vec4<f32>(), std::move(body));
}

// Applies the builtin to each component and rebuilds the vector. v is a parameter, so the caller's
// argument is evaluated once although v is indexed several times.
Symbol BuiltinPolyfill::State::QuantizeToF16(const type::Type* vec_ty) {
    const uint32_t width = WidthOf(vec_ty);
    utils::Vector<const ast::Expression*, 4> elements;
    for (uint32_t i = 0; i < width; ++i) {
        elements.Push(CallOf("quantizeToF16", utils::Vector<const ast::Expression*, 1>{
                                                  b.IndexAccessor("v", u32(i))}));
    }
    return Helper("vesk_quantizeToF16", utils::Vector{Param{"v", T(vec_ty)}}, T(vec_ty),
                  utils::Vector{Return(CallOf(T(vec_ty), std::move(elements)))});
}

Symbol BuiltinPolyfill::State::WorkgroupUniformLoad(const type::Type* ty) {
    pointer_helpers = true;
    // A workgroup pointer as a function parameter needs this extension. The flag keeps the
    // directive from being added again for a helper of another type.
    if (!full_ptr_parameters_enabled) {
        b.Enable(builtin::Extension::kQuorvaneExperimentalFullPtrParameters);
        full_ptr_parameters_enabled = true;
    }
    auto barrier = [&] {
        return b.create<ast::CallStatement>(
            Source{}, b.Call(Source{}, b.Expr("workgroupBarrier"), utils::Empty));
    };
    // The first barrier makes writes from before the call visible to the workgroup, and the second
    // holds back later writes until each invocation has loaded. The load must sit between them and
    // be kept in a let; reading p in the return statement would come too late.
    utils::Vector<const ast::Statement*, 4> body{
        barrier(),
        LetDecl("result", Unary(ast::UnaryOp::kIndirection, Id("p"))),
        barrier(),
        Return(Id("result")),
    };
    return Helper(
        "vesk_workgroupUniformLoad",
        utils::Vector{Param{"p", b.ty.ptr(Source{}, T(ty), builtin::AddressSpace::kWorkgroup,
                                          builtin::Access::kUndefined)}},
        T(ty), std::move(body));
}

// Rebuilds a textureStore call so that (r, g, b, a) is stored as (b, g, r, a). The caller gives
// the position of the value, which is one place later when the call has an array index. A position
// past the end leaves the arguments unswizzled.
const ast::Expression* BuiltinPolyfill::State::SwizzleStoredValue(const ast::CallExpression* expr,
                                                                  size_t value_index) {
    auto args = ctx.Clone(expr->args);
    if (value_index < args.Length()) {
        args[value_index] =
            b.create<ast::MemberAccessorExpression>(Source{}, args[value_index], b.Ident("bgra"));
    }
    return b.Call(Source{}, b.Expr(builtin::ToString(builtin::Function::kTextureStore)),
                  std::move(args));
}

}  // namespace vesk::transform

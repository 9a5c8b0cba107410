/*
 * Decides whether a type or number fits one position of a builtin overload, and answers with the
 * type or number to use there, or with null or an invalid number when it does not fit. A composite
 * matcher first checks the shape of the type, then hands its element, width, format or access to
 * the next matchers of the MatchState and builds its answer from theirs. Given the placeholder
 * Any, a matcher has nothing to check and builds its answer instead. Describe() takes the nested
 * matchers in the same order as Match() to spell the position as text. Bindings live in the
 * MatchState and not in the matchers, so IntrinsicMatchers can own one set of const instances.
 */
#include "vesk/resolver/intrinsic_matchers.h"

#include <initializer_list>
#include <string>

#include "vesk/program_builder.h"
#include "vesk/resolver/builtin_structs.h"
#include "vesk/type/abstract_float.h"
#include "vesk/type/abstract_int.h"
#include "vesk/type/array.h"
#include "vesk/type/atomic.h"
#include "vesk/type/bool.h"
#include "vesk/type/depth_multisampled_texture.h"
#include "vesk/type/depth_texture.h"
#include "vesk/type/external_texture.h"
#include "vesk/type/f16.h"
#include "vesk/type/f32.h"
#include "vesk/type/i32.h"
#include "vesk/type/matrix.h"
#include "vesk/type/multisampled_texture.h"
#include "vesk/type/pointer.h"
#include "vesk/type/sampled_texture.h"
#include "vesk/type/sampler.h"
#include "vesk/type/storage_texture.h"
#include "vesk/type/struct.h"
#include "vesk/type/u32.h"
#include "vesk/type/vector.h"
#include "vesk/utils/ice.h"

namespace vesk::resolver {
namespace {

using type::TextureDimension;

/// @returns true if `ty` is the placeholder Any
bool IsAny(const type::Type* ty) {
    // Any stands for "no type given". Composite matchers pass it on as their element type, so one
    // Any at the outside makes the whole nest of matchers build a type rather than check one.
    return ty->Is<Any>();
}

/// @returns the items joined by ", ", the last two by " or "
std::string JoinItems(std::initializer_list<const char*> items) {
    std::string out;
    size_t i = 0;
    for (const char* item : items) {
        if (i > 0) {
            // The separator goes in front of an item, so the first gets none and the last gets "
            // or ". Three items give "f32, i32 or u32", two give "f32 or i32", and a single item
            // stands alone.
            out += (i + 1 == items.size()) ? " or " : ", ";
        }
        out += item;
        i++;
    }
    return out;
}

/// @returns true if `n` is a vector width or matrix dimension that a type can have
bool IsDimension(NumberBinding n) {
    // Value() is read only once IsValid() holds, so an invalid answer of a number matcher can be
    // passed in directly. The range 2 to 4 covers vector widths as well as matrix columns and
    // rows.
    return n.IsValid() && n.Value() >= 2 && n.Value() <= 4;
}

////////////////////////////////////////////////////////////////////////////////
// Template matchers
////////////////////////////////////////////////////////////////////////////////

/// TemplateTypeMatcher binds or answers template type `index` of the overload.
class TemplateTypeMatcher final : public TypeMatcher {
  public:
    explicit TemplateTypeMatcher(size_t index) : index_(index) {}

    const type::Type* Match(MatchState& state, const type::Type* ty) const override {
        // Any must not reach BindType(), which would bind the placeholder itself as the template
        // type. The question is answered from the template's present binding instead, so the
        // arguments that determine the template have to be matched before a type is built from it.
        if (IsAny(ty)) {
            return state.templates.Type(index_);
        }
        // The answer is what BindType() returns and not `ty` itself, so the enclosing matcher
        // builds with the type the binding settled on. A null answer makes the enclosing matcher
        // fail too.
        return state.templates.BindType(index_, ty);
    }

    std::string Describe(MatchState* state) const override {
        const OverloadRecord* o = state->overload;
        // The index belongs to the matcher while the template list belongs to the overload, so the
        // index is checked against the overload at hand before its name is read. `state` itself
        // must not be null here, unlike in the matchers whose Describe() ignores it.
        if (o == nullptr || index_ >= o->num_template_types) {
            return "<unknown>";
        }
        return o->template_types[index_].name;
    }

  private:
    // Fixed at construction, and the only data the matcher has. What the template is bound to
    // lives in the MatchState, so overloads can share the matcher of template 0 without seeing
    // each other's bindings.
    const size_t index_;
};

/// TemplateNumberMatcher binds or answers template number `index` of the overload.
class TemplateNumberMatcher final : public NumberMatcher {
  public:
    explicit TemplateNumberMatcher(size_t index) : index_(index) {}

    NumberBinding Match(MatchState& state, NumberBinding n) const override {
        // As with template types, a number in the any state reads the binding and does not make
        // one. This is how a result such as a vector of width N gets the N that an earlier
        // argument bound.
        if (n.IsAny()) {
            return state.templates.Number(index_);
        }
        return state.templates.BindNumber(index_, n);
    }

    std::string Describe(MatchState* state) const override {
        const OverloadRecord* o = state->overload;
        if (o == nullptr || index_ >= o->num_template_numbers) {
            return "<unknown>";
        }
        return o->template_numbers[index_].name;
    }

  private:
    const size_t index_;
};

////////////////////////////////////////////////////////////////////////////////
// Scalars and type sets
////////////////////////////////////////////////////////////////////////////////

/// The scalar kinds, in the order in which a type set tries its members.
enum class ScalarKind : uint8_t { kAbstractInt, kAbstractFloat, kI32, kU32, kF32, kF16, kBool };

/// Matches `ty` as the scalar matcher of `kind` does: Any, the kind's own type and the abstract
/// numbers that convert to it give the kind's type. The abstract kinds accept nothing once the
/// earliest evaluation stage is later than constant.
const type::Type* MatchScalar(MatchState& state, ScalarKind kind, const type::Type* ty) {
    auto& types = state.builder.Types();
    const bool any = IsAny(ty);
    // Each case answers with the type of `kind` and not with `ty`, which is how a conversion shows
    // in the result: abstract-int matched as kF32 gives f32. Each case also returns null itself,
    // so none falls through to the next.
    switch (kind) {
        case ScalarKind::kAbstractInt:
            // The stage test covers Any as well: once abstract types are ruled out, an abstract
            // type can be neither matched nor built.
            if (state.AbstractAllowed() && (any || ty->Is<type::AbstractInt>())) {
                return types.Get<type::AbstractInt>();
            }
            return nullptr;
        case ScalarKind::kAbstractFloat:
            // The conversion goes one way: abstract-int is accepted as abstract-float, but the
            // case above does not accept abstract-float as abstract-int.
            if (state.AbstractAllowed() &&
                (any || ty->Is<type::AbstractInt>() || ty->Is<type::AbstractFloat>())) {
                return types.Get<type::AbstractFloat>();
            }
            return nullptr;
        case ScalarKind::kI32:
            // An integer kind takes abstract-int but not abstract-float, so a literal such as 1.5
            // does not match i32. The kU32 case follows the same rule.
            if (any || ty->Is<type::I32>() || ty->Is<type::AbstractInt>()) {
                return types.Get<type::I32>();
            }
            return nullptr;
        case ScalarKind::kU32:
            if (any || ty->Is<type::U32>() || ty->Is<type::AbstractInt>()) {
                return types.Get<type::U32>();
            }
            return nullptr;
        case ScalarKind::kF32:
            // The float kinds take both abstract numbers, so 1 and 1.5 both match f32. The
            // concrete types do not convert to each other: an i32 or f16 argument is refused here.
            if (any || ty->Is<type::F32>() || ty->Is<type::AbstractInt>() ||
                ty->Is<type::AbstractFloat>()) {
                return types.Get<type::F32>();
            }
            return nullptr;
        case ScalarKind::kF16:
            if (any || ty->Is<type::F16>() || ty->Is<type::AbstractInt>() ||
                ty->Is<type::AbstractFloat>()) {
                return types.Get<type::F16>();
            }
            return nullptr;
        case ScalarKind::kBool:
            // No abstract number converts to bool, so only bool itself and Any are accepted.
            if (any || ty->Is<type::Bool>()) {
                return types.Get<type::Bool>();
            }
            return nullptr;
    }
    // Reached only for a value that is not an enumerator, since the cases above all return.
    return nullptr;
}

/// ScalarMatcher is the matcher of one scalar kind: Bool, Ia, Fa, I32, U32, F32 or F16.
template <ScalarKind KIND>
class ScalarMatcher final : public TypeMatcher {
  public:
    const type::Type* Match(MatchState& state, const type::Type* ty) const override {
        return MatchScalar(state, KIND, ty);
    }

    std::string Describe(MatchState*) const override {
        switch (KIND) {
            case ScalarKind::kAbstractInt:
                return "abstract-int";
            case ScalarKind::kAbstractFloat:
                return "abstract-float";
            case ScalarKind::kI32:
                return "i32";
            case ScalarKind::kU32:
                return "u32";
            case ScalarKind::kF32:
                return "f32";
            case ScalarKind::kF16:
                return "f16";
            case ScalarKind::kBool:
                return "bool";
        }
        return "<unknown>";
    }
};

/// The type sets.
enum class TypeSetId : uint8_t {
    // A new set needs a case in MembersOf() and one in DescribeTypeSet(). Without the first its
    // mask is 0 and it matches nothing; without the second it is described as "<unknown>".
    kScalar,
    kConcreteScalar,
    kScalarNoF32,
    kScalarNoF16,
    kScalarNoI32,
    kScalarNoU32,
    kScalarNoBool,
    kFiaFiu32F16,
    kFiaFi32F16,
    kFiaFiu32,
    kFaF32,
    kFaF32F16,
    kIaIu32,
    kIaI32,
    kFiu32F16,
    kFiu32,
    kFi32F16,
    kFi32,
    kF32F16,
    kIu32,
};

/// @returns the bit of `kind` in a member mask
constexpr uint8_t Bit(ScalarKind kind) {
    // The enumerator's value is the bit position: kAbstractInt (0) gives 1, kF32 (4) gives 16 and
    // kBool (6) gives 64. The seven kinds fit the eight bits of the mask; with more than eight,
    // the cast would drop the highest bits.
    return static_cast<uint8_t>(1u << static_cast<uint8_t>(kind));
}

// One-bit masks that MembersOf() combines with |. For example kAi | kI | kU is 1 | 4 | 8 = 13, the
// set of abstract-int, i32 and u32.
constexpr uint8_t kAi = Bit(ScalarKind::kAbstractInt);
constexpr uint8_t kAf = Bit(ScalarKind::kAbstractFloat);
constexpr uint8_t kI = Bit(ScalarKind::kI32);
constexpr uint8_t kU = Bit(ScalarKind::kU32);
constexpr uint8_t kF = Bit(ScalarKind::kF32);
constexpr uint8_t kH = Bit(ScalarKind::kF16);
constexpr uint8_t kB = Bit(ScalarKind::kBool);

/// @returns the member mask of the set
constexpr uint8_t MembersOf(TypeSetId id) {
    // The order in which the bits are written has no effect on matching: a mask holds only
    // membership, and TypeSet takes the order from ScalarKind.
    switch (id) {
        case TypeSetId::kScalar:
            return kAi | kAf | kI | kU | kF | kH | kB;
        case TypeSetId::kConcreteScalar:
            return kI | kU | kF | kH | kB;
        case TypeSetId::kScalarNoF32:
            return kAi | kAf | kI | kU | kH | kB;
        case TypeSetId::kScalarNoF16:
            return kAi | kAf | kI | kU | kF | kB;
        case TypeSetId::kScalarNoI32:
            return kAi | kAf | kU | kF | kH | kB;
        case TypeSetId::kScalarNoU32:
            return kAi | kAf | kI | kF | kH | kB;
        // These two sets have the same members and so match alike. They stay separate because
        // DescribeTypeSet() lists their members in different orders.
        case TypeSetId::kScalarNoBool:
        case TypeSetId::kFiaFiu32F16:
            return kAi | kAf | kI | kU | kF | kH;
        case TypeSetId::kFiaFi32F16:
            return kAi | kAf | kI | kF | kH;
        case TypeSetId::kFiaFiu32:
            return kAi | kAf | kI | kU | kF;
        case TypeSetId::kFaF32:
            return kAf | kF;
        case TypeSetId::kFaF32F16:
            return kAf | kF | kH;
        case TypeSetId::kIaIu32:
            return kAi | kI | kU;
        case TypeSetId::kIaI32:
            return kAi | kI;
        case TypeSetId::kFiu32F16:
            return kI | kU | kF | kH;
        case TypeSetId::kFiu32:
            return kI | kU | kF;
        case TypeSetId::kFi32F16:
            return kI | kF | kH;
        case TypeSetId::kFi32:
            return kI | kF;
        case TypeSetId::kF32F16:
            return kF | kH;
        case TypeSetId::kIu32:
            return kI | kU;
    }
    // An empty mask, for a value that is not an enumerator: TypeSet would then try no member and
    // match nothing.
    return 0;
}

/// @returns the description of the set; the members are listed in an order of their own
std::string DescribeTypeSet(TypeSetId id) {
    // The lists are written out by hand and not derived from the masks, so a change to the members
    // of a set in MembersOf() has to be repeated here. The order matters only for the text.
    switch (id) {
        case TypeSetId::kScalar:
            return JoinItems(
                {"abstract-int", "abstract-float", "f32", "f16", "i32", "u32", "bool"});
        case TypeSetId::kConcreteScalar:
            return JoinItems({"f32", "f16", "i32", "u32", "bool"});
        case TypeSetId::kScalarNoF32:
            return JoinItems({"abstract-int", "abstract-float", "i32", "f16", "u32", "bool"});
        case TypeSetId::kScalarNoF16:
            return JoinItems({"abstract-int", "abstract-float", "f32", "i32", "u32", "bool"});
        case TypeSetId::kScalarNoI32:
            return JoinItems({"abstract-int", "abstract-float", "f32", "f16", "u32", "bool"});
        case TypeSetId::kScalarNoU32:
            return JoinItems({"abstract-int", "abstract-float", "f32", "f16", "i32", "bool"});
        case TypeSetId::kScalarNoBool:
            return JoinItems({"abstract-int", "abstract-float", "f32", "f16", "i32", "u32"});
        case TypeSetId::kFiaFiu32F16:
            return JoinItems({"abstract-float", "abstract-int", "f32", "i32", "u32", "f16"});
        case TypeSetId::kFiaFi32F16:
            return JoinItems({"abstract-float", "abstract-int", "f32", "i32", "f16"});
        case TypeSetId::kFiaFiu32:
            return JoinItems({"abstract-float", "abstract-int", "f32", "i32", "u32"});
        case TypeSetId::kFaF32:
            return JoinItems({"abstract-float", "f32"});
        case TypeSetId::kFaF32F16:
            return JoinItems({"abstract-float", "f32", "f16"});
        case TypeSetId::kIaIu32:
            return JoinItems({"abstract-int", "i32", "u32"});
        case TypeSetId::kIaI32:
            return JoinItems({"abstract-int", "i32"});
        case TypeSetId::kFiu32F16:
            return JoinItems({"f32", "i32", "u32", "f16"});
        case TypeSetId::kFiu32:
            return JoinItems({"f32", "i32", "u32"});
        case TypeSetId::kFi32F16:
            return JoinItems({"f32", "i32", "f16"});
        case TypeSetId::kFi32:
            return JoinItems({"f32", "i32"});
        case TypeSetId::kF32F16:
            return JoinItems({"f32", "f16"});
        case TypeSetId::kIu32:
            return JoinItems({"i32", "u32"});
    }
    return "<unknown>";
}

/// TypeSet tries its members in the order abstract-int, abstract-float, i32, u32, f32, f16, bool
/// and answers with the first that matches.
template <TypeSetId ID>
class TypeSet final : public TypeMatcher {
  public:
    const type::Type* Match(MatchState& state, const type::Type* ty) const override {
        // Computed at compile time from the template argument, so that matching only tests bits.
        constexpr uint8_t kMembers = MembersOf(ID);
        // The loop counts through the enumerator values, so the order of ScalarKind is the order
        // of preference, and a kind added after kBool would not be tried unless the bound moves
        // with it. Abstract kinds come first so that an abstract argument stays abstract where the
        // set and the stage allow it.
        for (uint8_t k = 0; k <= static_cast<uint8_t>(ScalarKind::kBool); k++) {
            const auto kind = static_cast<ScalarKind>(k);
            if ((kMembers & Bit(kind)) != 0) {
                // Null only means that this member does not fit, and the next is tried. With
                // kFiaFiu32F16, abstract-int stays abstract-int while abstract types are allowed;
                // afterwards both abstract kinds refuse it and i32 is the answer. With kF32F16 the
                // same argument gives f32. Any gives the first member that can be built, so i32
                // for kIu32.
                if (const type::Type* out = MatchScalar(state, kind, ty)) {
                    return out;
                }
            }
        }
        return nullptr;
    }

    std::string Describe(MatchState*) const override { return DescribeTypeSet(ID); }
};

////////////////////////////////////////////////////////////////////////////////
// Vectors, matrices, pointers, atomics, arrays
////////////////////////////////////////////////////////////////////////////////

/// VecN matches vectors of width W (packed or not) and builds vector(T, W).
template <uint32_t W>
class VecN final : public TypeMatcher {
  public:
    const type::Type* Match(MatchState& state, const type::Type* ty) const override {
        const type::Type* el = nullptr;
        if (IsAny(ty)) {
            // Any is handed on as the element type, so the element matcher builds as well and the
            // vector comes out complete.
            el = ty;
        } else if (auto* v = ty->As<type::Vector>(); v != nullptr && v->Width() == W) {
            el = v->type();
        } else {
            return nullptr;
        }
        // The element is matched only after the width was found right, so a vector of another
        // width fails before an element matcher can bind a template.
        const type::Type* t = state.MatchNextType(el);
        if (t == nullptr) {
            return nullptr;
        }
        // The vector is built anew from the matched element, because that may differ from the
        // argument's: a vec3 of abstract-int whose element matches f32 gives vec3<f32>.
        return state.builder.Types().Get<type::Vector>(t, W);
    }

    std::string Describe(MatchState* state) const override {
        std::string t = state->DescribeNextType();
        return "vec" + std::to_string(W) + "<" + t + ">";
    }
};

/// MatCxR matches matrices of C columns and R rows and builds matrix(vector(T, R), C).
template <uint32_t C, uint32_t R>
class MatCxR final : public TypeMatcher {
  public:
    const type::Type* Match(MatchState& state, const type::Type* ty) const override {
        const type::Type* el = nullptr;
        if (IsAny(ty)) {
            el = ty;
        } else if (auto* m = ty->As<type::Matrix>();
                   m != nullptr && m->Columns() == C && m->Rows() == R) {
            // The scalar element type goes to the type matcher, not the column vector type; the
            // column vector is put together again below.
            el = m->type();
        } else {
            return nullptr;
        }
        const type::Type* t = state.MatchNextType(el);
        if (t == nullptr) {
            return nullptr;
        }
        auto& types = state.builder.Types();
        // A matrix type is made of its column type and the number of columns, so R goes into the
        // vector and C into the matrix. For mat2x3 that is two columns of type vec3; swapping the
        // two would build mat3x2.
        return types.Get<type::Matrix>(types.Get<type::Vector>(t, R), C);
    }

    std::string Describe(MatchState* state) const override {
        std::string t = state->DescribeNextType();
        return "mat" + std::to_string(C) + "x" + std::to_string(R) + "<" + t + ">";
    }
};

/// Vec matches vectors of any width: the width goes to a number matcher, the element to a type
/// matcher.
class VecMatcher final : public TypeMatcher {
  public:
    const type::Type* Match(MatchState& state, const type::Type* ty) const override {
        // Both accepting branches below set `n`, and the remaining one returns, so the initial
        // state is not used.
        NumberBinding n;
        const type::Type* el = nullptr;
        if (IsAny(ty)) {
            n = NumberBinding::Any();
            el = ty;
        } else if (auto* v = ty->As<type::Vector>()) {
            n = NumberBinding(v->Width());
            el = v->type();
        } else {
            return nullptr;
        }
        // The width is matched before the element, the same order in which Describe() asks for
        // them. The nested matchers are taken by position, so changing the order in one place
        // would pair the width with the wrong matcher.
        n = state.MatchNextNumber(n);
        // The test is made on the matcher's answer, not on the argument's width, because with Any
        // the number comes from the matcher. It catches both a mismatch and a number for which no
        // vector type exists, such as 5, before the type is built.
        if (!IsDimension(n)) {
            return nullptr;
        }
        const type::Type* t = state.MatchNextType(el);
        if (t == nullptr) {
            return nullptr;
        }
        return state.builder.Types().Get<type::Vector>(t, n.Value());
    }

    std::string Describe(MatchState* state) const override {
        // The two parts are fetched in separate statements because each call takes the next
        // matcher, and C++ leaves the order of evaluation within one chain of + open. Inlined, the
        // width and the element could change places.
        std::string n = state->DescribeNextNumber();
        std::string t = state->DescribeNextType();
        return "vec" + n + "<" + t + ">";
    }
};

/// Mat matches matrices of any shape: columns and rows go to number matchers, the element to a
/// type matcher.
class MatMatcher final : public TypeMatcher {
  public:
    const type::Type* Match(MatchState& state, const type::Type* ty) const override {
        NumberBinding c;
        NumberBinding r;
        const type::Type* el = nullptr;
        if (IsAny(ty)) {
            c = NumberBinding::Any();
            r = NumberBinding::Any();
            el = ty;
        } else if (auto* m = ty->As<type::Matrix>()) {
            c = NumberBinding(m->Columns());
            r = NumberBinding(m->Rows());
            el = m->type();
        } else {
            return nullptr;
        }
        // Columns are matched before rows, following the order in the name: for mat4x3 the first
        // number matcher sees 4 and the second 3. Each answer is checked before the next matcher
        // runs, so a failure stops the match early.
        c = state.MatchNextNumber(c);
        if (!IsDimension(c)) {
            return nullptr;
        }
        r = state.MatchNextNumber(r);
        if (!IsDimension(r)) {
            return nullptr;
        }
        const type::Type* t = state.MatchNextType(el);
        if (t == nullptr) {
            return nullptr;
        }
        auto& types = state.builder.Types();
        // The row count is the width of the column vector and the column count is the size of the
        // matrix, so `r` goes inside and `c` outside. With c = 4 and r = 3 this is a matrix of
        // four vec3 columns.
        return types.Get<type::Matrix>(types.Get<type::Vector>(t, r.Value()), c.Value());
    }

    std::string Describe(MatchState* state) const override {
        // The first number is the column count and the second the row count, as in Match(), so the
        // text reads "mat" + columns + "x" + rows.
        std::string n = state->DescribeNextNumber();
        std::string m = state->DescribeNextNumber();
        std::string t = state->DescribeNextType();
        return "mat" + n + "x" + m + "<" + t + ">";
    }
};

/// Ptr matches pointers: address space, store type and access, in that order.
class PtrMatcher final : public TypeMatcher {
  public:
    const type::Type* Match(MatchState& state, const type::Type* ty) const override {
        NumberBinding s;
        NumberBinding a;
        const type::Type* store = nullptr;
        if (IsAny(ty)) {
            s = NumberBinding::Any();
            a = NumberBinding::Any();
            store = ty;
        } else if (auto* p = ty->As<type::Pointer>()) {
            // The address space and the access travel as plain numbers so that the same number
            // matchers can serve them as well as widths. They are cast back to their enums when
            // the pointer type is built.
            s = NumberBinding(static_cast<uint32_t>(p->AddressSpace()));
            a = NumberBinding(static_cast<uint32_t>(p->Access()));
            store = p->StoreType();
        } else {
            return nullptr;
        }
        // The store type is matched between the two numbers, and Describe() asks in the same
        // sequence. The first number matcher has to be one for address spaces and the second one
        // for accesses: the bare numbers carry no sign of which enum they came from.
        s = state.MatchNextNumber(s);
        // Only validity is tested, without a range as for dimensions: which values are acceptable
        // is left to the number matcher.
        if (!s.IsValid()) {
            return nullptr;
        }
        const type::Type* t = state.MatchNextType(store);
        if (t == nullptr) {
            return nullptr;
        }
        a = state.MatchNextNumber(a);
        if (!a.IsValid()) {
            return nullptr;
        }
        // The pointer is built from the three answers and not copied from the argument, so it also
        // works for Any, where there is no pointer to copy.
        return state.builder.Types().Get<type::Pointer>(
            t, static_cast<builtin::AddressSpace>(s.Value()),
            static_cast<builtin::Access>(a.Value()));
    }

    std::string Describe(MatchState* state) const override {
        std::string s = state->DescribeNextNumber();
        std::string t = state->DescribeNextType();
        std::string a = state->DescribeNextNumber();
        return "ptr<" + s + ", " + t + ", " + a + ">";
    }
};

/// Atomic matches atomic types and builds atomic(T).
class AtomicMatcher final : public TypeMatcher {
  public:
    const type::Type* Match(MatchState& state, const type::Type* ty) const override {
        const type::Type* el = nullptr;
        if (IsAny(ty)) {
            el = ty;
        } else if (auto* a = ty->As<type::Atomic>()) {
            el = a->Type();
        } else {
            return nullptr;
        }
        // The kind of type was settled above, and which element types an atomic may have here is
        // left to the nested matcher.
        const type::Type* t = state.MatchNextType(el);
        if (t == nullptr) {
            return nullptr;
        }
        return state.builder.Types().Get<type::Atomic>(t);
    }

    std::string Describe(MatchState* state) const override {
        std::string t = state->DescribeNextType();
        return "atomic<" + t + ">";
    }
};

/// Array matches runtime-sized arrays only and builds a runtime-sized array of T whose layout
/// values are all 0.
class ArrayMatcher final : public TypeMatcher {
  public:
    const type::Type* Match(MatchState& state, const type::Type* ty) const override {
        const type::Type* el = nullptr;
        if (IsAny(ty)) {
            el = ty;
        } else if (auto* a = ty->As<type::Array>();
                   a != nullptr && a->Count()->Is<type::RuntimeArrayCount>()) {
            // Reached only for a runtime-sized array. An array with a fixed count is refused by
            // the condition above before its element is looked at, so it binds no template.
            el = a->ElemType();
        } else {
            return nullptr;
        }
        const type::Type* t = state.MatchNextType(el);
        if (t == nullptr) {
            return nullptr;
        }
        auto& types = state.builder.Types();
        // Since the layout values are 0, the answer describes the element type but not how the
        // argument is laid out in memory. Code that needs the size or stride has to take it from
        // the argument's own type.
        return types.Get<type::Array>(t, types.Get<type::RuntimeArrayCount>(), 0u, 0u, 0u, 0u);
    }

    std::string Describe(MatchState* state) const override {
        std::string t = state->DescribeNextType();
        return "array<" + t + ">";
    }
};

/// PackedVec3 matches packed vectors and builds the packed three-wide vector of T.
class PackedVec3Matcher final : public TypeMatcher {
  public:
    const type::Type* Match(MatchState& state, const type::Type* ty) const override {
        const type::Type* el = nullptr;
        if (IsAny(ty)) {
            el = ty;
        } else if (auto* v = ty->As<type::Vector>(); v != nullptr && v->Packed()) {
            el = v->type();
        } else {
            return nullptr;
        }
        const type::Type* t = state.MatchNextType(el);
        if (t == nullptr) {
            return nullptr;
        }
        // The last argument asks for the packed form, which the other vector matchers do not
        // request when they build their types.
        return state.builder.Types().Get<type::Vector>(t, 3u, true);
    }

    std::string Describe(MatchState* state) const override {
        std::string t = state->DescribeNextType();
        return "packedVec3<" + t + ">";
    }
};

////////////////////////////////////////////////////////////////////////////////
// Samplers and textures
////////////////////////////////////////////////////////////////////////////////

/// Sampler matches the sampler of one kind.
template <type::SamplerKind KIND>
class SamplerMatcher final : public TypeMatcher {
  public:
    const type::Type* Match(MatchState& state, const type::Type* ty) const override {
        // A sampler has no element type, so no nested matcher is consulted and the type depends on
        // KIND alone.
        if (IsAny(ty)) {
            return state.builder.Types().Get<type::Sampler>(KIND);
        }
        auto* s = ty->As<type::Sampler>();
        // The argument's own type is returned, as there is nothing in it to convert. A comparison
        // sampler does not stand in for a plain one, nor the other way round.
        return s != nullptr && s->kind() == KIND ? s : nullptr;
    }

    std::string Describe(MatchState*) const override {
        return KIND == type::SamplerKind::kSampler ? "sampler" : "sampler_comparison";
    }
};

/// @returns the WGSL spelling of a texture dimension in a texture type name
const char* DimName(TextureDimension dim) {
    // The names are only the dimension part: callers put a prefix such as "texture_" or
    // "texture_depth_" in front, so kCubeArray becomes "texture_depth_cube_array".
    switch (dim) {
        case TextureDimension::k1d:
            return "1d";
        case TextureDimension::k2d:
            return "2d";
        case TextureDimension::k2dArray:
            return "2d_array";
        case TextureDimension::k3d:
            return "3d";
        case TextureDimension::kCube:
            return "cube";
        case TextureDimension::kCubeArray:
            return "cube_array";
        case TextureDimension::kNone:
            // Leaves the switch for the "<unknown>" below, which also serves values that are not
            // enumerators.
            break;
    }
    return "<unknown>";
}

/// SampledTextureMatcher matches the sampled textures of one dimension; the sampled type goes to
/// the next type matcher.
template <TextureDimension DIM>
class SampledTextureMatcher final : public TypeMatcher {
  public:
    const type::Type* Match(MatchState& state, const type::Type* ty) const override {
        const type::Type* el = nullptr;
        if (IsAny(ty)) {
            el = ty;
        } else if (auto* t = ty->As<type::SampledTexture>(); t != nullptr && t->dim() == DIM) {
            // The sampled type, such as the f32 of texture_2d<f32>, is what the nested matcher
            // checks or binds. The dimension has already been compared, so a texture of another
            // dimension binds nothing.
            el = t->type();
        } else {
            return nullptr;
        }
        const type::Type* t = state.MatchNextType(el);
        if (t == nullptr) {
            return nullptr;
        }
        return state.builder.Types().Get<type::SampledTexture>(DIM, t);
    }

    std::string Describe(MatchState* state) const override {
        std::string t = state->DescribeNextType();
        // The first literal is made a std::string because two C strings cannot be added with +;
        // DimName() returns a plain pointer.
        return std::string("texture_") + DimName(DIM) + "<" + t + ">";
    }
};

/// TextureMultisampled2D matches the two-dimensional multisampled textures.
class MultisampledTextureMatcher final : public TypeMatcher {
  public:
    const type::Type* Match(MatchState& state, const type::Type* ty) const override {
        const type::Type* el = nullptr;
        if (IsAny(ty)) {
            el = ty;
        } else if (auto* t = ty->As<type::MultisampledTexture>();
                   t != nullptr && t->dim() == TextureDimension::k2d) {
            // Only the two-dimensional form gets this far, and the same dimension is used to build
            // the answer, so an argument and a type built from Any agree in shape.
            el = t->type();
        } else {
            return nullptr;
        }
        const type::Type* t = state.MatchNextType(el);
        if (t == nullptr) {
            return nullptr;
        }
        return state.builder.Types().Get<type::MultisampledTexture>(TextureDimension::k2d, t);
    }

    std::string Describe(MatchState* state) const override {
        std::string t = state->DescribeNextType();
        return "texture_multisampled_2d<" + t + ">";
    }
};

/// DepthTextureMatcher matches the depth textures of one dimension.
template <TextureDimension DIM>
class DepthTextureMatcher final : public TypeMatcher {
  public:
    const type::Type* Match(MatchState& state, const type::Type* ty) const override {
        if (IsAny(ty)) {
            // A depth texture has no sampled type to match, so the dimension is enough to build it
            // and no nested matcher is taken.
            return state.builder.Types().Get<type::DepthTexture>(DIM);
        }
        auto* t = ty->As<type::DepthTexture>();
        return t != nullptr && t->dim() == DIM ? t : nullptr;
    }

    std::string Describe(MatchState*) const override {
        return std::string("texture_depth_") + DimName(DIM);
    }
};

/// TextureDepthMultisampled2D matches the two-dimensional depth multisampled textures.
class DepthMultisampledTextureMatcher final : public TypeMatcher {
  public:
    const type::Type* Match(MatchState& state, const type::Type* ty) const override {
        if (IsAny(ty)) {
            return state.builder.Types().Get<type::DepthMultisampledTexture>(TextureDimension::k2d);
        }
        auto* t = ty->As<type::DepthMultisampledTexture>();
        return t != nullptr && t->dim() == TextureDimension::k2d ? t : nullptr;
    }

    std::string Describe(MatchState*) const override { return "texture_depth_multisampled_2d"; }
};

/// StorageTextureMatcher matches the storage textures of one dimension; the texel format and the
/// access go to the next two number matchers.
template <TextureDimension DIM>
class StorageTextureMatcher final : public TypeMatcher {
  public:
    const type::Type* Match(MatchState& state, const type::Type* ty) const override {
        NumberBinding f;
        NumberBinding a;
        if (IsAny(ty)) {
            // Building from Any works only if both number matchers can supply a value. A
            // NumberValue does and a template number answers with its binding, but a NumberSet
            // refuses the any state, and the match then ends below with null.
            f = NumberBinding::Any();
            a = NumberBinding::Any();
        } else if (auto* t = ty->As<type::StorageTexture>(); t != nullptr && t->dim() == DIM) {
            // Format and access are turned into numbers for the number matchers. Describe() names
            // them in the same order, format first.
            f = NumberBinding(static_cast<uint32_t>(t->texel_format()));
            a = NumberBinding(static_cast<uint32_t>(t->access()));
        } else {
            return nullptr;
        }
        f = state.MatchNextNumber(f);
        if (!f.IsValid()) {
            return nullptr;
        }
        a = state.MatchNextNumber(a);
        if (!a.IsValid()) {
            return nullptr;
        }
        auto& types = state.builder.Types();
        const auto format = static_cast<builtin::TexelFormat>(f.Value());
        // The subtype is derived from the matched format and not read from the argument, so it is
        // known for Any too and cannot disagree with the format in the answer.
        const type::Type* subtype = type::StorageTexture::SubtypeFor(format, types);
        // A format without a subtype cannot make a storage texture type, so it counts as a
        // mismatch.
        if (subtype == nullptr) {
            return nullptr;
        }
        return types.Get<type::StorageTexture>(DIM, format, static_cast<builtin::Access>(a.Value()),
                                               subtype);
    }

    std::string Describe(MatchState* state) const override {
        std::string f = state->DescribeNextNumber();
        std::string a = state->DescribeNextNumber();
        return std::string("texture_storage_") + DimName(DIM) + "<" + f + ", " + a + ">";
    }
};

/// TextureExternal matches the external texture.
class ExternalTextureMatcher final : public TypeMatcher {
  public:
    const type::Type* Match(MatchState& state, const type::Type* ty) const override {
        // There is a single external texture type without parameters, so matching it and building
        // it come to the same.
        if (IsAny(ty) || ty->Is<type::ExternalTexture>()) {
            return state.builder.Types().Get<type::ExternalTexture>();
        }
        return nullptr;
    }

    std::string Describe(MatchState*) const override { return "texture_external"; }
};

////////////////////////////////////////////////////////////////////////////////
// Builtin result structures (build only)
////////////////////////////////////////////////////////////////////////////////

/// The builders of the result structures.
enum class ResultKind : uint8_t { kModf, kFrexp, kAtomicCompareExchange };

/// @returns the result structure of `kind` for the argument type `ty`
const type::Type* BuildResult(MatchState& state, ResultKind kind, const type::Type* ty) {
    switch (kind) {
        case ResultKind::kModf:
            return BuildModfResult(state.builder, ty);
        case ResultKind::kFrexp:
            return BuildFrexpResult(state.builder, ty);
        case ResultKind::kAtomicCompareExchange:
            return BuildAtomicCompareExchangeResult(state.builder, ty);
    }
    return nullptr;
}

/// ResultMatcher builds the result structure of `KIND` for the type that the next type matcher
/// builds from Any. Only Any is accepted.
template <ResultKind KIND>
class ResultMatcher final : public TypeMatcher {
  public:
    const type::Type* Match(MatchState& state, const type::Type* ty) const override {
        // These structures are worked out from other types of the overload, so there is no
        // argument to check against them. Refusing everything but Any keeps the matcher to
        // building.
        if (!IsAny(ty)) {
            return nullptr;
        }
        // `ty` is Any here, so the nested matcher has to come up with T itself. If it is a
        // template matcher, T is what the arguments bound, which is why they have to be matched
        // first.
        const type::Type* t = state.MatchNextType(ty);
        if (t == nullptr) {
            return nullptr;
        }
        return BuildResult(state, KIND, t);
    }

    std::string Describe(MatchState* state) const override {
        std::string t = state->DescribeNextType();
        switch (KIND) {
            case ResultKind::kModf:
                // The type name is appended as it stands: f32 gives "__modf_result_f32". The
                // atomic form below puts it in angle brackets instead, as in
                // "__atomic_compare_exchange_result<i32>".
                return "__modf_result_" + t;
            case ResultKind::kFrexp:
                return "__frexp_result_" + t;
            case ResultKind::kAtomicCompareExchange:
                return "__atomic_compare_exchange_result<" + t + ">";
        }
        return "<unknown>";
    }
};

/// ResultVecMatcher builds the result structure of `KIND` for vector(T, N), where N and T come
/// from the next number and type matchers. Only Any is accepted.
template <ResultKind KIND>
class ResultVecMatcher final : public TypeMatcher {
  public:
    const type::Type* Match(MatchState& state, const type::Type* ty) const override {
        if (!IsAny(ty)) {
            return nullptr;
        }
        // The width is asked for with Any, as the structure offers none of its own. It comes
        // before the element type, as in VecMatcher, and Describe() keeps to that order.
        const NumberBinding n = state.MatchNextNumber(NumberBinding::Any());
        if (!IsDimension(n)) {
            return nullptr;
        }
        const type::Type* t = state.MatchNextType(ty);
        if (t == nullptr) {
            return nullptr;
        }
        // The builder gets the whole vector type rather than width and element apart: N = 3 and T
        // = f32 lead to the result structure for vec3<f32>, which Describe() spells
        // "__modf_result_vec3_f32".
        return BuildResult(state, KIND, state.builder.Types().Get<type::Vector>(t, n.Value()));
    }

    std::string Describe(MatchState* state) const override {
        std::string n = state->DescribeNextNumber();
        std::string t = state->DescribeNextType();
        const char* prefix = KIND == ResultKind::kModf ? "__modf_result_vec" : "__frexp_result_vec";
        return prefix + n + "_" + t;
    }
};

////////////////////////////////////////////////////////////////////////////////
// Number matchers
////////////////////////////////////////////////////////////////////////////////

/// The number sets: numbers are accepted unchanged when their value is in the set; a number in
/// the any state is rejected.
enum class NumberSetId : uint8_t {
    kF32TexelFormat,
    kI32TexelFormat,
    kU32TexelFormat,
    kFunctionPrivateWorkgroup,
    kWorkgroupOrStorage,
};

/// @returns true if `value` is in the set
bool InNumberSet(NumberSetId id, uint32_t value) {
    using TF = builtin::TexelFormat;
    using AS = builtin::AddressSpace;
    // `id` decides how the bare number is read, as a texel format for the first three sets and as
    // an address space for the others. The inner switches return on every path, so no case runs on
    // into the next.
    switch (id) {
        case NumberSetId::kF32TexelFormat:
            // The formats are grouped by the type a shader sees, not by how they are stored: the
            // unorm and snorm formats hold integers but are read as floats, so they belong with
            // the float formats.
            switch (static_cast<TF>(value)) {
                case TF::kBgra8Unorm:
                case TF::kR32Float:
                case TF::kRg32Float:
                case TF::kRgba16Float:
                case TF::kRgba32Float:
                case TF::kRgba8Snorm:
                case TF::kRgba8Unorm:
                    return true;
                default:
                    return false;
            }
        case NumberSetId::kI32TexelFormat:
            // Signed integer formats only; the unsigned ones have their own set, because the type
            // of a texel differs (i32 against u32).
            switch (static_cast<TF>(value)) {
                case TF::kR32Sint:
                case TF::kRg32Sint:
                case TF::kRgba16Sint:
                case TF::kRgba32Sint:
                case TF::kRgba8Sint:
                    return true;
                default:
                    return false;
            }
        case NumberSetId::kU32TexelFormat:
            switch (static_cast<TF>(value)) {
                case TF::kR32Uint:
                case TF::kRg32Uint:
                case TF::kRgba16Uint:
                case TF::kRgba32Uint:
                case TF::kRgba8Uint:
                    return true;
                default:
                    return false;
            }
        case NumberSetId::kFunctionPrivateWorkgroup:
            switch (static_cast<AS>(value)) {
                case AS::kFunction:
                case AS::kPrivate:
                case AS::kWorkgroup:
                    return true;
                default:
                    return false;
            }
        case NumberSetId::kWorkgroupOrStorage:
            switch (static_cast<AS>(value)) {
                case AS::kWorkgroup:
                case AS::kStorage:
                    return true;
                default:
                    return false;
            }
    }
    return false;
}

/// @returns the description of the number set
std::string DescribeNumberSet(NumberSetId id) {
    // These texts are kept by hand beside InNumberSet(): a value added to a set there has to be
    // added here, or the description leaves out something that is accepted. The order of the names
    // is free.
    switch (id) {
        case NumberSetId::kF32TexelFormat:
            return JoinItems({"bgra8unorm", "rgba8unorm", "rgba8snorm", "rgba16float", "r32float",
                              "rg32float", "rgba32float"});
        case NumberSetId::kI32TexelFormat:
            return JoinItems({"rgba8sint", "rgba16sint", "r32sint", "rg32sint", "rgba32sint"});
        case NumberSetId::kU32TexelFormat:
            return JoinItems({"rgba8uint", "rgba16uint", "r32uint", "rg32uint", "rgba32uint"});
        case NumberSetId::kFunctionPrivateWorkgroup:
            return JoinItems({"function", "private", "workgroup"});
        case NumberSetId::kWorkgroupOrStorage:
            return JoinItems({"workgroup", "storage"});
    }
    return "<unknown>";
}

/// NumberSet accepts the numbers of one set unchanged.
template <NumberSetId ID>
class NumberSet final : public NumberMatcher {
  public:
    NumberBinding Match(MatchState&, NumberBinding n) const override {
        // IsValid() is tested first so that Value() is not read from a number without one. A
        // number in the any state is refused because a set of several values gives no ground for
        // choosing one, so the number has to come from an argument.
        return n.IsValid() && InNumberSet(ID, n.Value()) ? n : NumberBinding::Invalid();
    }

    std::string Describe(MatchState*) const override { return DescribeNumberSet(ID); }
};

/// The single-value number matchers.
enum class NumberValueId : uint8_t { kWrite, kReadWrite, kStorage, kWorkgroup };

/// @returns the value of the matcher
constexpr uint32_t ValueOf(NumberValueId id) {
    // Accesses and address spaces share one number range here, so the result means something only
    // in the position it was chosen for. A matcher for "storage" in the place of an access would
    // compare unrelated numbers.
    switch (id) {
        case NumberValueId::kWrite:
            return static_cast<uint32_t>(builtin::Access::kWrite);
        case NumberValueId::kReadWrite:
            return static_cast<uint32_t>(builtin::Access::kReadWrite);
        case NumberValueId::kStorage:
            return static_cast<uint32_t>(builtin::AddressSpace::kStorage);
        case NumberValueId::kWorkgroup:
            return static_cast<uint32_t>(builtin::AddressSpace::kWorkgroup);
    }
    return 0;
}

/// NumberValue accepts its own value and builds it from a number in the any state.
template <NumberValueId ID>
class NumberValue final : public NumberMatcher {
  public:
    NumberBinding Match(MatchState&, NumberBinding n) const override {
        constexpr uint32_t kValue = ValueOf(ID);
        // With just one possible value, the any state can be answered, which a NumberSet cannot
        // do. A given number has to be equal: there is no conversion between accesses, so
        // read_write is refused where write is wanted.
        if (n.IsAny() || (n.IsValid() && n.Value() == kValue)) {
            return NumberBinding(kValue);
        }
        return NumberBinding::Invalid();
    }

    std::string Describe(MatchState*) const override {
        switch (ID) {
            case NumberValueId::kWrite:
                return "write";
            case NumberValueId::kReadWrite:
                return "read_write";
            case NumberValueId::kStorage:
                return "storage";
            case NumberValueId::kWorkgroup:
                return "workgroup";
        }
        return "<unknown>";
    }
};

}  // namespace

/// One instance of each matcher class. The members are generated from the matcher lists of
/// gen_intrinsic_table.py.
struct IntrinsicMatchers::Instances {
#include "vesk/resolver/intrinsic_matcher_instances.inl"
};

// The instances are made in the initializer list, so they exist when the body fills the arrays
// from them. They are held as const, so matching cannot change them.
IntrinsicMatchers::IntrinsicMatchers() : instances_(std::make_unique<const Instances>()) {
    instances_->Fill(arrays_);
    // An empty slot stops the program here, when the matchers are set up, and not later when an
    // overload first uses the matcher with that index.
    for (auto* m : arrays_.type_matchers) {
        VESK_ASSERT(Resolver, m != nullptr);
    }
    for (auto* m : arrays_.number_matchers) {
        VESK_ASSERT(Resolver, m != nullptr);
    }
}

// Defined here and not in the class because destroying the unique_ptr needs the complete Instances
// type, which this source file defines.
IntrinsicMatchers::~IntrinsicMatchers() = default;

}  // namespace vesk::resolver

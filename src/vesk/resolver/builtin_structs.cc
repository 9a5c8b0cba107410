/*
 * Builds the structure types that modf, frexp and atomic compare-exchange return, from the
 * argument type alone. The modf and frexp entry points share one path: the argument is split into
 * an element kind and a width, those two pick the structure name from a table and the member
 * types, and MakeResultStruct lays the members out and asks the type manager for the structure. An
 * abstract argument also builds the f32 and f16 structures of the same width and records them as
 * concrete types. An argument outside the accepted types raises an internal error and gives null
 * before a structure is made.
 */
#include "vesk/resolver/builtin_structs.h"

#include <algorithm>
#include <cstdint>

#include "vesk/program_builder.h"
#include "vesk/type/abstract_float.h"
#include "vesk/type/abstract_int.h"
#include "vesk/type/bool.h"
#include "vesk/type/f16.h"
#include "vesk/type/f32.h"
#include "vesk/type/i32.h"
#include "vesk/type/struct.h"
#include "vesk/type/u32.h"
#include "vesk/type/vector.h"
#include "vesk/utils/ice.h"

namespace vesk::resolver {
namespace {

/// The element kinds of the modf and frexp argument types.
enum class FloatKind { kF32, kF16, kAbstract };

/// The structure names of one builtin, per shape and element kind.
struct NameTable {
    builtin::Builtin scalar[3];     // indexed by FloatKind
    // Widths 2 to 4 map to rows 0 to 2, so the name for vec3<f16> is at vector[1][1].
    builtin::Builtin vector[3][3];  // [width - 2][FloatKind]
};

// Rows are written in the order f32, f16, abstract, which is the order of the FloatKind
// enumerators. Reordering one without the other would give structures the wrong name without a
// compile error.
constexpr NameTable kModfNames = {
    {builtin::Builtin::kModfResultF32, builtin::Builtin::kModfResultF16,
     builtin::Builtin::kModfResultAbstract},
    {
        {builtin::Builtin::kModfResultVec2F32, builtin::Builtin::kModfResultVec2F16,
         builtin::Builtin::kModfResultVec2Abstract},
        {builtin::Builtin::kModfResultVec3F32, builtin::Builtin::kModfResultVec3F16,
         builtin::Builtin::kModfResultVec3Abstract},
        {builtin::Builtin::kModfResultVec4F32, builtin::Builtin::kModfResultVec4F16,
         builtin::Builtin::kModfResultVec4Abstract},
    },
};

constexpr NameTable kFrexpNames = {
    {builtin::Builtin::kFrexpResultF32, builtin::Builtin::kFrexpResultF16,
     builtin::Builtin::kFrexpResultAbstract},
    {
        {builtin::Builtin::kFrexpResultVec2F32, builtin::Builtin::kFrexpResultVec2F16,
         builtin::Builtin::kFrexpResultVec2Abstract},
        {builtin::Builtin::kFrexpResultVec3F32, builtin::Builtin::kFrexpResultVec3F16,
         builtin::Builtin::kFrexpResultVec3Abstract},
        {builtin::Builtin::kFrexpResultVec4F32, builtin::Builtin::kFrexpResultVec4F16,
         builtin::Builtin::kFrexpResultVec4Abstract},
    },
};

/// @returns the float kind of `ty`, or false when `ty` is not f32, f16 or abstract-float
bool KindOf(const type::Type* ty, FloatKind& kind) {
    if (ty->Is<type::F32>()) {
        kind = FloatKind::kF32;
    } else if (ty->Is<type::F16>()) {
        kind = FloatKind::kF16;
    } else if (ty->Is<type::AbstractFloat>()) {
        kind = FloatKind::kAbstract;
    } else {
        // `kind` is left as it was, so the caller must not use it after a false result.
        return false;
    }
    return true;
}

/// @returns the float type of `kind`
const type::Type* FloatOf(ProgramBuilder& b, FloatKind kind) {
    switch (kind) {
        case FloatKind::kF32:
            return b.Types().Get<type::F32>();
        case FloatKind::kF16:
            return b.Types().Get<type::F16>();
        case FloatKind::kAbstract:
            break;
    }
    return b.Types().Get<type::AbstractFloat>();
}

/// The builtins that return a float-family result structure.
enum class FloatBuiltin { kModf, kFrexp };

/// Makes the modf or frexp structure for the element kind `kind` and the width `width` (0 for a
/// scalar).
const type::Struct* MakeFloatResult(ProgramBuilder& b,
                                    FloatBuiltin fn,
                                    FloatKind kind,
                                    uint32_t width) {
    const NameTable& names = fn == FloatBuiltin::kModf ? kModfNames : kFrexpNames;
    auto& types = b.Types();
    // For frexp it is applied to both member types, so "fract" and "exp" get the same width: a
    // width of 3 gives vec3<f32> and vec3<i32>.
    auto shape = [&](const type::Type* el) -> const type::Type* {
        return width == 0 ? el : types.Get<type::Vector>(el, width);
    };
    const type::Type* fract = shape(FloatOf(b, kind));
    // The scalar case must be told apart first: width - 2 is unsigned and would wrap for a width
    // of 0.
    const builtin::Builtin name = width == 0 ? names.scalar[static_cast<int>(kind)]
                                             : names.vector[width - 2][static_cast<int>(kind)];
    if (fn == FloatBuiltin::kModf) {
        utils::Vector<ResultMember, 2> members{{"fract", fract}, {"whole", fract}};
        return MakeResultStruct(b, name, members);
    }
    const type::Type* exp_el = kind == FloatKind::kAbstract
                                   ? static_cast<const type::Type*>(types.Get<type::AbstractInt>())
                                   : types.Get<type::I32>();
    utils::Vector<ResultMember, 2> members{{"fract", fract}, {"exp", shape(exp_el)}};
    return MakeResultStruct(b, name, members);
}

/// The shared body of BuildModfResult and BuildFrexpResult.
const type::Struct* BuildFloatResult(ProgramBuilder& b,
                                     FloatBuiltin fn,
                                     const type::Type* ty,
                                     const char* prefix) {
    if (ty == nullptr) {
        VESK_INTERNAL_ERROR(Resolver, b.Diagnostics()) << prefix << "<null>";
        return nullptr;
    }
    FloatKind kind = FloatKind::kF32;
    uint32_t width = 0;
    if (auto* vec = ty->As<type::Vector>()) {
        if (!KindOf(vec->type(), kind)) {
            VESK_INTERNAL_ERROR(Resolver, b.Diagnostics()) << prefix << ty->FriendlyName();
            return nullptr;
        }
        width = vec->Width();
        // Keeps width - 2 inside the three rows of the name table that MakeFloatResult indexes.
        if (width < 2 || width > 4) {
            VESK_INTERNAL_ERROR(Resolver, b.Diagnostics()) << prefix << ty->FriendlyName();
            return nullptr;
        }
    } else if (!KindOf(ty, kind)) {
        VESK_INTERNAL_ERROR(Resolver, b.Diagnostics()) << prefix << ty->FriendlyName();
        return nullptr;
    }

    const type::Struct* result = MakeFloatResult(b, fn, kind, width);
    // Both calls reuse the same width, so modf of vec2<abstract-float> lists the vec2 f32
    // structure first and the vec2 f16 one second. For the concrete kinds the list is not touched.
    if (kind == FloatKind::kAbstract) {
        // The list is assigned on every request, so it stays the same pair however often the
        // abstract structure is asked for.
        utils::Vector<const type::Struct*, 2> concrete{
            MakeFloatResult(b, fn, FloatKind::kF32, width),
            MakeFloatResult(b, fn, FloatKind::kF16, width),
        };
        result->SetConcreteTypes(std::move(concrete));
    }
    return result;
}

}  // namespace

const type::Struct* BuildModfResult(ProgramBuilder& b, const type::Type* ty) {
    return BuildFloatResult(b, FloatBuiltin::kModf, ty, "unhandled modf type: ");
}

const type::Struct* BuildFrexpResult(ProgramBuilder& b, const type::Type* ty) {
    return BuildFloatResult(b, FloatBuiltin::kFrexp, ty, "unhandled frexp type: ");
}

const type::Struct* BuildAtomicCompareExchangeResult(ProgramBuilder& b, const type::Type* ty) {
    builtin::Builtin name = builtin::Builtin::kUndefined;
    // Null is tested before Is<>, and again in the message below, so a null type ends in the
    // internal error instead of a dereference.
    if (ty != nullptr && ty->Is<type::I32>()) {
        name = builtin::Builtin::kAtomicCompareExchangeResultI32;
    } else if (ty != nullptr && ty->Is<type::U32>()) {
        name = builtin::Builtin::kAtomicCompareExchangeResultU32;
    } else {
        VESK_INTERNAL_ERROR(Resolver, b.Diagnostics())
            << "unhandled atomic_compare_exchange type: "
            << (ty != nullptr ? ty->FriendlyName() : "<null>");
        return nullptr;
    }
    utils::Vector<ResultMember, 2> members{{"old_value", ty},
                                           {"exchanged", b.Types().Get<type::Bool>()}};
    return MakeResultStruct(b, name, members);
}

// The members are created before the structure is looked up, so a repeated request makes members
// that the returned structure does not use. The name alone decides: if a structure of that name
// exists, it is returned whatever `members` holds.
const type::Struct* MakeResultStruct(ProgramBuilder& b,
                                     builtin::Builtin name,
                                     utils::VectorRef<ResultMember> members) {
    auto& types = b.Types();
    utils::Vector<type::StructMember*, 2> made;
    // Held in 64 bits so that the rounding below does not wrap at 32 bits; the values are narrowed
    // when they are stored.
    uint64_t offset = 0;
    uint32_t max_align = 0;
    for (const ResultMember& m : members) {
        // Abstract types have neither size nor alignment; they are laid out as if aligned to 1.
        const uint32_t align = std::max<uint32_t>(m.type->Align(), 1);
        const uint32_t size = m.type->Size();
        // Rounds up to the next multiple of the alignment: after a vec3<f16> of 6 bytes, the
        // offset for a vec3<i32> becomes (6 + 15) / 16 * 16 = 16.
        offset = (offset + align - 1) / align * align;
        max_align = std::max(max_align, align);
        made.Push(types.Create<type::StructMember>(
            b.Sym(m.name), m.type, static_cast<uint32_t>(made.Length()),
            static_cast<uint32_t>(offset), align, size, type::StructMemberAttributes{}));
        offset += size;
    }
    const uint64_t size_no_padding = offset;
    // The total is padded to the largest alignment: the same example ends at 16 + 12 = 28 and is
    // padded to 32. Without members max_align stays 0, and the test avoids a division by zero.
    const uint64_t size =
        max_align == 0 ? offset : (offset + max_align - 1) / max_align * max_align;

    utils::Vector<const type::StructMember*, 2> const_members;
    for (auto* m : made) {
        const_members.Push(m);
    }
    const Symbol symbol = b.Sym(name);
    const type::Struct* out = types.GetStruct<type::Struct>(symbol, symbol, const_members,
                                                            max_align, static_cast<uint32_t>(size),
                                                            static_cast<uint32_t>(size_no_padding));
    // The address of the first member tells whether the structure took the members made here. If
    // it existed before, its members are other objects, and the ones made here are left without an
    // owner.
    if (out != nullptr && out->Members().Length() == made.Length() &&
        (made.IsEmpty() || out->Members()[0] == made[0])) {
        // A new structure: its members belong to it.
        for (auto* m : made) {
            m->SetOwner(out);
        }
    }
    return out;
}

}  // namespace vesk::resolver

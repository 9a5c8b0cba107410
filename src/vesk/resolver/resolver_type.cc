// Copyright 2026 The vesk Authors
//
// The predeclared type names: scalars, vectors, matrices, pointers, atomics, arrays, samplers,
// textures and the builtin result structures.

#include <cstddef>
#include <cstdint>
#include <string>

#include "vesk/ast/expression.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/templated_identifier.h"
#include "vesk/program_builder.h"
#include "vesk/resolver/builtin_structs.h"
#include "vesk/resolver/resolver.h"
#include "vesk/resolver/resolver_internal.h"
#include "vesk/sem/type_expression.h"
#include "vesk/type/abstract_float.h"
#include "vesk/type/array.h"
#include "vesk/type/array_count.h"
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
#include "vesk/type/u32.h"
#include "vesk/type/vector.h"
#include "vesk/utils/ice.h"
#include "vesk/utils/string_stream.h"

namespace vesk::resolver {

namespace {

using B = builtin::Builtin;

/// @returns the position of `name` after `first` in the enumeration
constexpr int32_t Offset(B name, B first) {
    // The distance is signed, so a name that comes before `first` gives a negative number.
    // InRange() relies on this to tell that a name lies outside a group.
    return static_cast<int32_t>(name) - static_cast<int32_t>(first);
}

/// @returns true when the enumerators of `names` follow each other in the enumeration, in the
/// order given
template <size_t N>
constexpr bool Consecutive(const B (&names)[N]) {
    // Each name must sit exactly `i` places after the first one. A gap, a swap or a repeated name
    // in the list breaks that, and because the function is constexpr the static_asserts below
    // report it at compile time.
    for (size_t i = 0; i < N; i++) {
        if (Offset(names[i], names[0]) != static_cast<int32_t>(i)) {
            return false;
        }
    }
    return true;
}

// ResolvePredeclaredType() derives the shape and element type of these names from their
// distance to the first of their group. Each list below is in the order that arithmetic expects:
// the structures of frexp then modf, each by width (scalar, 2, 3, 4) and then element (abstract,
// f16, f32); the matrices by columns, then rows, then spelling (templated, f, h); the vectors by
// width, then spelling (templated, f, h, i, u).
constexpr B kResultStructureOrder[] = {
    B::kFrexpResultAbstract,     B::kFrexpResultF16,     B::kFrexpResultF32,
    B::kFrexpResultVec2Abstract, B::kFrexpResultVec2F16, B::kFrexpResultVec2F32,
    B::kFrexpResultVec3Abstract, B::kFrexpResultVec3F16, B::kFrexpResultVec3F32,
    B::kFrexpResultVec4Abstract, B::kFrexpResultVec4F16, B::kFrexpResultVec4F32,
    B::kModfResultAbstract,      B::kModfResultF16,      B::kModfResultF32,
    B::kModfResultVec2Abstract,  B::kModfResultVec2F16,  B::kModfResultVec2F32,
    B::kModfResultVec3Abstract,  B::kModfResultVec3F16,  B::kModfResultVec3F32,
    B::kModfResultVec4Abstract,  B::kModfResultVec4F16,  B::kModfResultVec4F32,
};
// Without this check, moving an enumerator would still compile, and the divisions and remainders
// below would silently pick the wrong width or element type.
static_assert(Consecutive(kResultStructureOrder), "frexp and modf result structures reordered");

// For example, kMat3X2H is at position 11: columns are 2 + 11 / 9 = 3, rows are 2 + (11 % 9) / 3 =
// 2, and 11 % 3 = 2 selects the h spelling, which is the `default` case of the matrix switch.
constexpr B kMatrixOrder[] = {
    B::kMat2X2,  B::kMat2X2F, B::kMat2X2H, B::kMat2X3,  B::kMat2X3F, B::kMat2X3H, B::kMat2X4,
    B::kMat2X4F, B::kMat2X4H, B::kMat3X2,  B::kMat3X2F, B::kMat3X2H, B::kMat3X3,  B::kMat3X3F,
    B::kMat3X3H, B::kMat3X4,  B::kMat3X4F, B::kMat3X4H, B::kMat4X2,  B::kMat4X2F, B::kMat4X2H,
    B::kMat4X3,  B::kMat4X3F, B::kMat4X3H, B::kMat4X4,  B::kMat4X4F, B::kMat4X4H,
};
static_assert(Consecutive(kMatrixOrder), "matrix names reordered");

// For example, kVec3I is at position 8: the width is 2 + 8 / 5 = 3, and 8 % 5 = 3 selects the i32
// case.
constexpr B kVectorOrder[] = {
    B::kVec2, B::kVec2F, B::kVec2H, B::kVec2I, B::kVec2U,  //
    B::kVec3, B::kVec3F, B::kVec3H, B::kVec3I, B::kVec3U,  //
    B::kVec4, B::kVec4F, B::kVec4H, B::kVec4I, B::kVec4U,
};
static_assert(Consecutive(kVectorOrder), "vector names reordered");

/// @returns true when `name` lies between `first` and `last`, both included
bool InRange(B name, B first, B last) {
    // A range test only means "belongs to this group" while no foreign name sits between the two
    // ends. The Consecutive() asserts above guarantee that for the three groups tested this way.
    return Offset(name, first) >= 0 && Offset(last, name) >= 0;
}

}  // namespace

// The three ordered groups are decoded from the position of `name` first, and the remaining names
// go through the switch. A name that has parameters gets its list checked by
// CheckTemplateArgumentCount(), and one that has none passes its type through no_template_list,
// which rejects a written list. A null result means that some step failed, and callers have to
// stop there too.
const type::Type* Resolver::ResolvePredeclaredType(builtin::Builtin name,
                                                   const ast::Identifier* ident) {
    type::Manager& types = builder_->Types();
    const Source& source = ident->source;

    // Names that take no template list: the type (or its failure) first, then the list.
    auto no_template_list = [&](const type::Type* type) -> const type::Type* {
        // A null type returns before the list is looked at, so one bad use does not get a second
        // error about its template arguments.
        if (type == nullptr || !RejectTemplateArguments("type", ident)) {
            return nullptr;
        }
        return type;
    };
    // Names that take no template list and always stand for the same type (scalars and the
    // shorthand vectors and matrices): the type is made once per resolve. Only a success is
    // kept, so a failure (f16 without its extension) is reported at every use.
    auto fixed_type = [&](auto make) -> const type::Type* {
        // The table has one slot per enumerator value. A name whose value lies past its end is
        // still resolved, but it is made anew at every use.
        const auto index = static_cast<size_t>(name);
        const bool cacheable = index < predeclared_types_.size();
        if (cacheable && predeclared_types_[index] != nullptr) {
            // A cached type still goes through the list check, because the list belongs to this
            // use and not to the type. After a valid `vec3f`, a later `vec3f<f32>` must still be
            // rejected.
            return no_template_list(predeclared_types_[index]);
        }
        const type::Type* type = make();
        // The type is stored before the list is checked. That is fine even when this use is then
        // rejected, since the type depends on the name alone.
        if (cacheable && type != nullptr) {
            predeclared_types_[index] = type;
        }
        return no_template_list(type);
    };
    // The one template argument of a name that takes a single type.
    auto single_type_argument = [&]() -> const type::Type* {
        auto* tmpl = CheckTemplateArgumentCount(ident, 1);
        if (tmpl == nullptr) {
            return nullptr;
        }
        auto* type_expr = TypeExpression(tmpl->arguments[0]);
        // A null goes back to the caller as it is. VectorType() and MatrixType() accept a null
        // element and return null themselves, while the other users of this lambda test the result
        // before they build a type from it.
        return type_expr ? type_expr->Type() : nullptr;
    };

    // Builtin result structures of modf and frexp. The template list is not looked at; one
    // written anyway is rejected.
    if (InRange(name, B::kFrexpResultAbstract, B::kModfResultVec4F32)) {
        // For example, kModfResultVec3F16 is at position 19. That is 12 or more, so it belongs to
        // modf, and 19 % 12 leaves 7. The width is 7 / 3 + 1 = 3, and 7 % 3 = 1 selects f16.
        int32_t index = Offset(name, B::kFrexpResultAbstract);
        const bool is_modf = index >= 12;
        index %= 12;
        // Width 0 stands for the scalar form, because the formula alone would give 1 for positions
        // 0 to 2. From position 3 on it yields 2, 3 and 4.
        const uint32_t width = index < 3 ? 0 : static_cast<uint32_t>(index / 3 + 1);
        const type::Type* el = nullptr;
        switch (index % 3) {
            case 0:
                el = types.Get<type::AbstractFloat>();
                break;
            case 1:
                el = F16(source);
                break;
            default:
                el = types.Get<type::F32>();
                break;
        }
        // F16() may have returned null. VectorType() hands a null element on and the scalar form
        // uses `el` directly, so the single test below covers both.
        const type::Type* arg = width ? VectorType(el, width, source) : el;
        if (arg == nullptr) {
            return nullptr;
        }
        return no_template_list(is_modf ? BuildModfResult(*builder_, arg)
                                        : BuildFrexpResult(*builder_, arg));
    }

    // Matrices: mat2x2 .. mat4x4h, three spellings per shape.
    if (InRange(name, B::kMat2X2, B::kMat4X4H)) {
        // Each column count spans nine names, which are three row counts with three spellings
        // each. That is where the divisor 9 and the later division by 3 come from.
        const int32_t index = Offset(name, B::kMat2X2);
        const auto columns = static_cast<uint32_t>(2 + index / 9);
        const auto rows = static_cast<uint32_t>(2 + (index % 9) / 3);
        switch (index % 3) {
            case 0:
                // The element comes from the template list of this use, so the result must not go
                // through fixed_type, whose table holds a single type per name.
                return MatrixType(single_type_argument(), columns, rows, source);
            case 1:
                return fixed_type(
                    [&] { return MatrixType(types.Get<type::F32>(), columns, rows, source); });
            default:
                // F16() is called inside the lambda, so the extension is checked whenever the
                // table has no entry for this name yet, and a failed check leaves the slot empty.
                return fixed_type([&] { return MatrixType(F16(source), columns, rows, source); });
        }
    }

    // Vectors: vec2 .. vec4u, five spellings per width.
    if (InRange(name, B::kVec2, B::kVec4U)) {
        const int32_t index = Offset(name, B::kVec2);
        // The five spellings of one width are neighbours. For example, vec2u at position 4 gives
        // width 2 + 4 / 5 = 2, and remainder 4 falls to the u32 default.
        const auto width = static_cast<uint32_t>(2 + index / 5);
        switch (index % 5) {
            case 0:
                return VectorType(single_type_argument(), width, source);
            case 1:
                return fixed_type(
                    [&] { return VectorType(types.Get<type::F32>(), width, source); });
            case 2:
                return fixed_type([&] { return VectorType(F16(source), width, source); });
            case 3:
                return fixed_type(
                    [&] { return VectorType(types.Get<type::I32>(), width, source); });
            default:
                return fixed_type(
                    [&] { return VectorType(types.Get<type::U32>(), width, source); });
        }
    }

    switch (name) {
        case B::kAtomicCompareExchangeResultI32:
            return no_template_list(
                BuildAtomicCompareExchangeResult(*builder_, types.Get<type::I32>()));
        case B::kAtomicCompareExchangeResultU32:
            return no_template_list(
                BuildAtomicCompareExchangeResult(*builder_, types.Get<type::U32>()));
        // VectorType() has no parameter for the packed form, so its null test and element check
        // are repeated here before the type is made with the packed flag set.
        case B::kPackedVec3: {
            const type::Type* el = single_type_argument();
            if (el == nullptr || !validator_.Vector(el, source)) {
                return nullptr;
            }
            return types.Get<type::Vector>(el, 3u, /* packed */ true);
        }
        case B::kArray:
            return ArrayType(ident);
        case B::kAtomic: {
            const type::Type* el = single_type_argument();
            if (el == nullptr) {
                return nullptr;
            }
            // The atomic type is made before it is checked because the validator takes the
            // finished type. The cast of `ident` finds a templated identifier, since
            // single_type_argument already failed for a name without a list.
            auto* atomic = types.Get<type::Atomic>(el);
            if (!validator_.Atomic(ident->As<ast::TemplatedIdentifier>(), atomic)) {
                return nullptr;
            }
            return atomic;
        }
        case B::kBool:
            return fixed_type([&] { return types.Get<type::Bool>(); });
        case B::kF16:
            return fixed_type([&] { return F16(source); });
        case B::kF32:
            return fixed_type([&] { return types.Get<type::F32>(); });
        case B::kI32:
            return fixed_type([&] { return types.Get<type::I32>(); });
        case B::kU32:
            return fixed_type([&] { return types.Get<type::U32>(); });
        case B::kPtr:
            return PointerType(ident);
        case B::kSampler:
            return no_template_list(types.Get<type::Sampler>(type::SamplerKind::kSampler));
        case B::kSamplerComparison:
            return no_template_list(
                types.Get<type::Sampler>(type::SamplerKind::kComparisonSampler));
        case B::kTexture1D:
        case B::kTexture2D:
        case B::kTexture2DArray:
        case B::kTexture3D:
        case B::kTextureCube:
        case B::kTextureCubeArray: {
            // The table is indexed by the distance from kTexture1D, so its entries must stay in
            // the same order as these enumerators. Adding or moving a texture name means changing
            // both together.
            static constexpr type::TextureDimension kDims[] = {
                type::TextureDimension::k1d,      type::TextureDimension::k2d,
                type::TextureDimension::k2dArray, type::TextureDimension::k3d,
                type::TextureDimension::kCube,    type::TextureDimension::kCubeArray,
            };
            const type::Type* el = single_type_argument();
            if (el == nullptr) {
                return nullptr;
            }
            auto* texture = types.Get<type::SampledTexture>(kDims[Offset(name, B::kTexture1D)], el);
            if (!validator_.SampledTexture(texture, source)) {
                return nullptr;
            }
            return texture;
        }
        case B::kTextureDepth2D:
        case B::kTextureDepth2DArray:
        case B::kTextureDepthCube:
        case B::kTextureDepthCubeArray: {
            // There is no 1d or 3d entry here, so the positions differ from those of the sampled
            // textures and this table cannot be swapped for the one above.
            static constexpr type::TextureDimension kDims[] = {
                type::TextureDimension::k2d,
                type::TextureDimension::k2dArray,
                type::TextureDimension::kCube,
                type::TextureDimension::kCubeArray,
            };
            return no_template_list(
                types.Get<type::DepthTexture>(kDims[Offset(name, B::kTextureDepth2D)]));
        }
        case B::kTextureDepthMultisampled2D:
            return no_template_list(
                types.Get<type::DepthMultisampledTexture>(type::TextureDimension::k2d));
        case B::kTextureExternal:
            return no_template_list(types.Get<type::ExternalTexture>());
        case B::kTextureMultisampled2D: {
            const type::Type* el = single_type_argument();
            if (el == nullptr) {
                return nullptr;
            }
            auto* texture = types.Get<type::MultisampledTexture>(type::TextureDimension::k2d, el);
            if (!validator_.MultisampledTexture(texture, source)) {
                return nullptr;
            }
            return texture;
        }
        case B::kTextureStorage1D:
        case B::kTextureStorage2D:
        case B::kTextureStorage2DArray:
        case B::kTextureStorage3D: {
            // This follows the order of the storage texture names, again counted from the first of
            // them. Cube shapes do not occur in this group.
            static constexpr type::TextureDimension kDims[] = {
                type::TextureDimension::k1d,
                type::TextureDimension::k2d,
                type::TextureDimension::k2dArray,
                type::TextureDimension::k3d,
            };
            // The list holds the texel format and then the access mode. They are resolved in that
            // order, and the first failure ends the work, so only the earlier of two wrong
            // arguments is reported.
            auto* tmpl = CheckTemplateArgumentCount(ident, 2);
            if (tmpl == nullptr) {
                return nullptr;
            }
            auto* format = TexelFormatExpression(tmpl->arguments[0]);
            if (format == nullptr) {
                return nullptr;
            }
            auto* access = ResolveAccess(tmpl->arguments[1]);
            if (access == nullptr) {
                return nullptr;
            }
            // The component type is never written by the user. It follows from the texel format,
            // so it can only be found once the format has been resolved.
            const type::Type* subtype = type::StorageTexture::SubtypeFor(format->Value(), types);
            auto* texture =
                types.Get<type::StorageTexture>(kDims[Offset(name, B::kTextureStorage1D)],
                                                format->Value(), access->Value(), subtype);
            if (!validator_.StorageTexture(texture, source)) {
                return nullptr;
            }
            return texture;
        }
        default:
            break;
    }

    // Getting here means that an enumerator has neither a range nor a case above. That is an error
    // in the resolver and not in the shader, so it is raised as an internal error. A new builtin
    // type name needs a branch in this function.
    VESK_INTERNAL_ERROR(Resolver, diagnostics_)
        << source << " unhandled builtin type '" << name << "'";
    return nullptr;
}

// Returns the identifier with its list when the number of arguments lies between `min` and `max`,
// both included, and otherwise reports one error and returns null. After a non-null result,
// callers may index the arguments up to `min` without another check, but they must compare the
// length before reading an optional one.
const ast::TemplatedIdentifier* Resolver::CheckTemplateArgumentCount(const ast::Identifier* ident,
                                                                     size_t min,
                                                                     size_t max) {
    auto* tmpl = AsExactly<ast::TemplatedIdentifier>(ident);
    if (tmpl == nullptr) {
        // Located just after the name, without a file.
        Source source;
        // Begin and end are the same point, the end of the name, which is where the missing '<'
        // was expected. For `alias V = vec3;` that is column 15.
        source.range.begin = ident->source.range.end;
        source.range.end = ident->source.range.end;
        AddError("expected '<' for '" + ident->symbol.Name() + "'", source);
        return nullptr;
    }
    // A `max` of 0 asks for exactly `min` arguments, so it has to be replaced before the
    // comparisons below.
    if (max == 0) {
        max = min;
    }
    const size_t count = tmpl->arguments.Length();
    if (count >= min && count <= max) {
        return tmpl;
    }
    const std::string name = ident->symbol.Name();
    // A fixed count and a range are worded differently. `vec3` with two arguments gets "requires
    // 1", while with a range of 2 to 3 one argument gives "at least 2" and four give "at most 3".
    if (min == max) {
        if (count != min) {
            AddError("'" + name + "' requires " + std::to_string(min) + " template arguments",
                     tmpl->source);
            return nullptr;
        }
    } else if (count < min) {
        AddError("'" + name + "' requires at least " + std::to_string(min) + " template arguments",
                 tmpl->source);
        return nullptr;
    } else if (count > max) {
        AddError("'" + name + "' requires at most " + std::to_string(max) + " template arguments",
                 tmpl->source);
        return nullptr;
    }
    return tmpl;
}

// A null element returns null without a message, since the step that failed to produce it comes
// first. This lets callers pass the result of F16() or of a template argument straight in.
const type::Type* Resolver::VectorType(const type::Type* el, uint32_t width, const Source& source) {
    if (el == nullptr || !validator_.Vector(el, source)) {
        return nullptr;
    }
    return builder_->Types().Get<type::Vector>(el, width);
}

// A matrix is built as `columns` vectors of `rows` elements each. For mat2x3 the column type is a
// vec3 and there are two of them, so mixing up the two counts would yield mat3x2. The element must
// pass the matrix check here and then the vector check in VectorType().
const type::Type* Resolver::MatrixType(const type::Type* el,
                                       uint32_t columns,
                                       uint32_t rows,
                                       const Source& source) {
    if (el == nullptr || !validator_.Matrix(el, source)) {
        return nullptr;
    }
    auto* column = VectorType(el, rows, source);
    if (column == nullptr) {
        return nullptr;
    }
    return builder_->Types().Get<type::Matrix>(column->As<type::Vector>(), columns);
}

// The type is only handed out after the extension check has passed, so code in this file that
// needs f16 should come through here instead of asking the type manager. Null means that the check
// failed at `source`.
const type::Type* Resolver::F16(const Source& source) {
    if (!validator_.F16NeedsExtension(source)) {
        return nullptr;
    }
    return builder_->Types().Get<type::F16>();
}

// The arguments are an address space, a store type and an optional access mode, resolved from left
// to right with a stop at the first failure. The finished pointer type then has to pass two checks
// before it is returned.
const type::Type* Resolver::PointerType(const ast::Identifier* ident) {
    auto* tmpl = CheckTemplateArgumentCount(ident, 2, 3);
    if (tmpl == nullptr) {
        return nullptr;
    }
    auto* address_space = ResolveAddressSpace(tmpl->arguments[0]);
    if (address_space == nullptr) {
        return nullptr;
    }
    auto* store_type = TypeExpression(tmpl->arguments[1]);
    if (store_type == nullptr) {
        return nullptr;
    }
    // The default depends on the address space, so that one must be resolved first. `ptr<storage,
    // i32>` becomes read, while `ptr<private, i32>` becomes read_write. A written third argument
    // replaces it.
    builtin::Access access = detail::DefaultAccess(address_space->Value());
    if (tmpl->arguments.Length() == 3) {
        auto* access_expr = ResolveAccess(tmpl->arguments[2]);
        if (access_expr == nullptr) {
            return nullptr;
        }
        access = access_expr->Value();
    }

    auto* ptr =
        builder_->Types().Get<type::Pointer>(store_type->Type(), address_space->Value(), access);
    if (!validator_.Pointer(tmpl, ptr)) {
        return nullptr;
    }
    // This rejects store types that do not fit the address space, such as `ptr<private,
    // array<f32>>`. The error points at the store type, and the note points at the whole pointer
    // and spells out its full name, including an access mode that was only implied.
    if (!ApplyAddressSpaceUsage(address_space->Value(), store_type->Type(),
                                tmpl->arguments[1]->source)) {
        AddNote("while instantiating " + ptr->FriendlyName(), ident->source);
        return nullptr;
    }
    return ptr;
}

// Resolves the element type, then the count, then the attributes, and lets Array() build the type
// from them. While it runs, overrides are gathered in a collector of its own, so that they can be
// recorded against this array type and not against the enclosing declaration.
const type::Type* Resolver::ArrayType(const ast::Identifier* ident) {
    OverrideCollector collector;
    // `restore` is declared after `collector`, so it is destroyed first. On every return the
    // member gets its former value back before the object it points to goes away.
    detail::Restore<OverrideCollector*> restore(override_collector_);
    override_collector_ = &collector;

    auto* tmpl = CheckTemplateArgumentCount(ident, 1, 2);
    if (tmpl == nullptr) {
        return nullptr;
    }
    const ast::Expression* el_arg = tmpl->arguments[0];
    auto* el_expr = TypeExpression(el_arg);
    if (el_expr == nullptr) {
        return nullptr;
    }
    const type::Type* el_ty = el_expr->Type();

    // Two different nulls occur here. A null `count_arg` means that no count was written, which
    // gives a runtime-sized array, while a null `count` afterwards means that a written count
    // failed to resolve.
    const ast::Expression* count_arg = tmpl->arguments.Length() == 2 ? tmpl->arguments[1] : nullptr;
    const type::ArrayCount* count =
        count_arg ? ArrayCount(count_arg) : builder_->Types().Get<type::RuntimeArrayCount>();
    if (count == nullptr) {
        return nullptr;
    }

    // Zero stands for "no stride given", and ArrayAttributes() fills in a value when the list of
    // attributes has one. The attributes hang on the templated identifier, not on the declaration
    // that uses the type.
    uint32_t explicit_stride = 0;
    if (!ArrayAttributes(tmpl->attributes, el_ty, explicit_stride)) {
        return nullptr;
    }

    // Errors about the count point at the count itself, as in `array<f32, 0>` at column 22.
    // Without a written count, the array name is the closest position there is.
    auto* arr = Array(ident->source, el_arg->source, count_arg ? count_arg->source : ident->source,
                      el_ty, count, explicit_stride);
    if (arr == nullptr) {
        return nullptr;
    }

    // This table remembers where an atomic was written inside an array. For
    // `array<array<atomic<u32>, 4>, 2>` the inner array stores the position of its atomic element,
    // and the outer array finds its element type in the table and takes over the same position, at
    // any depth.
    if (IsExactly<type::Atomic>(el_ty)) {
        atomic_sources_.Add(arr, &el_arg->source);
    } else if (const Source* const* found = atomic_sources_.Find(el_ty)) {
        // The stored pointer is read out before Add() is called, so the insertion does not depend
        // on a pointer into the table it is changing.
        const Source* atomic_source = *found;
        atomic_sources_.Add(arr, atomic_source);
    }

    // The array type is the key, so this has to wait until the array exists. GlobalVariable()
    // later copies these entries to a variable of this type.
    for (const sem::GlobalVariable* override : collector) {
        builder_->Sem().AddTransitivelyReferencedOverride(arr, override);
    }
    return arr;
}

}  // namespace vesk::resolver

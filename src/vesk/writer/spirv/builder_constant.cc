// Copyright 2026 The vesk Authors
//
// Constants: scalars, composites, splats and null values, each emitted once.

#include <cmath>
#include <cstring>
#include <utility>

#include "spirv/unified1/spirv.h"
#include "vesk/ast/bool_literal_expression.h"
#include "vesk/ast/float_literal_expression.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/constant/value.h"
#include "vesk/number.h"
#include "vesk/type/abstract_float.h"
#include "vesk/type/abstract_int.h"
#include "vesk/type/array.h"
#include "vesk/type/bool.h"
#include "vesk/type/f16.h"
#include "vesk/type/f32.h"
#include "vesk/type/i32.h"
#include "vesk/type/manager.h"
#include "vesk/type/matrix.h"
#include "vesk/type/struct.h"
#include "vesk/type/u32.h"
#include "vesk/type/vector.h"
#include "vesk/utils/ice.h"
#include "vesk/utils/vector.h"
#include "vesk/writer/spirv/builder.h"

namespace vesk::writer::spirv {
namespace {

/// @returns the 16-bit pattern of `value` rounded to half precision
uint16_t F16Bits(float value) {
    return f16(value).BitsRepresentation();
}

}  // namespace

// Returns the id already recorded for an equal constant, or declares it and records it. The bits
// are written as they stand, so a zero passed here becomes an OpConstant with the literal 0 and
// not an OpConstantNull.
uint32_t Builder::GenerateConstantIfNeeded(const ScalarConstant& constant) {
    if (const uint32_t* id = const_to_id_.Find(constant)) {
        return *id;
    }

    type::Manager& types = builder_.Types();
    const type::Type* type = nullptr;
    switch (constant.kind) {
        case ScalarConstant::Kind::kBool:
            type = types.Get<type::Bool>();
            break;
        case ScalarConstant::Kind::kU32:
            type = types.Get<type::U32>();
            break;
        case ScalarConstant::Kind::kI32:
            type = types.Get<type::I32>();
            break;
        case ScalarConstant::Kind::kF32:
            type = types.Get<type::F32>();
            break;
        case ScalarConstant::Kind::kF16:
            type = types.Get<type::F16>();
            break;
    }
    // The type must be declared before the constant that names it, and both go to the same section
    // through PushType(). Doing this ahead of NextId() also means that a failed type uses up no id
    // for the constant.
    const uint32_t type_id = GenerateTypeIfNeeded(type);
    if (type_id == 0) {
        return 0;
    }

    const uint32_t id = module_.NextId();
    switch (constant.kind) {
        case ScalarConstant::Kind::kBool:
            // Booleans have an opcode for each value and carry no literal word.
            module_.PushType(constant.bits ? SpvOpConstantTrue : SpvOpConstantFalse, {type_id, id});
            break;
        case ScalarConstant::Kind::kU32:
        case ScalarConstant::Kind::kI32:
        case ScalarConstant::Kind::kF16:
            // These kinds take a single literal word. An f16 pattern fills the low 16 bits of it,
            // so 1.0 (0x3C00) is written as 0x00003C00.
            module_.PushType(SpvOpConstant,
                             {type_id, id, static_cast<uint32_t>(constant.bits & 0xFFFFFFFFu)});
            break;
        case ScalarConstant::Kind::kF32: {
            const uint32_t bits = static_cast<uint32_t>(constant.bits);
            float value = 0.0f;
            // Copies the bit pattern into a float without converting it: 0x3F800000 becomes 1.0f.
            // A cast would turn the integer's value into a float instead.
            std::memcpy(&value, &bits, sizeof(value));
            module_.PushType(SpvOpConstant, {type_id, id, Operand(value)});
            break;
        }
    }
    // Recorded only once the instruction is in the module, so a failed attempt leaves no entry
    // behind.
    const_to_id_.Replace(constant, id);
    return id;
}

// Picks the way to write an evaluated constant by its type. Scalars end in the overload above,
// while vectors, matrices, arrays and structures go to GenerateCompositeConstant(), which calls
// back here for each element.
uint32_t Builder::GenerateConstantIfNeeded(const constant::Value* constant) {
    // Tested before the type, so a zero of any type, scalar or composite, becomes one
    // OpConstantNull instead of being built up element by element. A zero element inside a
    // composite that is not all zero takes this path as well.
    if (constant->AllZero()) {
        return GenerateConstantNullIfNeeded(constant->Type());
    }

    const type::Type* type = constant->Type();
    if (type->Is<type::Bool>()) {
        return GenerateConstantIfNeeded(ScalarConstant::Bool(constant->ValueAs<bool>()));
    }
    if (type->Is<type::F32>()) {
        return GenerateConstantIfNeeded(ScalarConstant::F32(constant->ValueAs<f32>().value));
    }
    if (type->Is<type::F16>()) {
        // The value is read as a 32-bit float and then reduced to its 16-bit pattern, since the
        // scalar constant holds bits and not a number.
        return GenerateConstantIfNeeded(
            ScalarConstant::F16Bits(F16Bits(constant->ValueAs<f32>().value)));
    }
    if (type->Is<type::I32>()) {
        return GenerateConstantIfNeeded(ScalarConstant::I32(constant->ValueAs<i32>().value));
    }
    if (type->Is<type::U32>()) {
        return GenerateConstantIfNeeded(ScalarConstant::U32(constant->ValueAs<u32>().value));
    }
    if (auto* vec = type->As<type::Vector>()) {
        return GenerateCompositeConstant(constant, vec->Width());
    }
    if (auto* mat = type->As<type::Matrix>()) {
        return GenerateCompositeConstant(constant, mat->Columns());
    }
    if (auto* arr = type->As<type::Array>()) {
        // An array sized by an override has no count at this point, so the number of elements to
        // write is unknown.
        if (auto count = arr->ConstantCount()) {
            return GenerateCompositeConstant(constant, *count);
        }
        VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics())
            << "array size is an override-expression, when expected a constant-expression.\n"
               "Was the SubstituteOverride transform run?";
        return 0;
    }
    if (auto* str = type->As<type::Struct>()) {
        return GenerateCompositeConstant(constant, str->Members().Length());
    }
    VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics())
        << "unhandled constant type: " << type->FriendlyName();
    return 0;
}

// Generates the elements first, as SPIR-V wants them declared ahead of the composite, then reuses
// an equal composite or declares a new one.
uint32_t Builder::GenerateCompositeConstant(const constant::Value* constant, uint32_t count) {
    const uint32_t type_id = GenerateTypeIfNeeded(constant->Type());
    if (type_id == 0) {
        return 0;
    }
    OperandList ops;
    ops.reserve(2 + count);
    ops.push_back(type_id);
    // Holds the place of the result id. It stays 0 until the lookup is done, so the key depends on
    // the type and elements alone: a vec3 of type %5 with elements %7 %8 %7 gives {5, 0, 7, 8, 7}
    // each time. With a new id in this slot, no two keys would be equal.
    ops.push_back(Word(0));
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t elem_id = GenerateConstantIfNeeded(constant->Index(i));
        if (elem_id == 0) {
            return 0;
        }
        ops.emplace_back(elem_id);
    }

    OperandListKey key(ops);
    if (const uint32_t* id = FindConstruction(key, /* module_scope */ true)) {
        return *id;
    }
    // Checked before an id is taken or anything is written, so a refused composite leaves the
    // module as it was apart from its type and elements.
    if (!CheckInstruction("OpConstantComposite", ops, constant_source_)) {
        return 0;
    }
    const uint32_t id = module_.NextId();
    ops[1] = Word(id);
    module_.PushType(SpvOpConstantComposite, std::move(ops));
    AddConstruction(std::move(key), id, /* module_scope */ true);
    return id;
}

// Keeps one OpConstantNull for each type, whatever kind of type it is.
uint32_t Builder::GenerateConstantNullIfNeeded(const type::Type* type) {
    const uint32_t type_id = GenerateTypeIfNeeded(type);
    if (type_id == 0) {
        return 0;
    }
    if (const uint32_t* id = const_null_to_id_.Find(type)) {
        return *id;
    }
    const uint32_t id = module_.NextId();
    module_.PushType(SpvOpConstantNull, {type_id, id});
    const_null_to_id_.Replace(type, id);
    return id;
}

// Builds a vector whose components are all `value_id`. That id must name a constant, because
// OpConstantComposite takes no other operands. An id of 0 from a failed value is passed on as 0.
uint32_t Builder::GenerateConstantVectorSplatIfNeeded(const type::Vector* type, uint32_t value_id) {
    const uint32_t type_id = GenerateTypeIfNeeded(type);
    if (value_id == 0 || type_id == 0) {
        return 0;
    }
    // Width in the upper half, value id in the lower: width 3 and id 7 give 3 * 2^32 + 7 =
    // 12884901895. The element type is not needed in the key, since an id has a single type.
    const uint64_t key = (static_cast<uint64_t>(type->Width()) << 32) | value_id;
    if (const uint32_t* id = const_splat_to_id_.Find(key)) {
        return *id;
    }
    const uint32_t id = module_.NextId();
    OperandList ops = {type_id, id};
    for (uint32_t i = 0; i < type->Width(); i++) {
        ops.push_back(value_id);
    }
    module_.PushType(SpvOpConstantComposite, std::move(ops));
    const_splat_to_id_.Replace(key, id);
    return id;
}

const type::Type* Builder::WrittenType(const type::Type* type) {
    // Only an expression that is never evaluated (in the right operand of an `&&` or `||` that
    // its left operand decides) keeps an abstract type up to here. It is written in the type to
    // which the abstract one materializes by default: i32 for abstract-int and f32 for
    // abstract-float, in vectors, matrices, arrays and the result structures of frexp() and
    // modf() alike.
    if (type == nullptr) {
        return nullptr;
    }
    type::Manager& types = builder_.Types();
    // Returns a concrete type unchanged, so comparing the pointer before and after tells whether
    // anything was replaced.
    auto scalar = [&](const type::Type* ty) -> const type::Type* {
        if (ty->Is<type::AbstractInt>()) {
            return types.Get<type::I32>();
        }
        if (ty->Is<type::AbstractFloat>()) {
            return types.Get<type::F32>();
        }
        return ty;
    };
    // Any arrays around the element are peeled without recursion and rebuilt around its
    // written type.
    utils::Vector<const type::Array*, 4> arrays;
    const type::Type* elem = type;
    while (auto* arr = elem->As<type::Array>()) {
        arrays.Push(arr);
        elem = arr->ElemType();
    }
    const type::Type* written = elem;
    if (auto* vec = elem->As<type::Vector>()) {
        if (const type::Type* el = scalar(vec->type()); el != vec->type()) {
            written = types.Get<type::Vector>(el, vec->Width());
        }
    } else if (auto* mat = elem->As<type::Matrix>()) {
        if (const type::Type* el = scalar(mat->type()); el != mat->type()) {
            written =
                types.Get<type::Matrix>(types.Get<type::Vector>(el, mat->Rows()), mat->Columns());
        }
    } else if (auto* str = elem->As<type::Struct>()) {
        // A structure with no concrete counterparts is already concrete and stays as it is.
        // Otherwise the first one listed is the default.
        if (!str->ConcreteTypes().IsEmpty()) {
            written = str->ConcreteTypes()[0];
        }
    } else {
        written = scalar(elem);
    }
    // Nothing was abstract, so the type passed in is returned with its arrays and their layout
    // untouched.
    if (written == elem) {
        return type;
    }
    // Arrays were stored from the outermost inwards, so going backwards wraps the innermost first.
    // Counting from the length down to 1 and indexing with `i - 1` keeps the unsigned counter from
    // wrapping below zero.
    for (size_t i = arrays.Length(); i > 0; i--) {
        const type::Array* arr = arrays[i - 1];
        // The layout of an array without explicit stride, as the resolver gives it.
        const uint32_t size = written->Size();
        const uint32_t align = written->Align();
        // Rounds the element size up to its alignment: a vec3<f32> of size 12 and alignment 16
        // gives (12 + 15) / 16 * 16 = 16, and three of them take 48 bytes. An alignment of 0 or 1
        // needs no rounding, and the test also avoids dividing by zero.
        const uint32_t stride = align > 1 ? (size + align - 1) / align * align : size;
        // A count that is not constant is taken as one element for the size; the new type still
        // gets the array's own count.
        const uint32_t count = arr->ConstantCount().value_or(1);
        written =
            types.Get<type::Array>(written, arr->Count(), align, count * stride, stride, stride);
    }
    return written;
}

uint32_t Builder::GenerateLiteralIfNeeded(const ast::LiteralExpression* lit,
                                          const type::Type* type) {
    // Without a type, the literal's suffix decides.
    ScalarConstant constant;
    if (auto* b = As<ast::BoolLiteralExpression>(lit)) {
        constant = ScalarConstant::Bool(b->value);
    } else if (auto* i = As<ast::IntLiteralExpression>(lit)) {
        // A given type overrides the suffix, so an integer literal without suffix can become a
        // u32, f32 or f16 constant here, and i32 is what remains.
        if (type != nullptr ? type->Is<type::U32>()
                            : i->suffix == ast::IntLiteralExpression::Suffix::kU) {
            constant = ScalarConstant::U32(static_cast<uint32_t>(i->value));
        } else if (type != nullptr && type->Is<type::F32>()) {
            constant = ScalarConstant::F32(static_cast<float>(i->value));
        } else if (type != nullptr && type->Is<type::F16>()) {
            constant = ScalarConstant::F16Bits(F16Bits(static_cast<float>(i->value)));
        } else {
            // Going through uint32_t keeps the low 32 bits and then reads them as signed, so
            // 4294967295 would come out as -1.
            constant = ScalarConstant::I32(static_cast<int32_t>(static_cast<uint32_t>(i->value)));
        }
    } else if (auto* f = As<ast::FloatLiteralExpression>(lit)) {
        const float value = static_cast<float>(f->value);
        if (type != nullptr ? type->Is<type::F16>()
                            : f->suffix == ast::FloatLiteralExpression::Suffix::kH) {
            constant = ScalarConstant::F16Bits(F16Bits(value));
        } else {
            constant = ScalarConstant::F32(value);
        }
    } else {
        VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics()) << "unknown literal type";
        return 0;
    }
    // Any error already in the diagnostics stops the constant here, even one that this literal did
    // not cause.
    if (builder_.Diagnostics().ContainsErrors()) {
        return 0;
    }
    return GenerateConstantIfNeeded(constant);
}

}  // namespace vesk::writer::spirv

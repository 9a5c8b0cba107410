/*
 * Answers questions about types: which family a type belongs to, what its elements are, and
 * whether one type converts implicitly to another. The family tests look at the class of the type,
 * and the vector forms first fetch the element through VectorElement, which yields null for
 * anything but a vector. ConversionRank and HoldsAbstract walk down nested composites,
 * DeepestElementOf repeats ElementOf, and Common is built on ConversionRank. Types are compared by
 * pointer, so the types passed together must come from one manager.
 */
#include "vesk/type/type.h"

#include "vesk/type/abstract_float.h"
#include "vesk/type/abstract_int.h"
#include "vesk/type/array.h"
#include "vesk/type/bool.h"
#include "vesk/type/f16.h"
#include "vesk/type/f32.h"
#include "vesk/type/i32.h"
#include "vesk/type/matrix.h"
#include "vesk/type/pointer.h"
#include "vesk/type/reference.h"
#include "vesk/type/sampler.h"
#include "vesk/type/struct.h"
#include "vesk/type/texture.h"
#include "vesk/type/u32.h"
#include "vesk/type/vector.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::type::Type);

namespace vesk::type {

// Works on a class record instead of an object, so a class can be classified without having an
// instance of it; IsScalar() passes the record of the object.
bool IsScalarRecord(const utils::TypeInfo& info) {
    return info.IsAnyOf<F16, F32, U32, I32, AbstractNumeric, Bool>();
}

bool IsNumericScalarRecord(const utils::TypeInfo& info) {
    return info.IsAnyOf<F16, F32, U32, I32, AbstractNumeric>();
}

Type::~Type() = default;

uint32_t Type::Size() const {
    return 0;
}

uint32_t Type::Align() const {
    return 0;
}

const Type* Type::UnwrapPtr() const {
    const Type* type = this;
    // Runs once per pointer level, so a pointer to a pointer is stripped completely and a type
    // that is not a pointer returns itself.
    while (auto* ptr = type->As<Pointer>()) {
        type = ptr->StoreType();
    }
    return type;
}

const Type* Type::ReferenceStoreType() const {
    // The cast is unchecked. UnwrapRef() calls this after it has found the record of Reference on
    // the object; other callers inside the class must make sure of the same. It is defined here
    // because the header merely declares Reference.
    return static_cast<const Reference*>(this)->StoreType();
}

namespace {

/// @returns the element type of `type` when it is a vector, else null
const Type* VectorElement(const Type* type) {
    if (auto* vec = type->As<Vector>()) {
        return vec->type();
    }
    return nullptr;
}

}  // namespace

bool Type::IsScalar() const {
    return IsScalarRecord(TypeInfo());
}

bool Type::IsNumericScalar() const {
    return IsNumericScalarRecord(TypeInfo());
}

bool Type::IsFloatScalar() const {
    // AbstractNumeric also covers abstract-int, so that type passes both this test and
    // IsSignedIntegerScalar(): the two do not exclude each other.
    return IsAnyOf<F16, F32, AbstractNumeric>();
}

bool Type::IsFloatVector() const {
    auto* el = VectorElement(this);
    return el && el->IsFloatScalar();
}

bool Type::IsFloatMatrix() const {
    auto* mat = As<Matrix>();
    return mat && mat->type()->IsFloatScalar();
}

bool Type::IsSquareFloatMatrix() const {
    auto* mat = As<Matrix>();
    return mat && mat->type()->IsFloatScalar() && mat->Rows() == mat->Columns();
}

bool Type::IsFloatScalarOrVector() const {
    return IsFloatScalar() || IsFloatVector();
}

bool Type::IsFloatScalarOrVectorOrMatrix() const {
    return IsFloatScalar() || IsFloatVector() || IsFloatMatrix();
}

bool Type::IsIntegerScalar() const {
    return IsAnyOf<I32, U32>();
}

bool Type::IsSignedIntegerScalar() const {
    return IsAnyOf<I32, AbstractInt>();
}

bool Type::IsUnsignedIntegerScalar() const {
    return Is<U32>();
}

bool Type::IsSignedIntegerVector() const {
    auto* el = VectorElement(this);
    return el && el->IsAnyOf<I32, AbstractInt>();
}

bool Type::IsUnsignedIntegerVector() const {
    auto* el = VectorElement(this);
    return el && el->Is<U32>();
}

bool Type::IsSignedIntegerScalarOrVector() const {
    return IsSignedIntegerScalar() || IsSignedIntegerVector();
}

bool Type::IsUnsignedIntegerScalarOrVector() const {
    return Is<U32>() || IsUnsignedIntegerVector();
}

bool Type::IsIntegerScalarOrVector() const {
    // Accepts abstract-int through the signed half, whereas IsIntegerScalar() accepts i32 and u32
    // alone. The two therefore differ for a scalar abstract-int.
    return IsUnsignedIntegerScalarOrVector() || IsSignedIntegerScalarOrVector();
}

bool Type::IsAbstractIntVector() const {
    auto* el = VectorElement(this);
    return el && el->Is<AbstractInt>();
}

bool Type::IsAbstractFloatVector() const {
    auto* el = VectorElement(this);
    return el && el->Is<AbstractFloat>();
}

bool Type::IsAbstractIntScalarOrVector() const {
    return Is<AbstractInt>() || IsAbstractIntVector();
}

bool Type::IsAbstractFloatScalarOrVector() const {
    return Is<AbstractFloat>() || IsAbstractFloatVector();
}

bool Type::IsBoolVector() const {
    auto* el = VectorElement(this);
    return el && el->Is<Bool>();
}

bool Type::IsBoolScalarOrVector() const {
    return Is<Bool>() || IsBoolVector();
}

bool Type::IsNumericVector() const {
    auto* el = VectorElement(this);
    return el && el->IsNumericScalar();
}

bool Type::IsScalarVector() const {
    auto* el = VectorElement(this);
    return el && el->IsScalar();
}

bool Type::IsNumericScalarOrVector() const {
    return IsNumericScalar() || IsNumericVector();
}

bool Type::IsHandle() const {
    return IsAnyOf<Sampler, Texture>();
}

bool Type::HoldsAbstract() const {
    // Composites with a single element type are followed in the loop: an array of vec3 of
    // abstract-int goes array, vector, abstract-int and gives true. Pointers and references are
    // not followed and give false.
    const Type* type = this;
    while (true) {
        if (type->Is<AbstractNumeric>()) {
            return true;
        }
        if (auto* vec = type->As<Vector>()) {
            type = vec->type();
        } else if (auto* mat = type->As<Matrix>()) {
            type = mat->type();
        } else if (auto* arr = type->As<Array>()) {
            type = arr->ElemType();
        } else if (auto* str = type->As<Struct>()) {
            // A structure branches into several types, so its members are examined by recursion,
            // ending at the first one that holds an abstract type.
            for (auto* member : str->Members()) {
                if (member->Type()->HoldsAbstract()) {
                    return true;
                }
            }
            return false;
        } else {
            return false;
        }
    }
}

// A lower rank is a better match, and 0 means that no conversion is needed. Nesting adds no cost:
// for vec3 of abstract-int to vec3 of f32 the widths match, the loop moves on to the elements, and
// the result is 6, the same as for the scalars.
int32_t Type::ConversionRank(const Type* from, const Type* to) {
    if (from != nullptr) {
        if (auto* ref = from->As<Reference>()) {
            // A reference converts to exactly its store type. A further conversion of the loaded
            // value is not considered, so the function returns before the loop.
            return ref->StoreType() == to ? 0 : -1;
        }
    }
    while (true) {
        // Tested on every pass, because both types are replaced by their element types further
        // down.
        if (from == nullptr || to == nullptr) {
            return -1;
        }
        if (from == to) {
            return 0;
        }
        if (from->Is<AbstractFloat>()) {
            if (to->Is<F32>()) {
                return 1;
            }
            if (to->Is<F16>()) {
                return 2;
            }
            return -1;
        }
        // The order of the ranks sets the preference: i32 before u32, then abstract-float, f32 and
        // f16.
        if (from->Is<AbstractInt>()) {
            if (to->Is<I32>()) {
                return 3;
            }
            if (to->Is<U32>()) {
                return 4;
            }
            if (to->Is<AbstractFloat>()) {
                return 5;
            }
            if (to->Is<F32>()) {
                return 6;
            }
            if (to->Is<F16>()) {
                return 7;
            }
            return -1;
        }
        if (auto* from_vec = from->As<Vector>()) {
            auto* to_vec = to->As<Vector>();
            if (!to_vec || to_vec->Width() != from_vec->Width()) {
                return -1;
            }
            from = from_vec->type();
            to = to_vec->type();
            continue;
        }
        if (auto* from_mat = from->As<Matrix>()) {
            auto* to_mat = to->As<Matrix>();
            if (!to_mat || to_mat->Columns() != from_mat->Columns() ||
                to_mat->Rows() != from_mat->Rows()) {
                return -1;
            }
            from = from_mat->type();
            to = to_mat->type();
            continue;
        }
        if (auto* from_arr = from->As<Array>()) {
            auto* to_arr = to->As<Array>();
            // Counts are compared as pointers, so both arrays must share the same count node.
            if (!to_arr || to_arr->Count() != from_arr->Count()) {
                return -1;
            }
            from = from_arr->ElemType();
            to = to_arr->ElemType();
            continue;
        }
        if (auto* from_str = from->As<Struct>()) {
            auto& concrete = from_str->ConcreteTypes();
            for (size_t i = 0; i < concrete.Length(); i++) {
                if (concrete[i] == to) {
                    // The position in the list of concrete types decides the cost, so the order
                    // given to SetConcreteTypes() matters. The first entry gives 1, which keeps 0
                    // for identical types.
                    return static_cast<int32_t>(i + 1);
                }
            }
            return -1;
        }
        return -1;
    }
}

// Goes down one level only. A scalar, or a type without elements such as a structure, is returned
// as it is with a count of 1; null is returned as null and leaves `count` untouched.
const Type* Type::ElementOf(const Type* ty, uint32_t* count) {
    if (ty == nullptr) {
        return nullptr;
    }
    if (ty->IsScalar()) {
        if (count) {
            *count = 1;
        }
        return ty;
    }
    if (auto* vec = ty->As<Vector>()) {
        if (count) {
            *count = vec->Width();
        }
        return vec->type();
    }
    if (auto* mat = ty->As<Matrix>()) {
        // A matrix is made of column vectors, so one with 3 columns and 2 rows counts 3 elements
        // of type vec2.
        if (count) {
            *count = mat->Columns();
        }
        return mat->ColumnType();
    }
    if (auto* arr = ty->As<Array>()) {
        if (count) {
            // When the count is not a constant, `*count` keeps its old value, so a caller that
            // needs to notice this must set it beforehand.
            if (auto* constant = arr->Count()->As<ConstantArrayCount>()) {
                *count = constant->value;
            }
        }
        return arr->ElemType();
    }
    if (count) {
        *count = 1;
    }
    return ty;
}

const Type* Type::DeepestElementOf(const Type* ty, uint32_t* count) {
    const Type* current = ty;
    const Type* el = ElementOf(ty, count);
    // ElementOf() returns a type without elements unchanged, and that ends the loop. For 4
    // matrices of 3 columns and 2 rows the count goes 4, 4 * 3 = 12, 12 * 2 = 24, then 24 * 1 for
    // the scalar.
    while (el != nullptr && el != current) {
        current = el;
        // Starts at 0 because ElementOf() does not write it for a nested array whose count is not
        // constant; the product then becomes 0.
        uint32_t n = 0;
        el = ElementOf(current, &n);
        if (count) {
            *count *= n;
        }
    }
    return el;
}

// Keeps one candidate and replaces it when the next type does not convert to it but the reverse
// conversion exists. For abstract-int, abstract-float, f32 the candidate moves along the list and
// ends as f32; for i32, f32 neither direction works and the result is null. Earlier types are not
// tested again after a replacement, so this relies on conversions that chain.
const Type* Type::Common(utils::VectorRef<const Type*> types) {
    if (types.IsEmpty()) {
        return nullptr;
    }
    const Type* common = types[0];
    for (size_t i = 1; i < types.Length(); i++) {
        const Type* ty = types[i];
        if (ty == common) {
            continue;
        }
        if (ConversionRank(ty, common) != -1) {
            continue;
        }
        if (ConversionRank(common, ty) == -1) {
            return nullptr;
        }
        common = ty;
    }
    return common;
}

}  // namespace vesk::type

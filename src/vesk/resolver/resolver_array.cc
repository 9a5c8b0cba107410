// Copyright 2026 The vesk Authors
//
// Array types: element counts, array attributes and the array layout.

#include <string>

#include "vesk/ast/attribute.h"
#include "vesk/ast/expression.h"
#include "vesk/ast/stride_attribute.h"
#include "vesk/constant/value.h"
#include "vesk/program_builder.h"
#include "vesk/resolver/resolver.h"
#include "vesk/resolver/resolver_internal.h"
#include "vesk/sem/array_count.h"
#include "vesk/sem/value_expression.h"
#include "vesk/sem/variable.h"
#include "vesk/type/array.h"
#include "vesk/type/array_count.h"
#include "vesk/type/matrix.h"
#include "vesk/type/vector.h"

namespace vesk::resolver {

namespace {

/// The largest byte size of an array
constexpr uint64_t kMaxArrayByteSize = 0xffffffff;

/// The largest nesting depth of structures and arrays
constexpr uint64_t kMaxNestingDepth = 255;

}  // namespace

// Sorts the count into one of three kinds: a named override count, an unnamed override count, or a
// constant checked to be a positive integer. Returns null when the expression yields no usable
// count.
const type::ArrayCount* Resolver::ArrayCount(const ast::Expression* count_expr) {
    const sem::ValueExpression* count = Materialize(ValueExpression(count_expr));
    if (count == nullptr) {
        return nullptr;
    }

    type::Manager& types = builder_->Types();
    // Has to come before the constant checks: an override-expression has no constant value yet and
    // would be rejected by them.
    if (count->Stage() == sem::EvaluationStage::kOverride) {
        // A count that is just a module-scope variable, such as N, is identified by that variable,
        // so separate uses of N ask for the same count. Something like N + 1 falls through and is
        // identified by its expression.
        if (auto* user = AsExactly<sem::VariableUser>(count->UnwrapMaterialize())) {
            if (auto* global = AsExactly<sem::GlobalVariable>(user->Variable())) {
                return types.Get<sem::NamedOverrideArrayCount>(global);
            }
        }
        return types.Get<sem::UnnamedOverrideArrayCount>(count);
    }

    const constant::Value* value = count->ConstantValue();
    if (value == nullptr) {
        AddError("array count must evaluate to a constant integer expression or override variable",
                 count_expr->source);
        return nullptr;
    }
    if (!value->Type()->IsIntegerScalar()) {
        AddError("array count must evaluate to a constant integer expression, but is type '" +
                     value->Type()->FriendlyName() + "'",
                 count_expr->source);
        return nullptr;
    }
    // Read as a signed 64-bit number, so that -1 stays -1 and is rejected instead of turning into
    // a huge unsigned count.
    const int64_t n = value->ValueAs<AInt>().value;
    if (n <= 0) {
        AddError("array count (" + std::to_string(n) + ") must be greater than 0",
                 count_expr->source);
        return nullptr;
    }
    // Here n is above 0 and comes from a concrete integer, so it fits in 32 bits.
    return types.Get<type::ConstantArrayCount>(static_cast<uint32_t>(n));
}

// Leaves explicit_stride untouched when there is no stride attribute; Array() takes 0 to mean that
// none was given.
bool Resolver::ArrayAttributes(utils::VectorRef<const ast::Attribute*> attributes,
                               const type::Type* el_ty,
                               uint32_t& explicit_stride) {
    if (!validator_.DuplicateAttributes(attributes)) {
        return false;
    }
    for (const ast::Attribute* attr : attributes) {
        if (!Mark(attr)) {
            return false;
        }
        auto* stride = AsExactly<ast::StrideAttribute>(attr);
        if (stride == nullptr) {
            ReportAttributeNotValid(attr, "array types");
            return false;
        }
        // A stride on an element that is not plain has no effect: the element itself is
        // rejected when the array is checked.
        if (validator_.IsPlain(el_ty)) {
            // Stored before the stride is validated, so the value is meaningful only when the
            // function returns true.
            explicit_stride = stride->stride;
            if (!validator_.ArrayStrideAttribute(stride, el_ty->Size(), el_ty->Align())) {
                return false;
            }
        }
    }
    return true;
}

// Works out stride, size and nesting depth, and returns null if a limit is exceeded or the
// validator rejects the type.
const type::Array* Resolver::Array(const Source& array_source,
                                   const Source& el_source,
                                   const Source& count_source,
                                   const type::Type* el_ty,
                                   const type::ArrayCount* el_count,
                                   uint32_t explicit_stride) {
    // Widened to 64 bits so that the rounding and the product of count and stride below cannot
    // wrap before the limit is tested.
    const uint64_t el_size = el_ty->Size();
    const uint64_t el_align = el_ty->Align();
    uint64_t implicit_stride = el_size;
    if (el_size != 0 && el_align > 1) {
        // Rounds the element size up to its alignment: size 12 with alignment 16 gives (12 + 15) /
        // 16 = 1, times 16 = 16.
        implicit_stride = ((el_size + el_align - 1) / el_align) * el_align;
    }
    const uint64_t stride = explicit_stride != 0 ? explicit_stride : implicit_stride;

    uint64_t size = 0;
    if (auto* constant_count = el_count->As<type::ConstantArrayCount>()) {
        size = uint64_t{constant_count->value} * stride;
        // With a stride of 16, a count of 0x0fffffff gives 0xfffffff0 and passes, while 0x10000000
        // gives 0x100000000 and is rejected.
        if (size > kMaxArrayByteSize) {
            AddError(
                "array byte size (0x" + detail::ToHex(size) + ") must not exceed 0xffffffff bytes",
                count_source);
            return nullptr;
        }
    } else if (el_count->Is<type::RuntimeArrayCount>()) {
        // A runtime-sized array is given the size of one element stride. An override count matches
        // neither branch and keeps size 0.
        size = stride;
    }

    auto* arr = builder_->Types().Get<type::Array>(
        el_ty, el_count, el_ty->Align(), static_cast<uint32_t>(size), static_cast<uint32_t>(stride),
        static_cast<uint32_t>(implicit_stride));

    // An array of scalars has depth 1. An array of vectors has 2, and an array of those finds that
    // 2 in nesting_depths_ and gets 3.
    uint64_t depth = 1;
    if (el_ty->Is<type::Vector>()) {
        depth = 2;
    } else if (IsExactly<type::Matrix>(el_ty)) {
        depth = 3;
    } else if (const uint64_t* el_depth = nesting_depths_.Find(el_ty)) {
        depth = *el_depth + 1;
    }
    if (depth > kMaxNestingDepth) {
        AddError("array has nesting depth of " + std::to_string(depth) + ", maximum is " +
                     std::to_string(kMaxNestingDepth),
                 array_source);
        return nullptr;
    }
    // Recorded under the new type so that a type which later uses this array as its element can
    // build on the depth.
    nesting_depths_.Add(arr, depth);

    if (!validator_.Array(arr, el_source)) {
        return nullptr;
    }
    return arr;
}

}  // namespace vesk::resolver

/*
 * Supplies the out-of-line parts of the matching data model: row names, the Any placeholder,
 * template binding and the describing half of the match cursor. Bindings build up over the offers
 * made for one overload, and a conflict comes back as a null type or invalid number. Describing
 * consumes a matcher-index string from left to right, so its calls must follow the order in which
 * the string spells the type.
 */
#include "vesk/resolver/intrinsic_table_data.h"

VESK_INSTANTIATE_TYPEINFO(vesk::resolver::Any);

namespace vesk::resolver {

const char* str(CtorConvIntrinsic i) {
    // There is no default case, so compilers that check enum switches can flag an enumerator
    // without a name.
    switch (i) {
        case CtorConvIntrinsic::kNone:
            return "<none>";
        case CtorConvIntrinsic::kI32:
            return "i32";
        case CtorConvIntrinsic::kU32:
            return "u32";
        case CtorConvIntrinsic::kF32:
            return "f32";
        case CtorConvIntrinsic::kF16:
            return "f16";
        case CtorConvIntrinsic::kBool:
            return "bool";
        case CtorConvIntrinsic::kVec2:
            return "vec2";
        case CtorConvIntrinsic::kVec3:
            return "vec3";
        case CtorConvIntrinsic::kVec4:
            return "vec4";
        case CtorConvIntrinsic::kMat2x2:
            return "mat2x2";
        case CtorConvIntrinsic::kMat2x3:
            return "mat2x3";
        case CtorConvIntrinsic::kMat2x4:
            return "mat2x4";
        case CtorConvIntrinsic::kMat3x2:
            return "mat3x2";
        case CtorConvIntrinsic::kMat3x3:
            return "mat3x3";
        case CtorConvIntrinsic::kMat3x4:
            return "mat3x4";
        case CtorConvIntrinsic::kMat4x2:
            return "mat4x2";
        case CtorConvIntrinsic::kMat4x3:
            return "mat4x3";
        case CtorConvIntrinsic::kMat4x4:
            return "mat4x4";
        case CtorConvIntrinsic::kPackedVec3:
            return "packedVec3";
    }
    return "<unknown>";
}

Any::Any() : Base(0, type::Flags{}) {}

Any::~Any() = default;

bool Any::Equals(const type::UniqueNode&) const {
    // The argument is ignored, so even comparing Any with itself gives false.
    return false;
}

std::string Any::FriendlyName() const {
    return "<any>";
}

const type::Type* Any::Clone(type::TypeCloneContext&) const {
    return nullptr;
}

const type::Type* TemplateBindings::BindType(size_t i, const type::Type* ty) {
    if (ty == nullptr) {
        return nullptr;
    }
    // Binding index 2 first also creates entries 0 and 1 as null, which still read as unbound.
    if (types_.Length() <= i) {
        types_.Resize(i + 1, nullptr);
    }
    const type::Type* bound = types_[i];
    if (bound == nullptr) {
        types_[i] = ty;
        return ty;
    }
    utils::Vector<const type::Type*, 2> pair{bound, ty};
    const type::Type* common = type::Type::Common(pair);
    if (common == nullptr) {
        return nullptr;
    }
    // The binding can change after an earlier call returned it: abstract-int followed by f32
    // stores f32, while the first caller still holds abstract-int.
    types_[i] = common;
    return common;
}

NumberBinding TemplateBindings::BindNumber(size_t i, NumberBinding n) {
    if (!n.IsValid()) {
        return NumberBinding::Invalid();
    }
    if (numbers_.Length() <= i) {
        numbers_.Resize(i + 1, NumberBinding::Invalid());
    }
    // The reference is taken after the resize, which may move the elements.
    NumberBinding& bound = numbers_[i];
    if (!bound.IsValid()) {
        bound = n;
        return n;
    }
    // With 3 bound, offering 3 returns 3; offering 4 returns invalid and leaves 3 bound.
    return bound.Value() == n.Value() ? n : NumberBinding::Invalid();
}

std::string MatchState::DescribeNextType() {
    // The cursor moves on before the matcher runs, so the matcher finds its own template arguments
    // next.
    const MatcherIndex index = *matcher_indices++;
    if (index >= kNumTypeMatchers) {
        return "<invalid>";
    }
    return matchers.type_matchers[index]->Describe(this);
}

std::string MatchState::DescribeNextNumber() {
    const MatcherIndex index = *matcher_indices++;
    if (index >= kNumNumberMatchers) {
        return "<invalid>";
    }
    return matchers.number_matchers[index]->Describe(this);
}

TypeMatcher::~TypeMatcher() = default;

NumberMatcher::~NumberMatcher() = default;

}  // namespace vesk::resolver

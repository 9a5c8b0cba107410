#include "vesk/symbol.h"

#include "vesk/builtin/access.h"
#include "vesk/builtin/address_space.h"
#include "vesk/builtin/builtin.h"
#include "vesk/builtin/builtin_value.h"
#include "vesk/builtin/function.h"
#include "vesk/builtin/interpolation_sampling.h"
#include "vesk/builtin/interpolation_type.h"
#include "vesk/builtin/texel_format.h"

namespace vesk {

Symbol::Symbol() = default;

Symbol::Symbol(uint32_t id, vesk::ProgramID program_id, std::string_view name)
    : id_(id), program_id_(program_id), name_view_(name) {
    Classify();
}

Symbol::Symbol(uint32_t id, vesk::ProgramID program_id, std::string_view name, const Symbol& like)
    : id_(id),
      program_id_(program_id),
      name_view_(name),
      builtin_kind_(like.builtin_kind_),
      builtin_enumerant_(like.builtin_enumerant_) {}

void Symbol::Classify() {
    // The word lists do not overlap; the first parser that knows the name decides.
    if (auto fn = builtin::ParseFunction(name_view_); fn != builtin::Function::kNone) {
        builtin_kind_ = BuiltinKind::kFunction;
        builtin_enumerant_ = fn;
    } else if (auto ty = builtin::ParseBuiltin(name_view_); ty != builtin::Builtin::kUndefined) {
        builtin_kind_ = BuiltinKind::kType;
        builtin_enumerant_ = ty;
    } else if (auto bv = builtin::ParseBuiltinValue(name_view_);
               bv != builtin::BuiltinValue::kUndefined) {
        builtin_kind_ = BuiltinKind::kBuiltinValue;
        builtin_enumerant_ = bv;
    } else if (auto as = builtin::ParseAddressSpace(name_view_);
               as != builtin::AddressSpace::kUndefined) {
        builtin_kind_ = BuiltinKind::kAddressSpace;
        builtin_enumerant_ = as;
    } else if (auto tf = builtin::ParseTexelFormat(name_view_);
               tf != builtin::TexelFormat::kUndefined) {
        builtin_kind_ = BuiltinKind::kTexelFormat;
        builtin_enumerant_ = tf;
    } else if (auto ac = builtin::ParseAccess(name_view_); ac != builtin::Access::kUndefined) {
        builtin_kind_ = BuiltinKind::kAccess;
        builtin_enumerant_ = ac;
    } else if (auto it = builtin::ParseInterpolationType(name_view_);
               it != builtin::InterpolationType::kUndefined) {
        builtin_kind_ = BuiltinKind::kInterpolationType;
        builtin_enumerant_ = it;
    } else if (auto is = builtin::ParseInterpolationSampling(name_view_);
               is != builtin::InterpolationSampling::kUndefined) {
        builtin_kind_ = BuiltinKind::kInterpolationSampling;
        builtin_enumerant_ = is;
    }
}

Symbol::BuiltinKind Symbol::KindOf(std::string_view name) {
    return Symbol(0, vesk::ProgramID{}, name).Kind();
}

bool Symbol::operator==(const Symbol& other) const {
    VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(Symbol, program_id_, other.program_id_);
    return id_ == other.id_;
}

bool Symbol::operator!=(const Symbol& other) const {
    VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(Symbol, program_id_, other.program_id_);
    return id_ != other.id_;
}

bool Symbol::operator<(const Symbol& other) const {
    VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(Symbol, program_id_, other.program_id_);
    return id_ < other.id_;
}

std::string Symbol::IdString() const {
    return "$" + std::to_string(id_);
}

}  // namespace vesk

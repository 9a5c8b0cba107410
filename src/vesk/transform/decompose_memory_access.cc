#include "vesk/transform/decompose_memory_access.h"

#include <utility>

#include "vesk/ast/identifier_expression.h"
#include "vesk/clone_context.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/type/f16.h"
#include "vesk/type/f32.h"
#include "vesk/type/i32.h"
#include "vesk/type/u32.h"
#include "vesk/type/vector.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::transform::DecomposeMemoryAccess);
VESK_INSTANTIATE_TYPEINFO(vesk::transform::DecomposeMemoryAccess::Intrinsic);

namespace vesk::transform {
namespace {

using Intrinsic = DecomposeMemoryAccess::Intrinsic;

/// @returns the start of the internal name of `op`
const char* OpPrefix(Intrinsic::Op op) {
    switch (op) {
        case Intrinsic::Op::kLoad:
            return "intrinsic_load_";
        case Intrinsic::Op::kStore:
            return "intrinsic_store_";
        case Intrinsic::Op::kAtomicLoad:
            return "intrinsic_atomic_load_";
        case Intrinsic::Op::kAtomicStore:
            return "intrinsic_atomic_store_";
        case Intrinsic::Op::kAtomicAdd:
            return "intrinsic_atomic_add_";
        case Intrinsic::Op::kAtomicSub:
            return "intrinsic_atomic_sub_";
        case Intrinsic::Op::kAtomicMax:
            return "intrinsic_atomic_max_";
        case Intrinsic::Op::kAtomicMin:
            return "intrinsic_atomic_min_";
        case Intrinsic::Op::kAtomicAnd:
            return "intrinsic_atomic_and_";
        case Intrinsic::Op::kAtomicOr:
            return "intrinsic_atomic_or_";
        case Intrinsic::Op::kAtomicXor:
            return "intrinsic_atomic_xor_";
        case Intrinsic::Op::kAtomicExchange:
            return "intrinsic_atomic_exchange_";
        case Intrinsic::Op::kAtomicCompareExchangeWeak:
            return "intrinsic_atomic_compare_exchange_weak_";
    }
    return "";
}

/// @returns the end of the internal name of `type`
const char* DataTypeText(Intrinsic::DataType type) {
    static constexpr const char* kTexts[] = {"u32",      "f32",      "i32",      "f16",
                                             "vec2_u32", "vec2_f32", "vec2_i32", "vec2_f16",
                                             "vec3_u32", "vec3_f32", "vec3_i32", "vec3_f16",
                                             "vec4_u32", "vec4_f32", "vec4_i32", "vec4_f16"};
    const auto index = static_cast<uint32_t>(type);
    return index < sizeof(kTexts) / sizeof(kTexts[0]) ? kTexts[index] : "";
}

/// @returns 0 to 3 for an exact u32, f32, i32 or f16 type, nothing otherwise
std::optional<uint32_t> ScalarIndex(const type::Type* ty) {
    const utils::TypeInfo* info = &ty->TypeInfo();
    if (info == &utils::TypeInfo::Of<type::U32>()) {
        return 0;
    }
    if (info == &utils::TypeInfo::Of<type::F32>()) {
        return 1;
    }
    if (info == &utils::TypeInfo::Of<type::I32>()) {
        return 2;
    }
    if (info == &utils::TypeInfo::Of<type::F16>()) {
        return 3;
    }
    return std::nullopt;
}

}  // namespace

Intrinsic::Intrinsic(ProgramID pid,
                     ast::NodeID nid,
                     Op o,
                     DataType ty,
                     builtin::AddressSpace as,
                     const ast::IdentifierExpression* buffer)
    : Base(pid, nid, utils::Vector<const ast::IdentifierExpression*, 1>{buffer}),
      op(o),
      type(ty),
      address_space(as) {}

Intrinsic::~Intrinsic() = default;

std::string Intrinsic::InternalName() const {
    std::string name = OpPrefix(op);
    name += builtin::ToString(address_space);
    name += "_";
    name += DataTypeText(type);
    return name;
}

const Intrinsic* Intrinsic::Clone(CloneContext& ctx) const {
    auto* buffer = ctx.Clone(Buffer());
    return ctx.dst->create<Intrinsic>(op, type, address_space, buffer);
}

std::optional<Intrinsic::DataType> DataTypeFor(const type::Type* ty) {
    if (ty == nullptr) {
        return std::nullopt;
    }
    if (auto scalar = ScalarIndex(ty)) {
        return static_cast<Intrinsic::DataType>(*scalar);
    }
    if (auto* vec = ty->As<type::Vector>()) {
        auto el = ScalarIndex(vec->type());
        if (el && vec->Width() >= 2 && vec->Width() <= 4) {
            return static_cast<Intrinsic::DataType>(4 * (vec->Width() - 1) + *el);
        }
    }
    return std::nullopt;
}

DecomposeMemoryAccess::DecomposeMemoryAccess() = default;

DecomposeMemoryAccess::~DecomposeMemoryAccess() = default;

std::optional<Program> DecomposeMemoryAccess::Apply(const Program*,
                                                    const DataMap&,
                                                    DataMap&) const {
    // The rewrite of the buffer accesses is not built yet: say so instead of passing the program
    // on as if nothing needed doing.
    ProgramBuilder b;
    VESK_UNIMPLEMENTED(Transform, b.Diagnostics())
        << "DecomposeMemoryAccess: the rewrite of buffer accesses";
    return Program(std::move(b));
}

}  // namespace vesk::transform

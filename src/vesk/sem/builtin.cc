/*
 * Sorts builtin functions into families through free predicates on the enumerant, which the
 * Builtin methods apply to their stored type. Two predicates test a range of enumerators and so
 * depend on declaration order, while the others name their members. Side effects and the required
 * extension are worked out from these families on demand, not stored per overload.
 */
#include "vesk/sem/builtin.h"

VESK_INSTANTIATE_TYPEINFO(vesk::sem::Builtin);

namespace vesk::sem {

using F = builtin::Function;

bool IsCoarseDerivativeBuiltin(F f) {
    return f == F::kDpdxCoarse || f == F::kDpdyCoarse || f == F::kFwidthCoarse;
}

bool IsFineDerivativeBuiltin(F f) {
    return f == F::kDpdxFine || f == F::kDpdyFine || f == F::kFwidthFine;
}

bool IsDerivativeBuiltin(F f) {
    return f == F::kDpdx || f == F::kDpdy || f == F::kFwidth || IsCoarseDerivativeBuiltin(f) ||
           IsFineDerivativeBuiltin(f);
}

bool IsTextureBuiltin(F f) {
    // The range is inclusive, so a texture enumerant declared outside these two bounds is missed
    // and an unrelated one declared between them is taken in.
    return F::kTextureDimensions <= f && f <= F::kTextureLoad;
}

bool IsImageQueryBuiltin(F f) {
    return f == F::kTextureDimensions || f == F::kTextureNumLayers || f == F::kTextureNumLevels ||
           f == F::kTextureNumSamples;
}

bool IsDataPackingBuiltin(F f) {
    return f == F::kPack2X16Float || f == F::kPack2X16Snorm || f == F::kPack2X16Unorm ||
           f == F::kPack4X8Snorm || f == F::kPack4X8Unorm;
}

bool IsDataUnpackingBuiltin(F f) {
    return f == F::kUnpack2X16Float || f == F::kUnpack2X16Snorm || f == F::kUnpack2X16Unorm ||
           f == F::kUnpack4X8Snorm || f == F::kUnpack4X8Unorm;
}

bool IsBarrierBuiltin(F f) {
    return f == F::kStorageBarrier || f == F::kWorkgroupBarrier;
}

bool IsAtomicBuiltin(F f) {
    // Depends on enumerator order like the texture range: both bounds count as atomic.
    return F::kAtomicLoad <= f && f <= F::kAtomicCompareExchangeWeak;
}

bool IsDP4aBuiltin(F f) {
    return f == F::kDot4I8Packed || f == F::kDot4U8Packed;
}

Builtin::Builtin(builtin::Function type,
                 const type::Type* return_type,
                 utils::VectorRef<const sem::Parameter*> parameters,
                 EvaluationStage eval_stage,
                 PipelineStageSet supported_stages,
                 bool is_deprecated,
                 bool must_use)
    : Base(return_type, std::move(parameters), eval_stage, must_use),
      type_(type),
      supported_stages_(supported_stages),
      is_deprecated_(is_deprecated) {}

Builtin::~Builtin() = default;

const char* Builtin::str() const {
    return builtin::ToString(type_);
}

bool Builtin::HasSideEffects() const {
    // Neither of these is in the atomic range, so the test below would report them as free of side
    // effects.
    if (type_ == F::kWorkgroupUniformLoad || type_ == F::kTextureStore) {
        return true;
    }
    // Among the atomics, just the plain load is exempt: kAtomicStore yields true, kAtomicLoad
    // false.
    return IsAtomic() && type_ != F::kAtomicLoad;
}

builtin::Extension Builtin::RequiredExtension() const {
    if (IsDP4a()) {
        return builtin::Extension::kQuorvaneExperimentalDp4A;
    }
    return builtin::Extension::kUndefined;
}

}  // namespace vesk::sem

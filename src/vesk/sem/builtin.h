#ifndef SRC_VESK_SEM_BUILTIN_H_
#define SRC_VESK_SEM_BUILTIN_H_

#include "vesk/builtin/extension.h"
#include "vesk/builtin/function.h"
#include "vesk/sem/call_target.h"
#include "vesk/sem/pipeline_stage_set.h"

namespace vesk::sem {

/// @returns true for dpdxCoarse, dpdyCoarse and fwidthCoarse
bool IsCoarseDerivativeBuiltin(builtin::Function f);

/// @returns true for dpdxFine, dpdyFine and fwidthFine
bool IsFineDerivativeBuiltin(builtin::Function f);

/// @returns true for every derivative builtin
bool IsDerivativeBuiltin(builtin::Function f);

/// @returns true for the texture builtins, textureDimensions through textureLoad
bool IsTextureBuiltin(builtin::Function f);

/// @returns true for textureDimensions, textureNumLayers, textureNumLevels and textureNumSamples
bool IsImageQueryBuiltin(builtin::Function f);

/// @returns true for the pack builtins
bool IsDataPackingBuiltin(builtin::Function f);

/// @returns true for the unpack builtins
bool IsDataUnpackingBuiltin(builtin::Function f);

/// @returns true for storageBarrier and workgroupBarrier
bool IsBarrierBuiltin(builtin::Function f);

/// @returns true for the atomic builtins, atomicLoad through atomicCompareExchangeWeak
bool IsAtomicBuiltin(builtin::Function f);

/// @returns true for dot4I8Packed and dot4U8Packed
bool IsDP4aBuiltin(builtin::Function f);

/// Builtin is one overload of a builtin function, chosen by the intrinsic table.
class Builtin final : public utils::Castable<Builtin, CallTarget> {
  public:
    /// Constructor
    /// @param type the builtin function
    /// @param return_type the return type
    /// @param parameters the parameters
    /// @param eval_stage the earliest stage at which a call can be evaluated
    /// @param supported_stages the pipeline stages in which the overload may be used
    /// @param is_deprecated true when the overload is deprecated
    /// @param must_use true when the result of a call must be used
    Builtin(builtin::Function type,
            const type::Type* return_type,
            utils::VectorRef<const sem::Parameter*> parameters,
            EvaluationStage eval_stage,
            PipelineStageSet supported_stages,
            bool is_deprecated,
            bool must_use);
    ~Builtin() override;

    /// @returns the builtin function
    builtin::Function Type() const { return type_; }

    /// @returns the pipeline stages in which the overload may be used
    PipelineStageSet SupportedStages() const { return supported_stages_; }

    /// @returns true when the overload is deprecated
    bool IsDeprecated() const { return is_deprecated_; }

    /// @returns the name of the builtin function
    const char* str() const;

    /// @returns true for dpdxCoarse, dpdyCoarse and fwidthCoarse
    bool IsCoarseDerivative() const { return IsCoarseDerivativeBuiltin(type_); }
    /// @returns true for dpdxFine, dpdyFine and fwidthFine
    bool IsFineDerivative() const { return IsFineDerivativeBuiltin(type_); }
    /// @returns true for every derivative builtin
    bool IsDerivative() const { return IsDerivativeBuiltin(type_); }
    /// @returns true for the texture builtins
    bool IsTexture() const { return IsTextureBuiltin(type_); }
    /// @returns true for the image query builtins
    bool IsImageQuery() const { return IsImageQueryBuiltin(type_); }
    /// @returns true for the pack builtins
    bool IsDataPacking() const { return IsDataPackingBuiltin(type_); }
    /// @returns true for the unpack builtins
    bool IsDataUnpacking() const { return IsDataUnpackingBuiltin(type_); }
    /// @returns true for storageBarrier and workgroupBarrier
    bool IsBarrier() const { return IsBarrierBuiltin(type_); }
    /// @returns true for the atomic builtins
    bool IsAtomic() const { return IsAtomicBuiltin(type_); }
    /// @returns true for dot4I8Packed and dot4U8Packed
    bool IsDP4a() const { return IsDP4aBuiltin(type_); }

    /// @returns true for workgroupUniformLoad, textureStore and every atomic builtin but atomicLoad
    bool HasSideEffects() const;

    /// @returns the extension that the builtin needs, kUndefined when none
    builtin::Extension RequiredExtension() const;

  private:
    const builtin::Function type_;
    const PipelineStageSet supported_stages_;
    const bool is_deprecated_;
};

}  // namespace vesk::sem

#endif  // SRC_VESK_SEM_BUILTIN_H_

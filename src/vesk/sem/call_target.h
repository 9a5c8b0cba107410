#ifndef SRC_VESK_SEM_CALL_TARGET_H_
#define SRC_VESK_SEM_CALL_TARGET_H_

#include <cstdint>

#include "vesk/sem/evaluation_stage.h"
#include "vesk/sem/node.h"
#include "vesk/sem/parameter_usage.h"
#include "vesk/utils/vector.h"

// Forward declarations
namespace vesk::type {
class Type;
}  // namespace vesk::type
namespace vesk::sem {
class Parameter;
}  // namespace vesk::sem

namespace vesk::sem {

/// CallTargetSignature is the return type and parameter list of a call target.
struct CallTargetSignature {
    /// Constructor: no return type, no parameters
    CallTargetSignature();

    /// Constructor
    /// @param ret_ty the return type
    /// @param params the parameters in order
    CallTargetSignature(const type::Type* ret_ty, utils::VectorRef<const sem::Parameter*> params);

    /// Copy constructor
    CallTargetSignature(const CallTargetSignature&);

    ~CallTargetSignature();

    /// The type returned; null only in a function before its return type is set
    const type::Type* return_type = nullptr;
    /// The parameters in order
    utils::Vector<const sem::Parameter*, 8> parameters;

    /// @returns the index of the first parameter with the given usage, or -1
    int32_t IndexOf(ParameterUsage usage) const;

    /// @returns the parameter with the given usage, or null
    const sem::Parameter* Parameter(ParameterUsage usage) const;

    /// @returns true when the return types are the same object, and the parameters have, pairwise,
    /// the same type objects and equal usages
    bool operator==(const CallTargetSignature& other) const;

    /// @returns the negation of operator==
    bool operator!=(const CallTargetSignature& other) const { return !(*this == other); }

    /// @returns the hash of the signature, built from the type identities and usages
    uint64_t HashCode() const;
};

/// CallTarget is the base of everything that can be called: functions, builtins, value
/// constructors and value conversions.
class CallTarget : public utils::Castable<CallTarget, Node> {
  public:
    /// Constructor: no return type and no parameters
    /// @param stage the earliest stage at which a call can be evaluated
    /// @param must_use true when the result of a call must be used
    CallTarget(EvaluationStage stage, bool must_use);

    /// Constructor
    /// @param return_type the return type, not null
    /// @param parameters the parameters; each one's owner is set to the new target
    /// @param stage the earliest stage at which a call can be evaluated
    /// @param must_use true when the result of a call must be used
    CallTarget(const type::Type* return_type,
               utils::VectorRef<const sem::Parameter*> parameters,
               EvaluationStage stage,
               bool must_use);

    /// Copy constructor
    CallTarget(const CallTarget&);

    ~CallTarget() override;

    /// @returns the return type
    const type::Type* ReturnType() const { return signature_.return_type; }

    /// @returns the parameters in order
    const utils::Vector<const sem::Parameter*, 8>& Parameters() const {
        return signature_.parameters;
    }

    /// @returns the signature
    const CallTargetSignature& Signature() const { return signature_; }

    /// @returns the earliest stage at which a call can be evaluated
    EvaluationStage Stage() const { return stage_; }

    /// @returns true when the result of a call must be used
    bool MustUse() const { return must_use_; }

    /// Sets the return type
    void SetReturnType(const type::Type* ty) { signature_.return_type = ty; }

    /// Sets the owner of `parameter` to this target and appends it
    void AddParameter(sem::Parameter* parameter);

  private:
    CallTargetSignature signature_;
    EvaluationStage stage_;
    bool must_use_;
};

}  // namespace vesk::sem

#endif  // SRC_VESK_SEM_CALL_TARGET_H_

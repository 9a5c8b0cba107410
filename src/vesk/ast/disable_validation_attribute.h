#ifndef SRC_VESK_AST_DISABLE_VALIDATION_ATTRIBUTE_H_
#define SRC_VESK_AST_DISABLE_VALIDATION_ATTRIBUTE_H_

#include <cstdint>
#include <string>

#include "vesk/ast/internal_attribute.h"

namespace vesk::ast {

/// The kind of validation that a DisableValidationAttribute turns off.
enum class ValidationKind : uint32_t {
    /// The function is allowed to have no body
    kFunctionHasNoBody = 0,
    /// The variable may share its binding point with another
    kBindingPointCollision,
    /// The address space of the declaration is not checked
    kIgnoreAddressSpace,
    /// The entry point parameter needs no IO attributes
    kEntryPointParameter,
    /// The function parameter may be of an otherwise disallowed address space
    kFunctionParameter,
    /// The stride attribute is allowed where it otherwise is not
    kIgnoreStride,
    /// Pointer arguments are not checked to be whole-variable pointers
    kIgnoreInvalidPointerArgument,
    /// Pointer aliasing is not checked
    kIgnorePointerAliasing,
    /// Structure member restrictions are not checked
    kIgnoreStructMember,
};

/// An internal attribute that tells the validator to skip one check for the declaration that
/// carries it.
class DisableValidationAttribute
    : public utils::Castable<DisableValidationAttribute, InternalAttribute> {
  public:
    /// Destroyed with its allocator without running its destructor: it holds no resources
    using DestroyedWithoutDestructor = DisableValidationAttribute;

    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param val the validation to disable
    DisableValidationAttribute(ProgramID pid, NodeID nid, ValidationKind val);

    /// Destructor
    ~DisableValidationAttribute() override;

    /// @returns the name of the disabled validation, such as
    /// "disable_validation__function_has_no_body"; "<invalid>" for an unknown kind
    std::string InternalName() const override;

    /// Clones this node into `ctx.dst`.
    /// @param ctx the clone context
    /// @return the newly cloned node
    const DisableValidationAttribute* Clone(CloneContext& ctx) const override;

    /// The validation that is disabled
    const ValidationKind validation;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_DISABLE_VALIDATION_ATTRIBUTE_H_

/*
 * Maps each kind of skipped check to a fixed internal name and copies the attribute. The kind is
 * the only state: InternalName() derives its text from it, and Clone() passes nothing else to the
 * new node.
 */
#include "vesk/ast/disable_validation_attribute.h"

#include "vesk/clone_context.h"
#include "vesk/program_builder.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::DisableValidationAttribute);

namespace vesk::ast {

// The base receives an empty list of identifier expressions, as this attribute refers to no
// identifiers. There is no source parameter either.
DisableValidationAttribute::DisableValidationAttribute(ProgramID pid,
                                                       NodeID nid,
                                                       ValidationKind val)
    : Base(pid, nid, utils::VectorRef<const IdentifierExpression*>{}), validation(val) {}

DisableValidationAttribute::~DisableValidationAttribute() = default;

std::string DisableValidationAttribute::InternalName() const {
    // The switch has no default label, so a compiler that warns about unhandled enumerators can
    // point out a kind added without a name here.
    switch (validation) {
        case ValidationKind::kFunctionHasNoBody:
            return "disable_validation__function_has_no_body";
        case ValidationKind::kBindingPointCollision:
            return "disable_validation__binding_point_collision";
        case ValidationKind::kIgnoreAddressSpace:
            return "disable_validation__ignore_address_space";
        case ValidationKind::kEntryPointParameter:
            return "disable_validation__entry_point_parameter";
        case ValidationKind::kFunctionParameter:
            return "disable_validation__function_parameter";
        case ValidationKind::kIgnoreStride:
            return "disable_validation__ignore_stride";
        case ValidationKind::kIgnoreInvalidPointerArgument:
            return "disable_validation__ignore_invalid_pointer_argument";
        case ValidationKind::kIgnorePointerAliasing:
            return "disable_validation__ignore_pointer_aliasing";
        case ValidationKind::kIgnoreStructMember:
            return "disable_validation__ignore_struct_member";
    }
    // Reached by a value outside the enumeration. The kinds run from 0 to 8, so a ValidationKind
    // cast from 9 ends up here.
    return "<invalid>";
}

const DisableValidationAttribute* DisableValidationAttribute::Clone(CloneContext& ctx) const {
    // Internal attributes carry no Source, so the copy has none either.
    return ctx.dst->Create<DisableValidationAttribute>(validation);
}

}  // namespace vesk::ast

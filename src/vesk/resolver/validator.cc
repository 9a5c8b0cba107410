#include "vesk/resolver/validator.h"

#include "vesk/ast/attribute.h"
#include "vesk/ast/disable_validation_attribute.h"
#include "vesk/diag/diagnostic.h"
#include "vesk/program_builder.h"
#include "vesk/source.h"

namespace vesk::resolver {

Validator::Validator(ProgramBuilder* builder,
                     SemHelper& helper,
                     const EnabledExtensions& enabled_extensions,
                     const AtomicCompositeInfo& atomic_composite_info,
                     ValidStorageLayouts& valid_storage_layouts)
    : symbols_(builder->Symbols()),
      diagnostics_(builder->Diagnostics()),
      sem_(helper),
      enabled_extensions_(enabled_extensions),
      atomic_composite_info_(atomic_composite_info),
      valid_storage_layouts_(valid_storage_layouts) {
    // The outermost scope always holds a severity for every rule, so a lookup of
    // either rule finds one.
    severity_stack_.Set(builtin::CoreDiagnosticRule::kDerivativeUniformity,
                        builtin::DiagnosticSeverity::kError);
    severity_stack_.Set(builtin::NamespacedDiagnosticRule::kUnreachableCode,
                        builtin::DiagnosticSeverity::kWarning);
}

Validator::~Validator() = default;

void Validator::AddError(std::string_view msg, const Source& source) const {
    diagnostics_.AddError(diag::System::Resolver, msg, source);
}

void Validator::AddWarning(std::string_view msg, const Source& source) const {
    diagnostics_.AddWarning(diag::System::Resolver, msg, source);
}

void Validator::AddNote(std::string_view msg, const Source& source) const {
    diagnostics_.AddNote(diag::System::Resolver, msg, source);
}

bool Validator::AddDiagnostic(builtin::DiagnosticRule rule,
                              std::string_view msg,
                              const Source& source) const {
    auto severity = severity_stack_.Get(rule);
    switch (severity) {
        case builtin::DiagnosticSeverity::kOff:
            return true;
        case builtin::DiagnosticSeverity::kError:
            AddError(msg, source);
            return false;
        case builtin::DiagnosticSeverity::kInfo:
            AddNote(msg, source);
            return true;
        default:
            AddWarning(msg, source);
            return true;
    }
}

bool Validator::IsValidationEnabled(utils::VectorRef<const ast::Attribute*> attributes,
                                    ast::ValidationKind validation) const {
    for (auto* attribute : attributes) {
        // Only the disable-validation attribute itself counts, not derived classes.
        if (&attribute->TypeInfo() == &utils::TypeInfo::Of<ast::DisableValidationAttribute>() &&
            static_cast<const ast::DisableValidationAttribute*>(attribute)->validation ==
                validation) {
            return false;
        }
    }
    return true;
}

bool Validator::IsValidationDisabled(utils::VectorRef<const ast::Attribute*> attributes,
                                     ast::ValidationKind validation) const {
    return !IsValidationEnabled(attributes, validation);
}

const ast::Statement* Validator::EnclosingContinuing(bool, const sem::Statement*) const {
    return nullptr;
}

bool Validator::ConflictingDiagnosticControls(utils::VectorRef<const ast::DiagnosticControl*>,
                                              std::string_view) const {
    return true;
}

bool Validator::Assignment(const ast::Statement*, const type::Type*) const {
    return true;
}

bool Validator::IncrementDecrementStatement(const ast::IncrementDecrementStatement*) const {
    return true;
}

bool Validator::Return(const ast::ReturnStatement*,
                       const type::Type*,
                       const type::Type*,
                       const sem::Statement*) const {
    return true;
}

bool Validator::SwitchStatement(const ast::SwitchStatement*) const {
    return true;
}

bool Validator::BreakStatement(const sem::Statement*, const sem::Statement*) const {
    return true;
}

bool Validator::BreakIfStatement(const sem::BreakIfStatement*, const sem::Statement*) const {
    return true;
}

bool Validator::ContinueStatement(const sem::Statement*, const sem::Statement*) const {
    return true;
}

bool Validator::IfStatement(const sem::IfStatement*) const {
    return true;
}

bool Validator::LoopStatement(const sem::LoopStatement*) const {
    return true;
}

bool Validator::ForLoopStatement(const sem::ForLoopStatement*) const {
    return true;
}

bool Validator::WhileStatement(const sem::WhileStatement*) const {
    return true;
}

bool Validator::CheckUnreachableCode(utils::VectorRef<const ast::Statement*>) const {
    return true;
}

}  // namespace vesk::resolver

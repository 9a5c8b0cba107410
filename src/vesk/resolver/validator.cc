// Copyright 2026 The vesk Authors
//
// The validator's frame (diagnostics, rule severities, diagnostic controls, disabled checks) and
// its statement rules: reachability, break, continue, loops, if, break-if, return, switch,
// assignment and increment / decrement.

#include "vesk/resolver/validator.h"

#include <string>

#include "vesk/ast/accessor_expression.h"
#include "vesk/ast/assignment_statement.h"
#include "vesk/ast/attribute.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/break_if_statement.h"
#include "vesk/ast/case_selector.h"
#include "vesk/ast/case_statement.h"
#include "vesk/ast/compound_assignment_statement.h"
#include "vesk/ast/const.h"
#include "vesk/ast/diagnostic_control.h"
#include "vesk/ast/diagnostic_rule_name.h"
#include "vesk/ast/disable_validation_attribute.h"
#include "vesk/ast/for_loop_statement.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/if_statement.h"
#include "vesk/ast/increment_decrement_statement.h"
#include "vesk/ast/let.h"
#include "vesk/ast/override.h"
#include "vesk/ast/parameter.h"
#include "vesk/ast/phony_expression.h"
#include "vesk/ast/return_statement.h"
#include "vesk/ast/switch_statement.h"
#include "vesk/ast/while_statement.h"
#include "vesk/builtin/diagnostic_severity.h"
#include "vesk/constant/value.h"
#include "vesk/diag/diagnostic.h"
#include "vesk/program_builder.h"
#include "vesk/resolver/resolver_internal.h"
#include "vesk/resolver/sem_helper.h"
#include "vesk/sem/block_statement.h"
#include "vesk/sem/break_if_statement.h"
#include "vesk/sem/for_loop_statement.h"
#include "vesk/sem/if_statement.h"
#include "vesk/sem/loop_statement.h"
#include "vesk/sem/switch_statement.h"
#include "vesk/sem/value_expression.h"
#include "vesk/sem/variable.h"
#include "vesk/sem/while_statement.h"
#include "vesk/source.h"
#include "vesk/type/abstract_numeric.h"
#include "vesk/type/bool.h"
#include "vesk/type/pointer.h"
#include "vesk/type/reference.h"
#include "vesk/type/sampler.h"
#include "vesk/type/texture.h"
#include "vesk/utils/ice.h"
#include "vesk/utils/string_stream.h"

namespace vesk::resolver {

namespace {

/// The most clauses a switch statement may have.
constexpr size_t kMaxSwitchClauses = 16383;

/// @returns the syntax-tree statement of a semantic statement
const ast::Statement* AstStatementOf(const sem::Statement* stmt) {
    // A null statement gives null, and so does a declaration that is not a syntax-tree statement.
    // Callers can therefore pass the result of Parent() straight in and compare the answer with
    // another pointer.
    return stmt ? stmt->Declaration()->As<ast::Statement>() : nullptr;
}

/// @returns true when the type of `cond` is bool once a reference is removed
bool IsBoolCondition(const sem::ValueExpression* cond) {
    // A missing condition counts as not bool. The for and while checks must therefore test for
    // null first, since their condition may be left out, while the if and break-if checks rely on
    // a missing one being rejected. A reference to bool is accepted.
    return cond && IsExactly<type::Bool>(cond->Type()->UnwrapRef());
}

}  // namespace

// Diagnostics go to the builder's own list, and the helper and the three tables are supplied by
// the caller.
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

// Only records the message under the Resolver system. It neither stops validation nor returns a
// status, so each check must return false itself after calling it.
void Validator::AddError(std::string_view msg, const Source& source) const {
    diagnostics_.AddError(diag::System::Resolver, msg, source);
}

void Validator::AddWarning(std::string_view msg, const Source& source) const {
    diagnostics_.AddWarning(diag::System::Resolver, msg, source);
}

void Validator::AddNote(std::string_view msg, const Source& source) const {
    diagnostics_.AddNote(diag::System::Resolver, msg, source);
}

// Reports a message whose severity the user can change. The result tells the caller whether to go
// on: it is false only when the rule is currently an error, so a silenced, informational or
// warning report does not fail validation.
bool Validator::AddDiagnostic(builtin::DiagnosticRule rule,
                              std::string_view msg,
                              const Source& source) const {
    // The lookup depends on the severities that the constructor puts in the outermost scope.
    // Without them, a rule that no control mentions would have no entry to find.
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
        // A warning takes this path, as does any severity without a case of its own, so an
        // unexpected value is still reported rather than dropped.
        default:
            AddWarning(msg, source);
            return true;
    }
}

// Scans the attributes for one that turns off exactly this kind of validation. An empty list
// leaves the check enabled, and an attribute that disables a different kind has no effect. The
// exact type test comes first because the static_cast after it is valid only once that test has
// passed.
bool Validator::IsValidationEnabled(utils::VectorRef<const ast::Attribute*> attributes,
                                    ast::ValidationKind validation) const {
    for (auto* attribute : attributes) {
        // Only the disable-validation attribute itself counts, not derived classes.
        if (IsExactly<ast::DisableValidationAttribute>(attribute) &&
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

// Finds two controls in the same list that give one rule different severities. Repeating a rule
// with the same severity is allowed. `use` ends the error text, naming what kind of control was
// being checked. Only the first conflict is reported.
bool Validator::ConflictingDiagnosticControls(
    utils::VectorRef<const ast::DiagnosticControl*> controls,
    std::string_view use) const {
    if (controls.Length() < 2) {
        return true;  // one control cannot conflict
    }
    // The first control met for each rule name, keyed by {category, name}. A rule name without a
    // category has the empty symbol as its category.
    utils::Hashmap<std::pair<Symbol, Symbol>, const ast::DiagnosticControl*, 8> first;
    for (const ast::DiagnosticControl* control : controls) {
        const ast::DiagnosticRuleName* rule = control->rule_name;
        // The category is part of the key, so `a.x` and plain `x` are different rules and may have
        // different severities.
        std::pair<Symbol, Symbol> key{rule->category ? rule->category->symbol : Symbol(),
                                      rule->name->symbol};
        // Add keeps the existing entry when the key is already present and hands back a pointer to
        // it. Later controls are thus compared with the first one: for severities off, off, error,
        // the second matches and the third conflicts with the first.
        auto added = first.Add(key, control);
        if (added || added.value == nullptr) {
            continue;
        }
        const ast::DiagnosticControl* previous = *added.value;
        if (previous->severity != control->severity) {
            AddError("conflicting diagnostic " + std::string(use), rule->source);
            utils::StringStream note;
            note << "severity of '" << rule->String() << "' set to '" << previous->severity
                 << "' here";
            AddNote(note.str(), previous->rule_name->source);
            return false;
        }
    }
    return true;
}

// Walks up from the current statement to find the continuing part that holds it, or returns null
// if there is none. With `stop_at_loop` the search ends at the nearest loop, which suits break and
// continue because they act on that loop. Without it the search passes through inner loops, which
// suits return because it leaves all of them.
const ast::Statement* Validator::EnclosingContinuing(
    bool stop_at_loop,
    const sem::Statement* current_statement) const {
    // The parent chain is as deep as the nesting of statements, which the resolver bounds.
    for (const sem::Statement* s = current_statement; s != nullptr;) {
        // A continuing block lies inside its loop statement, so walking upward meets the block
        // first. Arriving at the loop itself means the start was elsewhere in the loop, such as in
        // its body.
        if (stop_at_loop && IsExactly<sem::LoopStatement>(s)) {
            return nullptr;
        }
        if (IsExactly<sem::LoopContinuingBlockStatement>(s)) {
            return AstStatementOf(s);
        }
        const sem::Statement* parent = s->Parent();
        if (parent == nullptr) {
            return nullptr;
        }
        // A for-loop's continuing part is recognised by position rather than by type: the child
        // just climbed from must be the very statement that the loop stores as its continuing.
        // This has to be tested on the parent while `s` still names that child.
        if (auto* for_loop = AsExactly<sem::ForLoopStatement>(parent)) {
            if (for_loop->Declaration()->continuing == s->Declaration()) {
                return for_loop->Declaration()->continuing;
            }
            // The child is some other part of the for-loop, such as its body, so this loop is the
            // nearest one and the statement is not in its continuing part.
            if (stop_at_loop) {
                return nullptr;
            }
        }
        // A while loop has no continuing part to compare with, so reaching one simply ends a
        // search limited to the nearest loop.
        if (stop_at_loop && IsExactly<sem::WhileStatement>(parent)) {
            return nullptr;
        }
        s = parent;
    }
    return nullptr;
}

// -- Control flow -----------------------------------------------------------------------------

bool Validator::CheckUnreachableCode(utils::VectorRef<const ast::Statement*> stmts) const {
    // Statements are checked in order and the first unreachable one decides the result. In
    // `return; a; b;` only `a` is reported, which avoids one message for every statement after it.
    // The result follows the rule's severity, so with the default warning the list still passes.
    for (const ast::Statement* stmt : stmts) {
        auto* sem_stmt = sem_.Get<sem::Statement>(stmt);
        if (sem_stmt == nullptr) {
            return false;
        }
        if (!sem_stmt->IsReachable()) {
            return AddDiagnostic(builtin::NamespacedDiagnosticRule::kUnreachableCode,
                                 "code is unreachable", stmt->source);
        }
    }
    return true;
}

// Two conditions must hold: something around the statement can be broken out of, and the statement
// is not in the continuing part of its nearest loop. The first is checked first, so a stray break
// gets the more basic message.
bool Validator::BreakStatement(const sem::Statement* stmt,
                               const sem::Statement* current_statement) const {
    // The statement itself or an ancestor must be a loop body or a switch case.
    bool in_loop_or_case = false;
    for (const sem::Statement* s = stmt; s != nullptr; s = s->Parent()) {
        if (IsExactly<sem::LoopBlockStatement>(s) || IsExactly<sem::CaseStatement>(s)) {
            in_loop_or_case = true;
            break;
        }
    }
    const Source& source = stmt->Declaration()->source;
    if (!in_loop_or_case) {
        AddError("break statement must be in a loop or switch case", source);
        return false;
    }
    // Being inside a loop is not enough, because leaving from a continuing part has its own
    // statement, break-if, which the message suggests.
    if (EnclosingContinuing(/* stop_at_loop */ true, current_statement) != nullptr) {
        AddError(
            "`break` must not be used to exit from a continuing block. Use `break-if` instead.",
            source);
        return false;
    }
    return true;
}

// The continuing test runs before the search for a loop body, so a continue inside a continuing
// part gets the specific message rather than the general one about loops.
bool Validator::ContinueStatement(const sem::Statement* stmt,
                                  const sem::Statement* current_statement) const {
    const Source& source = stmt->Declaration()->source;
    if (auto* continuing = EnclosingContinuing(/* stop_at_loop */ true, current_statement)) {
        AddError("continuing blocks must not contain a continue statement", source);
        const ast::Statement* parent = AstStatementOf(stmt->Parent());
        // The note is left out when it would add nothing: when the continue is itself the
        // continuing statement of a for-loop, or sits directly in the continuing block. Nested
        // deeper, for example in an `if` there, the block may be far away and is pointed out.
        if (continuing != stmt->Declaration() && continuing != parent) {
            AddNote("see continuing block here", continuing->source);
        }
        return false;
    }
    // Unlike break, a switch case does not count here, so a continue in a switch needs a loop body
    // further out.
    for (const sem::Statement* s = stmt; s != nullptr; s = s->Parent()) {
        if (IsExactly<sem::LoopBlockStatement>(s)) {
            return true;
        }
    }
    AddError("continue statement must be in a loop", source);
    return false;
}

bool Validator::LoopStatement(const sem::LoopStatement* stmt) const {
    // An empty behavior set means control can neither fall out of the loop nor leave it in another
    // way, so the loop can never finish. Behaviors must have been computed before this is called.
    if (stmt->Behaviors().Empty()) {
        AddError("loop does not exit", stmt->Declaration()->source.Begin());
        return false;
    }
    return true;
}

bool Validator::ForLoopStatement(const sem::ForLoopStatement* stmt) const {
    if (stmt->Behaviors().Empty()) {
        AddError("for-loop does not exit", stmt->Declaration()->source.Begin());
        return false;
    }
    // The condition of a for-loop is optional, so a null one is accepted here and only a condition
    // that is present must be bool.
    if (auto* cond = stmt->Condition(); cond && !IsBoolCondition(cond)) {
        AddError("for-loop condition must be bool, got " + sem_.TypeName(cond->Type()),
                 cond->Declaration()->source);
        return false;
    }
    return true;
}

bool Validator::WhileStatement(const sem::WhileStatement* stmt) const {
    if (stmt->Behaviors().Empty()) {
        AddError("while does not exit", stmt->Declaration()->source.Begin());
        return false;
    }
    if (auto* cond = stmt->Condition(); cond && !IsBoolCondition(cond)) {
        AddError("while condition must be bool, got " + sem_.TypeName(cond->Type()),
                 cond->Declaration()->source);
        return false;
    }
    return true;
}

// Requires a bool condition and a place at the very end of a loop's continuing block. The search
// upward starts from `current_statement`, while the position test uses `stmt`.
bool Validator::BreakIfStatement(const sem::BreakIfStatement* stmt,
                                 const sem::Statement* current_statement) const {
    auto* cond = stmt->Condition();
    if (!IsBoolCondition(cond)) {
        AddError("break-if statement condition must be bool, got " +
                     (cond ? sem_.TypeName(cond->Type()) : std::string("<unknown>")),
                 cond ? cond->Declaration()->source : stmt->Declaration()->source);
        return false;
    }
    for (const sem::Statement* s = current_statement; s != nullptr; s = s->Parent()) {
        // Reaching the loop before any continuing block means the break-if is elsewhere in that
        // loop. Stopping here keeps an outer loop's continuing block from being taken for its own.
        if (IsExactly<sem::LoopStatement>(s)) {
            break;
        }
        if (IsExactly<sem::LoopContinuingBlockStatement>(s)) {
            auto* block = s->Declaration()->As<ast::BlockStatement>();
            // The comparison is with the block's own last statement, so nesting fails too: for a
            // break-if inside an `if` that ends the block, Last() is the `if` and the error is
            // reported.
            if (block && block->Last() == stmt->Declaration()) {
                return true;
            }
            AddError("break-if must be the last statement in a continuing block",
                     stmt->Declaration()->source);
            AddNote("see continuing block here", s->Declaration()->source);
            return false;
        }
    }
    AddError("break-if must be in a continuing block", stmt->Declaration()->source);
    return false;
}

bool Validator::IfStatement(const sem::IfStatement* stmt) const {
    auto* cond = stmt->Condition();
    // Because a missing condition also fails this test, the message and its location must cope
    // with null: the type is then printed as `<unknown>` and the whole statement is marked.
    if (!IsBoolCondition(cond)) {
        AddError("if statement condition must be bool, got " +
                     (cond ? sem_.TypeName(cond->Type()) : std::string("<unknown>")),
                 cond ? cond->Declaration()->source : stmt->Declaration()->source);
        return false;
    }
    return true;
}

// -- Return, switch, assignment, increment and decrement --------------------------------------

bool Validator::Return(const ast::ReturnStatement* ret,
                       const type::Type* func_type,
                       const type::Type* ret_type,
                       const sem::Statement* current_statement) const {
    // Types are compared by pointer, which relies on equal types sharing one object. Only the
    // function's type has a reference removed, so the caller must pass a `ret_type` that is no
    // longer a reference, or it cannot match.
    if (func_type->UnwrapRef() != ret_type) {
        AddError("return statement type must match its function return type, returned '" +
                     sem_.TypeName(ret_type) + "', expected '" + sem_.TypeName(func_type) + "'",
                 ret->source);
        return false;
    }

    // The search does not stop at loops: a return in a loop nested in an outer continuing block
    // would still leave that outer block, so it is rejected as well.
    auto* continuing = EnclosingContinuing(/* stop_at_loop */ false, current_statement);
    if (continuing == nullptr) {
        return true;
    }
    AddError("continuing blocks must not contain a return statement", ret->source);
    const ast::Statement* parent =
        current_statement ? AstStatementOf(current_statement->Parent()) : nullptr;
    // As with continue, the note appears only when the return is neither the continuing statement
    // itself nor directly inside it.
    if (continuing != ret && continuing != parent) {
        AddNote("see continuing block here", continuing->source);
    }
    return false;
}

// Checks run from cheap and general to detailed: number of clauses, selector type, then each case
// selector in source order, and last the presence of a default. The first failure ends the check,
// so at most one error is reported per switch.
bool Validator::SwitchStatement(const ast::SwitchStatement* s) const {
    // The limit is inclusive: 16383 clauses pass and 16384 fail.
    if (s->body.Length() > kMaxSwitchClauses) {
        AddError("switch statement has " + std::to_string(s->body.Length()) +
                     " case selectors, max is " + std::to_string(kMaxSwitchClauses),
                 s->source);
        return false;
    }

    const type::Type* cond_ty = sem_.ValueTypeOf(s->condition);
    // No error is added here, only failure is returned. The same holds below for a clause without
    // semantic information.
    if (cond_ty == nullptr) {
        return false;
    }
    if (!cond_ty->IsIntegerScalar()) {
        AddError("switch statement selector expression must be of a scalar integer type",
                 s->condition->source);
        return false;
    }

    // Signedness matters only for printing a duplicate value, since signed and unsigned values are
    // stored in the same 32-bit key.
    const bool is_signed = cond_ty->IsSignedIntegerScalar();
    const sem::CaseSelector* default_selector = nullptr;
    utils::Hashmap<uint32_t, Source, 8> selectors;
    for (const ast::CaseStatement* clause : s->body) {
        auto* case_stmt = sem_.Get<sem::CaseStatement>(clause);
        if (case_stmt == nullptr) {
            return false;
        }
        for (const sem::CaseSelector* selector : case_stmt->Selectors()) {
            const Source& source = selector->Declaration()->source;
            // A default selector has no value to compare, so it is handled before the value is
            // read and never enters the map. It can share a clause with ordinary selectors, which
            // is why it is looked for per selector and not per clause.
            if (selector->IsDefault()) {
                if (default_selector != nullptr) {
                    AddError("switch statement must have exactly one default clause", source);
                    AddNote("previous default case", default_selector->Declaration()->source);
                    return false;
                }
                default_selector = selector;
                continue;
            }

            const constant::Value* value = selector->Value();
            // An exact type match is required, without conversion. It also protects the map:
            // signed -1 and unsigned 4294967295 have the same 32 bits and would look like
            // duplicates if both types could get in.
            if (value->Type() != cond_ty) {
                AddError(
                    "the case selector values must have the same type as the selector "
                    "expression.",
                    source);
                return false;
            }

            // The map covers the whole switch, so a value repeated in another clause is caught as
            // well as one repeated in the same clause.
            const uint32_t key = value->ValueAs<u32>();
            auto added = selectors.Add(key, source);
            if (!added) {
                // Converts the key back to what the user wrote. With a signed selector the key
                // 4294967295 is printed as -1, and with an unsigned one it is printed unchanged.
                const std::string text =
                    is_signed ? std::to_string(static_cast<int32_t>(key)) : std::to_string(key);
                AddError("duplicate switch case '" + text + "'", source);
                if (added.value != nullptr) {
                    AddNote("previous case declared here", *added.value);
                }
                return false;
            }
        }
    }

    // This can be decided only after all clauses are seen, because the default may stand anywhere
    // in the switch.
    if (default_selector == nullptr) {
        AddError("switch statement must have a default clause", s->source);
        return false;
    }
    return true;
}

// Handles plain and compound assignment. The target is either `_`, which accepts a set of value
// types, or a reference whose store type, constructibility and access are checked in turn.
// Anything else is an error, followed by notes where the cause is known. `rhs_ty` is supplied by
// the caller and must not be null, as it is dereferenced unchecked. For a compound assignment it
// is this type, not that of the right operand, that is compared with the target.
bool Validator::Assignment(const ast::Statement* a, const type::Type* rhs_ty) const {
    const ast::Expression* lhs = nullptr;
    const ast::Expression* rhs = nullptr;
    if (auto* assign = AsExactly<ast::AssignmentStatement>(a)) {
        lhs = assign->lhs;
        rhs = assign->rhs;
    } else if (auto* compound = AsExactly<ast::CompoundAssignmentStatement>(a)) {
        lhs = compound->lhs;
        rhs = compound->rhs;
    } else {
        // Reaching this is a mistake by the caller and not in the user's program, so it is raised
        // as an internal error.
        VESK_INTERNAL_ERROR(Resolver, diagnostics_) << "invalid assignment statement";
        return false;
    }

    // This comes before the reference check because `_` names no storage and would otherwise be
    // rejected as a target.
    if (IsExactly<ast::PhonyExpression>(lhs)) {
        // A phony assignment evaluates its right-hand side and discards the value.
        const type::Type* ty = rhs_ty->UnwrapRef();
        if (ty->IsConstructible() || ty->Is<type::Pointer>() || ty->Is<type::Texture>() ||
            ty->Is<type::Sampler>() || ty->Is<type::AbstractNumeric>()) {
            return true;
        }
        AddError("cannot assign '" + sem_.TypeName(rhs_ty) +
                     "' to '_'. '_' can only be assigned a constructible, pointer, texture or "
                     "sampler type",
                 rhs->source);
        return false;
    }

    auto* lhs_sem = sem_.Get<sem::Expression>(lhs);
    if (lhs_sem == nullptr) {
        return false;
    }
    auto* lhs_value = lhs_sem->As<sem::ValueExpression>();
    // An expression that is not a value has no type here, so it skips the reference branch and
    // ends in the general error below.
    const type::Type* lhs_ty = lhs_value ? lhs_value->Type() : nullptr;

    if (auto* ref = AsExactly<type::Reference>(lhs_ty)) {
        const type::Type* store_ty = ref->StoreType();
        // The right-hand side may itself be a reference, as in `a = b` with two variables, so its
        // reference is removed before the comparison. The message still prints both full types.
        if (store_ty != rhs_ty->UnwrapRef()) {
            AddError(
                "cannot assign '" + sem_.TypeName(rhs_ty) + "' to '" + sem_.TypeName(lhs_ty) + "'",
                a->source);
            return false;
        }
        if (!store_ty->IsConstructible()) {
            AddError("storage type of assignment must be constructible", a->source);
            return false;
        }
        // Access is checked last, so a read-only target with a mismatched type is reported for the
        // type first.
        if (ref->Access() == builtin::Access::kRead) {
            AddError("cannot store into a read-only type '" + sem_.RawTypeName(lhs_ty) + "'",
                     a->source);
            return false;
        }
        return true;
    }

    // The left-hand side has no storage. Explain why when it names an immutable declaration,
    // directly or through member and index accessors.
    AddError("cannot assign to " + sem_.DescribeExpression(lhs_sem), lhs->source);
    const ast::Expression* root = lhs;
    // Each step moves to the object being accessed. For `a.b[1]` the walk goes from the index to
    // the member and ends at `a`, whose declaration explains why nothing inside it can be changed.
    while (auto* accessor = root->As<ast::AccessorExpression>()) {
        root = accessor->object;
    }
    if (IsExactly<ast::IdentifierExpression>(root)) {
        auto* root_sem = sem_.Get<sem::Expression>(root);
        if (auto* user = AsExactly<sem::VariableUser>(root_sem)) {
            const ast::Variable* decl = user->Variable()->Declaration();
            // Stays null for other kinds of declaration, in which case the error stands without a
            // note.
            const char* note = nullptr;
            if (IsExactly<ast::Let>(decl)) {
                note = "'let' variables are immutable";
            } else if (IsExactly<ast::Const>(decl)) {
                note = "'const' variables are immutable";
            } else if (IsExactly<ast::Override>(decl)) {
                note = "'override' variables are immutable";
            } else if (IsExactly<ast::Parameter>(decl)) {
                note = "parameters are immutable";
            }
            if (note != nullptr) {
                AddNote(note, root->source);
                sem_.NoteDeclaredHere(decl);
            }
        }
    }
    return false;
}

// First rejects operands that directly name a declaration that cannot change, for a clearer
// message, then applies the general rules: a reference, to an integer scalar, that is not
// read-only.
bool Validator::IncrementDecrementStatement(const ast::IncrementDecrementStatement* stmt) const {
    const ast::Expression* lhs = stmt->lhs;
    auto* lhs_sem = sem_.Get<sem::Expression>(lhs);
    if (lhs_sem == nullptr) {
        return false;
    }

    // Only a bare name is matched. Unlike Assignment, this does not look through accessors, so
    // `p.x++` on a parameter `p` moves on to the reference test.
    if (auto* user = AsExactly<sem::VariableUser>(lhs_sem)) {
        const ast::Variable* decl = user->Variable()->Declaration();
        const char* error = nullptr;
        if (IsExactly<ast::Parameter>(decl)) {
            error = "cannot modify function parameter";
        } else if (IsExactly<ast::Let>(decl)) {
            error = "cannot modify 'let'";
        } else if (IsExactly<ast::Override>(decl)) {
            error = "cannot modify 'override'";
        }
        if (error != nullptr) {
            AddError(error, lhs->source);
            AddNote("'" + decl->name->symbol.Name() + "' is declared here:", decl->source);
            return false;
        }
    }

    auto* lhs_value = lhs_sem->As<sem::ValueExpression>();
    const type::Type* lhs_ty = lhs_value ? lhs_value->Type() : nullptr;
    auto* ref = AsExactly<type::Reference>(lhs_ty);
    // Without a reference there is no storage to update. This also catches immutable declarations
    // not named above, as well as expressions with no value type.
    if (ref == nullptr) {
        AddError("cannot modify value of type '" +
                     (lhs_ty ? sem_.TypeName(lhs_ty) : std::string("<unknown>")) + "'",
                 lhs->source);
        return false;
    }
    // The store type is tested, not the reference, because the operation reads and rewrites the
    // stored value. Floats, vectors and other non-integer types are refused here.
    if (!ref->StoreType()->IsIntegerScalar()) {
        AddError(std::string(stmt->increment ? "increment" : "decrement") +
                     " statement can only be applied to an integer scalar",
                 lhs->source);
        return false;
    }
    if (ref->Access() == builtin::Access::kRead) {
        AddError("cannot modify read-only type '" + sem_.RawTypeName(lhs_ty) + "'", stmt->source);
        return false;
    }
    return true;
}

}  // namespace vesk::resolver

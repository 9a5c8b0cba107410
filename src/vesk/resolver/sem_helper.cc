/*
 * Turns what the resolver recorded about syntax nodes into type names, descriptions and
 * diagnostics. A wrong-kind report describes the resolved expression, adds an error at its source,
 * then follows the name back to its declaration for a note. ValueTypeOf enters that path when an
 * expression turns out not to be a value. Messages end up in the diagnostics of the one builder
 * that also holds the semantic table, so entries must be recorded before they are asked for here.
 * A missing entry raises an internal error, while a misused expression gives an ordinary one.
 */
#include "vesk/resolver/sem_helper.h"

#include "vesk/ast/alias.h"
#include "vesk/ast/const.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/let.h"
#include "vesk/ast/override.h"
#include "vesk/ast/parameter.h"
#include "vesk/ast/struct.h"
#include "vesk/ast/var.h"
#include "vesk/builtin/access.h"
#include "vesk/builtin/address_space.h"
#include "vesk/builtin/builtin_value.h"
#include "vesk/builtin/interpolation_sampling.h"
#include "vesk/builtin/interpolation_type.h"
#include "vesk/builtin/texel_format.h"
#include "vesk/program_builder.h"
#include "vesk/sem/builtin_enum_expression.h"
#include "vesk/sem/function.h"
#include "vesk/sem/function_expression.h"
#include "vesk/sem/info.h"
#include "vesk/sem/struct.h"
#include "vesk/sem/type_expression.h"
#include "vesk/sem/value_expression.h"
#include "vesk/sem/variable.h"
#include "vesk/source.h"
#include "vesk/type/type.h"
#include "vesk/utils/ice.h"
#include "vesk/utils/string_stream.h"

namespace vesk::resolver {

namespace {

/// @returns "<kind> '<enumerator>'" for a builtin enumerant expression
template <typename ENUM>
std::string DescribeEnum(const char* kind, ENUM value) {
    // The value is printed with its own stream operator, so one template serves different enums. A
    // kind of "access" and a value that prints as read give "access 'read'".
    utils::StringStream out;
    out << kind << " '" << value << "'";
    return out.str();
}

}  // namespace

// `builder` must not be null, since its semantic table is fetched here, and it must outlive the
// helper, which keeps only a pointer to it and a reference to the table.
SemHelper::SemHelper(ProgramBuilder* builder) : builder_(builder), info_(builder->Sem()) {}

SemHelper::~SemHelper() = default;

// Get comes here both when a node has no entry and when its entry is not of the requested class,
// so the message can also mean that the wrong class was asked for.
void SemHelper::ErrorNoSemInfo(const ast::Node* ast) const {
    auto ice = VESK_INTERNAL_ERROR(Resolver, builder_->Diagnostics());
    // Null is handled apart because the full message reads the node's type name and source.
    if (ast == nullptr) {
        ice << "AST node '<null>' had no semantic info";
        return;
    }
    ice << "AST node '" << ast->TypeInfo().name << "' had no semantic info\n"
        << "At: " << ast->source << "\n"
        << "Pointer: " << static_cast<const void*>(ast);
}

// For ref<private, i32, read_write> this gives "i32", where RawTypeName gives the whole reference.
std::string SemHelper::TypeName(const type::Type* ty) const {
    return ty ? ty->UnwrapRef()->FriendlyName() : "<null>";
}

std::string SemHelper::RawTypeName(const type::Type* ty) const {
    return ty ? ty->FriendlyName() : "<null>";
}

// Null has two causes, each already reported: Get raised an internal error for a missing entry, or
// ReportNotAValue told the user. A caller need not report again. The returned type may still be a
// reference, as it is not unwrapped.
const type::Type* SemHelper::ValueTypeOf(const ast::Expression* expr) const {
    auto* sem = Get<sem::Expression>(expr);
    if (sem == nullptr) {
        return nullptr;
    }
    if (auto* value = sem->As<sem::ValueExpression>()) {
        return value->Type();
    }
    ReportNotAValue(sem);
    return nullptr;
}

std::string SemHelper::DescribeExpression(const sem::Expression* expr) const {
    if (expr == nullptr) {
        VESK_INTERNAL_ERROR(Resolver, builder_->Diagnostics())
            << "unhandled sem::Expression type: <null>";
        return "<unknown>";
    }
    // Tested ahead of the general value case, so a named variable is described by its declaration,
    // as in "const 'c'", and not by its type.
    if (auto* user = expr->As<sem::VariableUser>()) {
        const ast::Variable* decl = user->Variable()->Declaration();
        // Stays "variable" when there is no declaration or its class matches none below. Without a
        // declaration the name is empty too, giving "variable ''".
        const char* kind = "variable";
        if (decl) {
            if (IsExactly<ast::Var>(decl)) {
                kind = "var";
            } else if (IsExactly<ast::Let>(decl)) {
                kind = "let";
            } else if (IsExactly<ast::Const>(decl)) {
                kind = "const";
            } else if (IsExactly<ast::Parameter>(decl)) {
                kind = "parameter";
            } else if (IsExactly<ast::Override>(decl)) {
                kind = "override";
            }
        }
        std::string name = decl ? decl->name->symbol.Name() : std::string();
        return std::string(kind) + " '" + name + "'";
    }
    if (auto* value = expr->As<sem::ValueExpression>()) {
        return "value expression of type '" + RawTypeName(value->Type()) + "'";
    }
    if (auto* type_expr = expr->As<sem::TypeExpression>()) {
        return "type '" + RawTypeName(type_expr->Type()) + "'";
    }
    if (auto* fn_expr = expr->As<sem::FunctionExpression>()) {
        return "function '" + fn_expr->Function()->Declaration()->name->symbol.Name() + "'";
    }
    // Every enum is a separate template instance and needs its own cast. An enum without a branch
    // falls through to the internal error at the end.
    if (auto* e = expr->As<sem::BuiltinEnumExpression<builtin::Access>>()) {
        return DescribeEnum("access", e->Value());
    }
    if (auto* e = expr->As<sem::BuiltinEnumExpression<builtin::AddressSpace>>()) {
        return DescribeEnum("address space", e->Value());
    }
    if (auto* e = expr->As<sem::BuiltinEnumExpression<builtin::BuiltinValue>>()) {
        return DescribeEnum("builtin value", e->Value());
    }
    if (auto* e = expr->As<sem::BuiltinEnumExpression<builtin::InterpolationSampling>>()) {
        return DescribeEnum("interpolation sampling", e->Value());
    }
    if (auto* e = expr->As<sem::BuiltinEnumExpression<builtin::InterpolationType>>()) {
        return DescribeEnum("interpolation type", e->Value());
    }
    if (auto* e = expr->As<sem::BuiltinEnumExpression<builtin::TexelFormat>>()) {
        return DescribeEnum("texel format", e->Value());
    }
    VESK_INTERNAL_ERROR(Resolver, builder_->Diagnostics())
        << "unhandled sem::Expression type: " << expr->TypeInfo().name;
    // The placeholder lets a caller still finish its message after the internal error.
    return "<unknown>";
}

// With a const `c` and "type" the message is "cannot use const 'c' as type". A null `expr` is
// tolerated: the description becomes "<unknown>", the error has an empty source and no note
// follows.
void SemHelper::ReportWrongExpressionKind(const sem::Expression* expr,
                                          std::string_view expected_kind) const {
    std::string msg = "cannot use " + DescribeExpression(expr) + " as ";
    // Appended separately because std::string has no `+` for a string_view in the C++ standards
    // before C++26.
    msg += expected_kind;
    const ast::Expression* node = expr ? expr->Declaration() : nullptr;
    AddError(msg, node ? node->source : Source{});
    NoteDeclaredHere(node);
}

// Works in two steps: `node` is first moved from a use to the declaration it refers to, then the
// class of that declaration picks the word in the note. A node that is itself a declaration passes
// the first step unchanged.
void SemHelper::NoteDeclaredHere(const ast::Node* node) const {
    if (node == nullptr) {
        return;
    }
    auto* entry = Get(node);
    if (entry == nullptr) {
        return;
    }
    if (auto* user = entry->As<sem::VariableUser>()) {
        node = user->Variable()->Declaration();
    } else if (auto* type_expr = entry->As<sem::TypeExpression>()) {
        // Only struct types lead back to a declaration here. For a type such as f32 `node` stays
        // the expression, matches no class below and gets no note.
        if (auto* str = type_expr->Type(); str && IsExactly<sem::Struct>(str)) {
            node = static_cast<const sem::Struct*>(str)->Declaration();
        }
    } else if (auto* fn_expr = entry->As<sem::FunctionExpression>()) {
        node = fn_expr->Function()->Declaration();
    }
    // Checked again because the step above may have replaced `node` with a null declaration.
    if (node == nullptr) {
        return;
    }

    // Captures `node` by reference, so the note is placed at the declaration found above and not
    // at the use.
    auto note = [&](const char* kind, const ast::Identifier* name) {
        AddNote(std::string(kind) + " '" + name->symbol.Name() + "' declared here", node->source);
    };
    // The exact class test is what makes each static_cast below valid.
    if (IsExactly<ast::Struct>(node)) {
        note("struct", static_cast<const ast::Struct*>(node)->name);
    } else if (IsExactly<ast::Alias>(node)) {
        note("alias", static_cast<const ast::Alias*>(node)->name);
    } else if (IsExactly<ast::Var>(node)) {
        note("var", static_cast<const ast::Var*>(node)->name);
    } else if (IsExactly<ast::Let>(node)) {
        note("let", static_cast<const ast::Let*>(node)->name);
    } else if (IsExactly<ast::Override>(node)) {
        note("override", static_cast<const ast::Override*>(node)->name);
    } else if (IsExactly<ast::Const>(node)) {
        note("const", static_cast<const ast::Const*>(node)->name);
    } else if (IsExactly<ast::Parameter>(node)) {
        note("parameter", static_cast<const ast::Parameter*>(node)->name);
    } else if (IsExactly<ast::Function>(node)) {
        note("function", static_cast<const ast::Function*>(node)->name);
    }
}

// The general error comes first, so the hint reads as a note to it. Writing `f32` where a value is
// wanted gives "cannot use type 'f32' as value" and then the hint.
void SemHelper::ReportNotAValue(const sem::Expression* expr) const {
    ReportWrongExpressionKind(expr, "value");
    if (expr == nullptr || !expr->Is<sem::TypeExpression>()) {
        return;
    }
    if (auto* ident = expr->Declaration()->As<ast::IdentifierExpression>()) {
        // A zero-width range just after the identifier, where the '()' would go.
        Source hint(Source::Range(ident->source.range.end), ident->source.file);
        AddNote("are you missing '()' for value constructor?", hint);
    }
}

// Can be const although it adds to the diagnostics, because only the builder behind the pointer
// changes.
void SemHelper::AddError(std::string_view msg, const Source& source) const {
    builder_->Diagnostics().AddError(diag::System::Resolver, msg, source);
}

void SemHelper::AddWarning(std::string_view msg, const Source& source) const {
    builder_->Diagnostics().AddWarning(diag::System::Resolver, msg, source);
}

// Call this after the error or warning it explains, as the callers here do, so that it follows
// that message in the output.
void SemHelper::AddNote(std::string_view msg, const Source& source) const {
    builder_->Diagnostics().AddNote(diag::System::Resolver, msg, source);
}

}  // namespace vesk::resolver

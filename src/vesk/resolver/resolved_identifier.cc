/*
 * Turns a resolved identifier into the quoted phrase that names its kind and spelling.
 * Declarations are told apart by their AST class, and builtin enumerants by asking one accessor
 * after another until one returns something other than its fallback. The held variant has a single
 * alternative, so at most one of these checks can succeed. Whatever matches none of them is
 * reported as an internal error and described as "<unknown>".
 */
#include "vesk/resolver/resolved_identifier.h"

#include "vesk/ast/const.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/let.h"
#include "vesk/ast/override.h"
#include "vesk/ast/parameter.h"
#include "vesk/ast/type_decl.h"
#include "vesk/ast/var.h"
#include "vesk/utils/ice.h"
#include "vesk/utils/string_stream.h"

namespace vesk::resolver {

namespace {

/// @returns "<kind> '<value>'", the value written by its printer
template <typename T>
std::string Describe(const char* kind, const T& value) {
    utils::StringStream out;
    out << kind << " '" << value << "'";
    return out.str();
}

}  // namespace

std::string ResolvedIdentifier::String(diag::List& diagnostics) const {
    // A held null pointer fails this test like an absent node, so it ends in the internal error at
    // the bottom.
    if (auto* node = Node()) {
        // As also accepts derived classes, so a struct and an alias both read as "type"; the
        // checks below demand the exact class.
        if (auto* type_decl = node->As<ast::TypeDecl>()) {
            return Describe("type", type_decl->name->symbol.NameView());
        }
        const char* kind = nullptr;
        if (IsExactly<ast::Var>(node)) {
            kind = "var";
        } else if (IsExactly<ast::Let>(node)) {
            kind = "let";
        } else if (IsExactly<ast::Const>(node)) {
            kind = "const";
        } else if (IsExactly<ast::Override>(node)) {
            kind = "override";
        } else if (IsExactly<ast::Parameter>(node)) {
            kind = "parameter";
        }
        // Set only for the five variable classes above, which is what makes the cast to
        // ast::Variable valid.
        if (kind) {
            return Describe(kind, static_cast<const ast::Variable*>(node)->name->symbol.NameView());
        }
        if (IsExactly<ast::Function>(node)) {
            return Describe("function",
                            static_cast<const ast::Function*>(node)->name->symbol.NameView());
        }
        VESK_UNREACHABLE(Resolver, diagnostics) << "unhandled ast::Node: " << node->TypeInfo().name;
        return "<unknown>";
    }
    if (auto fn = BuiltinFunction(); fn != builtin::Function::kNone) {
        return Describe("builtin function", fn);
    }
    if (auto ty = Builtin(); ty != builtin::Builtin::kUndefined) {
        return Describe("builtin type", ty);
    }
    if (auto value = BuiltinValue(); value != builtin::BuiltinValue::kUndefined) {
        return Describe("builtin value", value);
    }
    if (auto access = Access(); access != builtin::Access::kUndefined) {
        return Describe("access", access);
    }
    if (auto space = AddressSpace(); space != builtin::AddressSpace::kUndefined) {
        return Describe("address space", space);
    }
    if (auto type = InterpolationType(); type != builtin::InterpolationType::kUndefined) {
        return Describe("interpolation type", type);
    }
    if (auto sampling = InterpolationSampling();
        sampling != builtin::InterpolationSampling::kUndefined) {
        return Describe("interpolation sampling", sampling);
    }
    if (auto format = TexelFormat(); format != builtin::TexelFormat::kUndefined) {
        return Describe("texel format", format);
    }
    if (auto* unresolved = Unresolved()) {
        return "unresolved identifier '" + unresolved->name + "'";
    }
    // Also reached when an enumerant equals its accessor's fallback, for instance a held
    // Access::kUndefined.
    VESK_UNREACHABLE(Resolver, diagnostics) << "unhandled ResolvedIdentifier";
    return "<unknown>";
}

}  // namespace vesk::resolver

// Copyright 2026 The vesk Authors

#include "vesk/transform/unshadow_builtins.h"

#include <utility>

#include "vesk/ast/entry_point_name_attribute.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/module.h"
#include "vesk/ast/templated_identifier.h"
#include "vesk/ast/type_decl.h"
#include "vesk/ast/variable.h"
#include "vesk/clone_context.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/sem/info.h"
#include "vesk/sem/value_expression.h"
#include "vesk/sem/variable.h"
#include "vesk/utils/hashmap.h"
#include "vesk/utils/hashset.h"

VESK_INSTANTIATE_TYPEINFO(vesk::transform::UnshadowBuiltins);
VESK_INSTANTIATE_TYPEINFO(vesk::transform::UnshadowBuiltins::Config);

namespace vesk::transform {
namespace {

/// @returns true when a declaration named `name` must be renamed: at module scope every builtin
/// word; inside a function the words that generated code writes in function bodies (builtin
/// values and interpolation words only appear in attributes, which are resolved outside).
bool HidesBuiltin(const Symbol& name, bool module_scope) {
    switch (name.Kind()) {
        case Symbol::BuiltinKind::kNone:
            return false;
        case Symbol::BuiltinKind::kBuiltinValue:
        case Symbol::BuiltinKind::kInterpolationType:
        case Symbol::BuiltinKind::kInterpolationSampling:
            return module_scope;
        case Symbol::BuiltinKind::kFunction:
        case Symbol::BuiltinKind::kType:
        case Symbol::BuiltinKind::kAddressSpace:
        case Symbol::BuiltinKind::kTexelFormat:
        case Symbol::BuiltinKind::kAccess:
            return true;
    }
    return true;
}

}  // namespace

UnshadowBuiltins::Config::Config(bool rename) : rename_entry_points(rename) {}
UnshadowBuiltins::Config::Config(const Config&) = default;
UnshadowBuiltins::Config::~Config() = default;
UnshadowBuiltins::Config& UnshadowBuiltins::Config::operator=(const Config&) = default;

/// The working state of one Apply() call.
struct UnshadowBuiltins::State {
    /// A declaration to rename
    struct Found {
        /// The name of the declaration
        const ast::Identifier* name;
        /// The function when the declaration is an entry point
        const ast::Function* entry_point;
        /// The semantic variable of a parameter or function-scope declaration, else null
        const sem::Variable* local;
    };

    /// The source program
    const Program* const src;
    /// Whether entry points are renamed
    const bool rename_entry_points;

    /// The fresh names of the renamed module-scope declarations, by their source name
    utils::Hashmap<Symbol, Symbol, 8> globals;
    /// The fresh names of the renamed parameters and function-scope declarations
    utils::Hashmap<const sem::Variable*, Symbol, 8> locals;
    /// The source names of every renamed declaration
    utils::Hashset<Symbol, 8> renamed_names;

    State(const Program* program, bool rename_entry)
        : src(program), rename_entry_points(rename_entry) {}

    /// @returns the new program, or nothing when no declaration hides a builtin word
    std::optional<Program> Run(const DataMap& inputs) {
        // Nothing is made before a declaration to rename is found. SurveyCleanups() asks the
        // same of each declaration: a change of what is renamed goes into RenamedGlobalName()
        // or RenamesLocal().
        utils::Vector<Found, 8> found;
        for (const ast::Node* decl : src->AST().GlobalDeclarations()) {
            if (const ast::Identifier* name = RenamedGlobalName(decl, rename_entry_points)) {
                auto* func = decl->As<ast::Function>();
                found.Push(Found{name, func && func->IsEntryPoint() ? func : nullptr, nullptr});
            }
        }
        for (const sem::Node* node : src->SemNodes().Objects()) {
            const sem::Variable* var = AsExactly<sem::LocalVariable>(node);
            if (var == nullptr) {
                var = AsExactly<sem::Parameter>(node);
            }
            if (var != nullptr && RenamesLocal(var)) {
                found.Push(Found{var->Declaration()->name, nullptr, var});
            }
        }
        if (found.IsEmpty()) {
            return std::nullopt;
        }

        // Every source name is registered in the destination first, so the fresh names are
        // free in the whole program.
        ProgramBuilder b;
        CloneContext ctx{&b, src, /* premap_symbols */ true};
        for (const Found& decl : found) {
            const Symbol fresh = b.Symbols().New(decl.name->symbol.NameView());
            renamed_names.Add(decl.name->symbol);
            ctx.Replace(decl.name, b.create<ast::Identifier>(decl.name->source, fresh));
            if (decl.local != nullptr) {
                locals.Add(decl.local, fresh);
                continue;
            }
            globals.Add(decl.name->symbol, fresh);
            if (decl.entry_point != nullptr && !HasEntryPointName(decl.entry_point)) {
                // The writers give the entry point the name it was declared with.
                ctx.InsertBack(decl.entry_point->attributes,
                               b.create<ast::EntryPointNameAttribute>(decl.name->symbol.Name()));
            }
        }

        auto use = [&b](const ast::IdentifierExpression* expr, Symbol fresh) {
            return b.create<ast::IdentifierExpression>(
                expr->source, b.create<ast::Identifier>(expr->identifier->source, fresh));
        };
        ctx.ReplaceAll([&](const ast::IdentifierExpression* expr) -> const ast::Expression* {
            const ast::Identifier* ident = expr->identifier;
            if (!renamed_names.Contains(ident->symbol) || ident->Is<ast::TemplatedIdentifier>()) {
                return nullptr;
            }
            // A use of a parameter or function-scope declaration names that declaration,
            // whatever the module declares under the same name.
            if (auto* sem_expr = src->Sem().Get<sem::ValueExpression>(expr)) {
                if (auto* user = sem_expr->Unwrap()->As<sem::VariableUser>()) {
                    const sem::Variable* var = user->Variable();
                    if (IsExactly<sem::LocalVariable>(var) || IsExactly<sem::Parameter>(var)) {
                        const Symbol* fresh = locals.Find(var);
                        return fresh ? use(expr, *fresh) : nullptr;
                    }
                }
            }
            // Any other use names the module-scope declaration, which hides the builtin in the
            // whole module.
            const Symbol* fresh = globals.Find(ident->symbol);
            return fresh ? use(expr, *fresh) : nullptr;
        });

        ctx.Clone();
        return Transform::ResolveOutput(std::move(b), inputs);
    }

    /// @returns true when `func` already carries the name it was declared with
    static bool HasEntryPointName(const ast::Function* func) {
        for (const ast::Attribute* attr : func->attributes) {
            if (attr->Is<ast::EntryPointNameAttribute>()) {
                return true;
            }
        }
        return false;
    }
};

const ast::Identifier* UnshadowBuiltins::RenamedGlobalName(const ast::Node* decl,
                                                           bool rename_entry_points) {
    const ast::Identifier* name = nullptr;
    if (auto* func = decl->As<ast::Function>()) {
        if (func->IsEntryPoint() && !rename_entry_points) {
            return nullptr;
        }
        name = func->name;
    } else if (auto* var = decl->As<ast::Variable>()) {
        name = var->name;
    } else if (auto* type_decl = decl->As<ast::TypeDecl>()) {
        name = type_decl->name;
    }
    return name != nullptr && HidesBuiltin(name->symbol, /* module_scope */ true) ? name : nullptr;
}

bool UnshadowBuiltins::RenamesLocal(const sem::Variable* var) {
    const ast::Variable* decl = var->Declaration();
    return decl != nullptr && HidesBuiltin(decl->name->symbol, /* module_scope */ false);
}

UnshadowBuiltins::UnshadowBuiltins() = default;

UnshadowBuiltins::~UnshadowBuiltins() = default;

std::optional<Program> UnshadowBuiltins::Apply(const Program* src,
                                               const DataMap& inputs,
                                               DataMap&) const {
    const Config* cfg = inputs.Get<Config>();
    State state(src, cfg == nullptr || cfg->rename_entry_points);
    return state.Run(inputs);
}

}  // namespace vesk::transform

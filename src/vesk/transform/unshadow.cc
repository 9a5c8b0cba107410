/*
 * Renames function-scope variables and parameters that hide an outer name by cloning the program
 * with replacements. Find() collects them from the semantic nodes, and Apply() declines before
 * building any State when there are none. Otherwise Run() registers one replacement per
 * declaration and one for identifier expressions, and the clone then calls them. The two meet in
 * `fresh_names`: rebuilding a declaration adds its entry, and each later use looks it up, so a
 * declaration has to be cloned before its uses.
 */
#include "vesk/transform/unshadow.h"

#include <utility>

#include "vesk/ast/attribute.h"
#include "vesk/ast/const.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/let.h"
#include "vesk/ast/parameter.h"
#include "vesk/ast/var.h"
#include "vesk/clone_context.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/sem/info.h"
#include "vesk/sem/value_expression.h"
#include "vesk/sem/variable.h"
#include "vesk/utils/hashmap.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::transform::Unshadow);

namespace vesk::transform {

/// The working state of one Apply() call.
struct Unshadow::State {
    /// The source program
    const Program* const src;
    /// The destination
    ProgramBuilder b;
    /// The clone context
    CloneContext ctx{&b, src, true};

    // Members are initialized in the order of their declaration, so `src` and `b` must stay above
    // `ctx`, which is built from both.
    explicit State(const Program* program) : src(program) {}

    /// The variables that shadow another
    using Shadowing = vesk::utils::Vector<const sem::Variable*, 8>;

    /// @returns the variables of `program` that shadow another, in node order. Found before a
    /// state (with its builder) is made: most programs have none. SurveyCleanups() finds the
    /// same variables with Renames(): a change of what is renamed goes into Renames().
    static Shadowing Find(const Program& program) {
        Shadowing found;
        for (const sem::Node* node : program.SemNodes().Objects()) {
            // The exact type tests leave out module-scope variables, which have no enclosing scope
            // to hide a name of.
            if (auto* local = AsExactly<sem::LocalVariable>(node)) {
                if (Renames(local)) {
                    found.Push(local);
                }
            } else if (auto* param = AsExactly<sem::Parameter>(node)) {
                if (Renames(param)) {
                    found.Push(param);
                }
            }
        }
        return found;
    }

    /// @returns the new program, with each of `shadowing` (from Find()) renamed
    Program Run(const Shadowing& shadowing, const DataMap& inputs) {
        // Keyed by variable rather than by name, as several declarations may share a name. Both
        // callbacks hold it by reference, so it has to live until ctx.Clone() returns.
        vesk::utils::Hashmap<const sem::Variable*, Symbol, 8> fresh_names;
        for (const sem::Variable* var : shadowing) {
            // The callback runs during the clone, after this loop has ended, which is why `var` is
            // captured by value.
            ctx.Replace(var->Declaration(), [this, var, &fresh_names]() -> const ast::Variable* {
                return RebuildWithNewName(var, fresh_names);
            });
        }

        ctx.ReplaceAll(
            [this, &fresh_names](const ast::IdentifierExpression* ident) -> const ast::Expression* {
                auto* sem_expr = src->Sem().Get<sem::ValueExpression>(ident);
                if (sem_expr == nullptr) {
                    // Null means no replacement, so the identifier is cloned as it stands.
                    return nullptr;
                }
                auto* user = AsExactly<sem::VariableUser>(sem_expr->Unwrap());
                if (user == nullptr) {
                    return nullptr;
                }
                // In `let a = 1; { let a = a + 1; }` the inner `a` gets a fresh name, but the `a`
                // in its initializer resolves to the outer variable, which has no entry, and keeps
                // its name.
                if (Symbol* renamed = fresh_names.Find(user->Variable())) {
                    return b.Expr(b.Ident(*renamed));
                }
                return nullptr;
            });

        ctx.Clone();
        // Moves the builder out, so a State serves a single Run().
        return Transform::ResolveOutput(std::move(b), inputs);
    }

    /// @returns a copy of the declaration of `var` under a fresh name, recorded in `fresh_names`
    const ast::Variable* RebuildWithNewName(
        const sem::Variable* var,
        vesk::utils::Hashmap<const sem::Variable*, Symbol, 8>& fresh_names) {
        const ast::Variable* decl = var->Declaration();
        Symbol name = b.Symbols().New(decl->name->symbol.Name());
        // Recorded while the declaration is being rebuilt, ahead of the statements after it that
        // use the variable.
        fresh_names.Add(var, name);

        const Source& source = decl->source;
        // A declaration without a written type gets an empty one, so its type is still inferred
        // from the initializer.
        ast::Type type = decl->type ? ctx.Clone(decl->type) : ast::Type{};
        const ast::Expression* init = ctx.Clone(decl->initializer);
        auto attrs = ctx.Clone(decl->attributes);
        const ast::Identifier* ident = b.Ident(name);

        // Each kind is rebuilt as itself, since only `var` carries an address space and an access
        // mode. A further kind of function-scope declaration would need its own branch, or it ends
        // in the internal error below.
        if (auto* v = AsExactly<ast::Var>(decl)) {
            return b.create<ast::Var>(source, ident, type, ctx.Clone(v->declared_address_space),
                                      ctx.Clone(v->declared_access), init, std::move(attrs));
        }
        if (IsExactly<ast::Let>(decl)) {
            return b.create<ast::Let>(source, ident, type, init, std::move(attrs));
        }
        if (IsExactly<ast::Const>(decl)) {
            return b.create<ast::Const>(source, ident, type, init, std::move(attrs));
        }
        if (IsExactly<ast::Parameter>(decl)) {
            return b.create<ast::Parameter>(source, ident, type, std::move(attrs));
        }
        VESK_INTERNAL_ERROR(Transform, b.Diagnostics())
            << "unexpected variable type: " << decl->TypeInfo().name;
        return nullptr;
    }
};

bool Unshadow::Renames(const sem::LocalVariable* var) {
    return var->Shadows() != nullptr;
}

// A parameter without a declaration has no node to replace, and RebuildWithNewName() dereferences
// the declaration.
bool Unshadow::Renames(const sem::Parameter* param) {
    return param->Shadows() != nullptr && param->Declaration() != nullptr;
}

Unshadow::Unshadow() = default;

Unshadow::~Unshadow() = default;

std::optional<Program> Unshadow::Apply(const Program* src, const DataMap& inputs, DataMap&) const {
    const State::Shadowing shadowing = State::Find(*src);
    if (shadowing.IsEmpty()) {
        return std::nullopt;
    }
    State state(src);
    return state.Run(shadowing, inputs);
}

// Uses the same search as Apply(), so the two agree on whether there is work; the cost is another
// walk over the semantic nodes.
Transform::Work Unshadow::HasWork(const Program* src, const DataMap&) const {
    return State::Find(*src).IsEmpty() ? Work::kNone : Work::kSome;
}

Aspects Unshadow::HasWorkReads() const {
    // Must be widened if Renames() ever comes to depend on something that expanding compound
    // assignments changes.
    return kAllAspects & ~kCompoundAssignments;
}

}  // namespace vesk::transform

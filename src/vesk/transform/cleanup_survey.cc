// Copyright 2026 The vesk Authors

#include "vesk/transform/cleanup_survey.h"

#include "vesk/ast/module.h"
#include "vesk/ast/parameter.h"
#include "vesk/ast/statement.h"
#include "vesk/ast/unary_op_expression.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/sem/info.h"
#include "vesk/sem/variable.h"
#include "vesk/transform/remove_unreachable_statements.h"
#include "vesk/transform/simplify_pointers.h"
#include "vesk/transform/unshadow.h"
#include "vesk/transform/unshadow_builtins.h"

namespace vesk::transform {

namespace {

/// Records in `work` what the steps that rename variables find for `var`, the semantic variable
/// of a parameter or of a function-scope declaration.
template <typename SEM>
void SurveyVariable(const SEM* var, CleanupWork& work) {
    work.unshadow |= Unshadow::Renames(var);
    work.unshadow_builtins |= UnshadowBuiltins::RenamesLocal(var);
}

}  // namespace

CleanupWork SurveyCleanups(const Program& program, bool rename_entry_points) {
    CleanupWork work;
    for (const ast::Node* decl : program.AST().GlobalDeclarations()) {
        if (UnshadowBuiltins::RenamedGlobalName(decl, rename_entry_points) != nullptr) {
            work.unshadow_builtins = true;
            break;
        }
    }

    // UnshadowBuiltins and Unshadow look at the semantic variables of parameters and
    // function-scope declarations. The resolver makes those for the ast::Parameter and
    // ast::VariableDeclStatement nodes of the program only, and records each for its
    // declaration, so they are found from these nodes.
    const sem::Info& sem = program.Sem();
    for (const ast::Node* node : program.ASTNodes().Objects()) {
        if (auto* unary = AsExactly<ast::UnaryOpExpression>(node)) {
            work.simplify_pointers |= SimplifyPointers::IsFoldablePair(unary);
            continue;
        }
        if (auto* param = AsExactly<ast::Parameter>(node)) {
            if (auto* sem_param = AsExactly<sem::Parameter>(sem.Get(param))) {
                SurveyVariable(sem_param, work);
            }
            continue;
        }
        auto* stmt = node->As<ast::Statement>();
        if (stmt == nullptr) {
            continue;
        }
        work.remove_unreachable_statements |=
            RemoveUnreachableStatements::IsUnreachable(program, stmt);
        if (auto* decl = AsExactly<ast::VariableDeclStatement>(stmt)) {
            work.simplify_pointers |= SimplifyPointers::IsPointerLet(program, decl);
            if (auto* local = AsExactly<sem::LocalVariable>(sem.Get(decl->variable))) {
                SurveyVariable(local, work);
            }
        }
    }
    return work;
}

}  // namespace vesk::transform

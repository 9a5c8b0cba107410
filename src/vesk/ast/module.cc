/*
 * Keeps a module's declarations twice: in one list in declaration order, and in a second list
 * chosen by kind. BinGlobalDeclaration picks the kind list for the constructor,
 * AddGlobalDeclaration and Copy, while the typed adders already know theirs and write to both
 * lists directly. Within a kind, both lists keep the same relative order, so a new way of adding
 * must place the node alike in both. Clone makes an empty module in the destination and leaves the
 * rest to Copy.
 */
#include "vesk/ast/module.h"

#include <utility>

#include "vesk/ast/const_assert.h"
#include "vesk/ast/diagnostic_directive.h"
#include "vesk/ast/enable.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/type_decl.h"
#include "vesk/ast/variable.h"
#include "vesk/clone_context.h"
#include "vesk/diag/diagnostic.h"
#include "vesk/program_builder.h"
#include "vesk/program_id.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::Module);

namespace vesk::ast {

Module::Module(ProgramID pid, NodeID nid, const Source& src) : Base(pid, nid, src) {}

Module::Module(ProgramID pid,
               NodeID nid,
               const Source& src,
               utils::VectorRef<const Node*> global_decls)
    : Base(pid, nid, src), global_declarations_(std::move(global_decls)) {
    diag::List diags;
    for (auto* decl : global_declarations_) {
        // A null entry keeps its place in global_declarations_ but goes into no kind list and,
        // unlike in AddGlobalDeclaration, is not reported.
        if (decl) {
            BinGlobalDeclaration(decl, diags);
        }
    }
}

Module::~Module() = default;

const TypeDecl* Module::LookupType(Symbol sym) const {
    for (auto* ty : type_decls_) {
        // The test on `ty` is needed because AddTypeDecl appends even a null that failed its
        // assertion.
        if (ty && ty->name && ty->name->symbol == sym) {
            return ty;
        }
    }
    return nullptr;
}

void Module::AddGlobalDeclaration(const Node* decl) {
    diag::List diags;
    BinGlobalDeclaration(decl, diags);
    // Pushed whatever the binning found: after one null and one node of an unknown kind, this list
    // has grown by two and the kind lists by none.
    global_declarations_.Push(decl);
}

void Module::BinGlobalDeclaration(const Node* decl, diag::List& diags) {
    if (!decl) {
        VESK_INTERNAL_ERROR(AST, diags) << "Unknown global declaration type";
        return;
    }
    // As accepts derived classes, so an Alias and a Struct both land in type_decls_, just as an
    // Override and a Var share global_variables_ below. Each branch returns, so a declaration
    // enters at most one kind list.
    if (auto* type = decl->As<TypeDecl>()) {
        VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, type, program_id);
        type_decls_.Push(type);
        return;
    }
    if (auto* func = AsExactly<Function>(decl)) {
        VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, func, program_id);
        functions_.Push(func);
        return;
    }
    if (auto* var = decl->As<Variable>()) {
        VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, var, program_id);
        global_variables_.Push(var);
        return;
    }
    if (auto* diagnostic = AsExactly<DiagnosticDirective>(decl)) {
        VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, diagnostic, program_id);
        diagnostic_directives_.Push(diagnostic);
        return;
    }
    if (auto* enable = AsExactly<Enable>(decl)) {
        VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, enable, program_id);
        enables_.Push(enable);
        return;
    }
    if (auto* assertion = AsExactly<ConstAssert>(decl)) {
        VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, assertion, program_id);
        const_asserts_.Push(assertion);
        return;
    }
    // Reached by a node of none of the classes above, such as a statement. A new kind of
    // declaration needs a branch here and a Clear() in Copy.
    VESK_INTERNAL_ERROR(AST, diags) << "Unknown global declaration type";
}

void Module::AddDiagnosticDirective(const DiagnosticDirective* directive) {
    VESK_NODE_ASSERT(directive);
    VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, directive, program_id);
    global_declarations_.Push(directive);
    diagnostic_directives_.Push(directive);
}

void Module::AddEnable(const Enable* enable) {
    VESK_NODE_ASSERT(enable);
    VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, enable, program_id);
    global_declarations_.Push(enable);
    enables_.Push(enable);
}

void Module::AddLeadingEnable(const Enable* enable) {
    VESK_NODE_ASSERT(enable);
    VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, enable, program_id);
    // Index 0 in both lists keeps their orders in step, so a rebuild in Copy gives the same
    // result. Adding E1 and then E2 this way leaves E2 ahead of E1.
    global_declarations_.Insert(0, enable);
    enables_.Insert(0, enable);
}

void Module::AddGlobalVariable(const Variable* var) {
    VESK_NODE_ASSERT(var);
    VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, var, program_id);
    global_declarations_.Push(var);
    global_variables_.Push(var);
}

void Module::AddConstAssert(const ConstAssert* assertion) {
    VESK_NODE_ASSERT(assertion);
    VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, assertion, program_id);
    global_declarations_.Push(assertion);
    const_asserts_.Push(assertion);
}

void Module::AddTypeDecl(const TypeDecl* type) {
    VESK_NODE_ASSERT(type);
    VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, type, program_id);
    global_declarations_.Push(type);
    type_decls_.Push(type);
}

void Module::AddFunction(const Function* func) {
    VESK_NODE_ASSERT(func);
    VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, func, program_id);
    global_declarations_.Push(func);
    functions_.Push(func);
}

const Module* Module::Clone(CloneContext& ctx) const {
    // The new module takes the destination's current Source, not this module's.
    auto* out = ctx.dst->Create<Module>(ctx.dst->GetSource());
    out->Copy(ctx, this);
    return out;
}

void Module::Copy(CloneContext& ctx, const Module* src) {
    // Declarations already in this module stay in front of the cloned ones.
    auto decls = ctx.Clone(src->global_declarations_);
    for (auto* decl : decls) {
        global_declarations_.Push(decl);
    }

    // The loop below bins every entry again, also those that were here before the copy, so the
    // kind lists must start empty or the earlier declarations would be listed twice. With 2
    // declarations here and 4 in `src`, it goes through all 6.
    type_decls_.Clear();
    functions_.Clear();
    global_variables_.Clear();
    diagnostic_directives_.Clear();
    enables_.Clear();
    const_asserts_.Clear();

    for (auto* decl : global_declarations_) {
        if (!decl) {
            VESK_INTERNAL_ERROR(AST, ctx.Diagnostics()) << "src global declaration was nullptr";
            // Without this skip, BinGlobalDeclaration would report the same null a second time.
            continue;
        }
        BinGlobalDeclaration(decl, ctx.Diagnostics());
    }
}

}  // namespace vesk::ast

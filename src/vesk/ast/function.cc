/*
 * Builds and clones function nodes, and searches a list of them by name and pipeline stage. The
 * stage is not stored: PipelineStage() looks through the attributes on each call, and the lookups
 * that take a stage depend on it.
 */
#include "vesk/ast/function.h"

#include <utility>

#include "vesk/ast/attribute.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/parameter.h"
#include "vesk/ast/stage_attribute.h"
#include "vesk/ast/templated_identifier.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/program_id.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::Function);

namespace vesk::ast {

Function::Function(ProgramID pid,
                   NodeID nid,
                   const Source& src,
                   const Identifier* n,
                   utils::VectorRef<const Parameter*> parameters,
                   Type return_ty,
                   const BlockStatement* b,
                   utils::VectorRef<const Attribute*> attrs,
                   utils::VectorRef<const Attribute*> return_type_attrs)
    : Base(pid, nid, src),
      name(n),
      params(std::move(parameters)),
      return_type(return_ty),
      body(b),
      attributes(std::move(attrs)),
      return_type_attributes(std::move(return_type_attrs)) {
    // The templated check reads through the name, so it needs a name that is set. A null name
    // takes the first branch and gives one report, as the ID check below passes null.
    if (!name) {
        VESK_NODE_ASSERT(name);
    } else {
        VESK_NODE_ASSERT(!name->Is<TemplatedIdentifier>());
    }
    VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, name, program_id);
    VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, return_ty, program_id);
    VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, body, program_id);
    for (auto* param : params) {
        // Is<Parameter> is false for null, so this assert covers null entries as well.
        VESK_NODE_ASSERT(vesk::Is<Parameter>(param));
        VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, param, program_id);
    }
    for (auto* attr : attributes) {
        VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, attr, program_id);
    }
    for (auto* attr : return_type_attributes) {
        VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, attr, program_id);
    }
}

Function::~Function() = default;

PipelineStage Function::PipelineStage() const {
    for (auto* attr : attributes) {
        // The first stage attribute wins: {kVertex, kCompute} gives kVertex. Other attributes and
        // null entries don't match and are passed over; after a match the static_cast needs no
        // further type check.
        if (IsExactly<StageAttribute>(attr)) {
            return static_cast<const StageAttribute*>(attr)->stage;
        }
    }
    // The enum needs `ast::` here, because inside the class scope the plain name PipelineStage
    // means this method.
    return ast::PipelineStage::kNone;
}

const Function* Function::Clone(CloneContext& ctx) const {
    // Children first, so that they take smaller node ids than this node.
    auto* name_copy = ctx.Clone(name);
    // The order of these statements sets the ids of the copies, and the CloneOrder test pins it.
    auto params_copy = ctx.Clone(params);
    auto return_type_copy = ctx.Clone(return_type);
    auto* body_copy = ctx.Clone(body);
    auto attributes_copy = ctx.Clone(attributes);
    auto return_type_attributes_copy = ctx.Clone(return_type_attributes);
    return ctx.dst->Create<Function>(source, name_copy, std::move(params_copy), return_type_copy,
                                     body_copy, std::move(attributes_copy),
                                     std::move(return_type_attributes_copy));
}

FunctionList::FunctionList() = default;

const Function* FunctionList::Find(Symbol sym) const {
    for (auto* func : *this) {
        // The order of the conditions matters: the entry and then its name are tested for null
        // before the symbol is read.
        if (func && func->name && func->name->symbol == sym) {
            return func;
        }
    }
    return nullptr;
}

const Function* FunctionList::Find(Symbol sym, ast::PipelineStage stage) const {
    for (auto* func : *this) {
        // A function with the right name but another stage doesn't end the search, so a later one
        // of the same name can still match. Passing kNone finds a function without a stage
        // attribute.
        if (func && func->name && func->name->symbol == sym && func->PipelineStage() == stage) {
            return func;
        }
    }
    return nullptr;
}

// Names play no part, so an unnamed function counts too. A function counts for its first stage
// attribute alone.
bool FunctionList::HasStage(ast::PipelineStage stage) const {
    for (auto* func : *this) {
        if (func && func->PipelineStage() == stage) {
            return true;
        }
    }
    return false;
}

}  // namespace vesk::ast

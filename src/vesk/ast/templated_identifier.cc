/*
 * Builds and copies the node of a name that carries template arguments. The base class keeps the
 * symbol, while this class adds the arguments and attributes and asserts their program ids.
 * Clone() takes the symbol through the context like the children.
 */
#include "vesk/ast/templated_identifier.h"

#include <utility>

#include "vesk/ast/attribute.h"
#include "vesk/ast/expression.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/program_id.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::TemplatedIdentifier);

namespace vesk::ast {

TemplatedIdentifier::TemplatedIdentifier(ProgramID pid,
                                         NodeID nid,
                                         const Source& src,
                                         Symbol sym,
                                         utils::VectorRef<const Expression*> args,
                                         utils::VectorRef<const Attribute*> attrs)
    : Base(pid, nid, src, sym), arguments(std::move(args)), attributes(std::move(attrs)) {
    // A name without template arguments must not use this class, so an empty list fails here;
    // array<f32, 4> passes with two.
    VESK_NODE_ASSERT(!arguments.IsEmpty());
    for (auto* arg : arguments) {
        VESK_ASSERT_PROGRAM_IDS_EQUAL(AST, arg, program_id);
    }
    for (auto* attr : attributes) {
        VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, attr, program_id);
    }
}

// Skipped unless HoldsResources() finds a list on the heap; a new owning field has to be covered
// there too.
TemplatedIdentifier::~TemplatedIdentifier() = default;

const TemplatedIdentifier* TemplatedIdentifier::Clone(CloneContext& ctx) const {
    // Children first, so that they take smaller node ids than this node.
    auto symbol_copy = ctx.Clone(symbol);
    auto arguments_copy = ctx.Clone(arguments);
    auto attributes_copy = ctx.Clone(attributes);
    return ctx.dst->Create<TemplatedIdentifier>(source, symbol_copy, std::move(arguments_copy),
                                                std::move(attributes_copy));
}

}  // namespace vesk::ast

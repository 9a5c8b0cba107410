#include "vesk/ast/identifier.h"

#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/program_id.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::Identifier);

namespace vesk::ast {

Identifier::Identifier(ProgramID pid, NodeID nid, const Source& src, Symbol sym)
    : Base(pid, nid, src), symbol(sym) {
    VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, symbol, program_id);
    VESK_NODE_ASSERT(symbol.IsValid());
}

Identifier::~Identifier() = default;

const Identifier* Identifier::Clone(CloneContext& ctx) const {
    // Children first, so that they take smaller node ids than this node.
    auto symbol_copy = ctx.Clone(symbol);
    return ctx.dst->Create<Identifier>(source, symbol_copy);
}

}  // namespace vesk::ast

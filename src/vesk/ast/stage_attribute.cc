/*
 * Implements the stage attribute node. The stage is an enumerator and not a child node, so Clone
 * passes it on directly, and Name is the same for each stage.
 */
#include "vesk/ast/stage_attribute.h"

#include "vesk/clone_context.h"
#include "vesk/program_builder.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::StageAttribute);

namespace vesk::ast {

StageAttribute::StageAttribute(ProgramID pid, NodeID nid, const Source& src, PipelineStage s)
    : Base(pid, nid, src), stage(s) {}

StageAttribute::~StageAttribute() = default;

const StageAttribute* StageAttribute::Clone(CloneContext& ctx) const {
    return ctx.dst->Create<StageAttribute>(source, stage);
}

std::string StageAttribute::Name() const {
    return "stage";
}

}  // namespace vesk::ast

#ifndef SRC_VESK_AST_STAGE_ATTRIBUTE_H_
#define SRC_VESK_AST_STAGE_ATTRIBUTE_H_

#include <string>

#include "vesk/ast/attribute.h"
#include "vesk/ast/pipeline_stage.h"

namespace vesk::ast {

/// A pipeline stage attribute: `@vertex`, `@fragment` or `@compute`.
class StageAttribute : public utils::Castable<StageAttribute, Attribute> {
  public:
    /// Destroyed with its allocator without running its destructor: it holds no resources
    using DestroyedWithoutDestructor = StageAttribute;

    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    /// @param s the pipeline stage
    StageAttribute(ProgramID pid, NodeID nid, const Source& src, PipelineStage s);

    /// Destructor
    ~StageAttribute() override;

    /// Clones this node and all its children into `ctx.dst`.
    /// @param ctx the clone context
    /// @return the newly cloned node
    const StageAttribute* Clone(CloneContext& ctx) const override;

    /// @returns "stage"
    std::string Name() const override;

    /// The pipeline stage
    const PipelineStage stage;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_STAGE_ATTRIBUTE_H_

#ifndef SRC_VESK_AST_STRIDE_ATTRIBUTE_H_
#define SRC_VESK_AST_STRIDE_ATTRIBUTE_H_

#include <cstdint>
#include <string>

#include "vesk/ast/attribute.h"

namespace vesk::ast {

/// The `@stride` attribute of arrays, made by the SPIR-V reader.
class StrideAttribute : public utils::Castable<StrideAttribute, Attribute> {
  public:
    /// Destroyed with its allocator without running its destructor: it holds no resources
    using DestroyedWithoutDestructor = StrideAttribute;

    /// Constructor
    /// @param pid the identifier of the program that owns this node
    /// @param nid the unique node identifier
    /// @param src the source of this node
    /// @param s the byte stride
    StrideAttribute(ProgramID pid, NodeID nid, const Source& src, uint32_t s);

    /// Destructor
    ~StrideAttribute() override;

    /// Clones this node and all its children into `ctx.dst`.
    /// @param ctx the clone context
    /// @return the newly cloned node
    const StrideAttribute* Clone(CloneContext& ctx) const override;

    /// @returns "stride"
    std::string Name() const override;

    /// The byte stride
    const uint32_t stride;
};

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_STRIDE_ATTRIBUTE_H_

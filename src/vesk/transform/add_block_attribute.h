#ifndef SRC_VESK_TRANSFORM_ADD_BLOCK_ATTRIBUTE_H_
#define SRC_VESK_TRANSFORM_ADD_BLOCK_ATTRIBUTE_H_

#include <optional>
#include <string>

#include "vesk/ast/internal_attribute.h"
#include "vesk/transform/transform.h"

namespace vesk::transform {

/// AddBlockAttribute gives every uniform, storage and push-constant buffer a structure type that
/// carries a BlockAttribute. A store type that is not a structure, or a structure with a fixed
/// footprint, is wrapped in a new one-member structure (member "inner"), and every use of the
/// buffer reads that member. A structure that ends in a runtime-sized array cannot be wrapped, so
/// it carries the attribute itself, once per buffer of that type.
///
/// Its edits read only the buffer variables of the module, their store types and their users.
class AddBlockAttribute final : public vesk::utils::Castable<AddBlockAttribute, EditTransform> {
  public:
    /// Marks a structure that the SPIR-V writer decorates as a block.
    class BlockAttribute final
        : public vesk::utils::Castable<BlockAttribute, ast::InternalAttribute> {
      public:
        /// Constructor
        /// @param pid the identifier of the program that owns this node
        /// @param nid the unique node identifier
        BlockAttribute(ProgramID pid, ast::NodeID nid);
        /// Destructor
        ~BlockAttribute() override;

        /// @returns "block"
        std::string InternalName() const override;

        /// @param ctx the clone context
        /// @returns a copy of this attribute in the destination of `ctx`
        const BlockAttribute* Clone(CloneContext& ctx) const override;
    };

    /// Constructor
    AddBlockAttribute();
    /// Destructor
    ~AddBlockAttribute() override;

    /// @copydoc EditTransform::Edit
    bool Edit(CloneContext& ctx,
              const DataMap& inputs,
              DataMap& outputs,
              Sharing sharing) const override;

    /// Changes the buffers' wrappers.
    /// @copydoc Transform::Changes
    Aspects Changes(const Program* src, const DataMap& inputs) const override;

    /// Fuses after the clamps of indices and buffer views and after changes of the entry points'
    /// interface and builtin values: it reads only the buffer variables, their store types and
    /// their users, none of which those add, remove or retype, and replaces each use as the clone
    /// reaches it, so that a use another step clones through the context (a clamp's object, the
    /// inner function's body) gets the replacement too; its names are made after the names
    /// made as those register their edits.
    /// @copydoc EditTransform::FusesAfter
    bool FusesAfter(Aspects earlier, const Program* src, const DataMap& inputs) const override;
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_ADD_BLOCK_ATTRIBUTE_H_

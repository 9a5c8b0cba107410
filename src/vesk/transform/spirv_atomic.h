#ifndef SRC_VESK_TRANSFORM_SPIRV_ATOMIC_H_
#define SRC_VESK_TRANSFORM_SPIRV_ATOMIC_H_

#include <optional>
#include <string>

#include "vesk/ast/internal_attribute.h"
#include "vesk/builtin/function.h"
#include "vesk/transform/transform.h"

namespace vesk::transform {

/// SpirvAtomic replaces the calls of atomic stub functions by calls of the atomic builtins, gives
/// the memory they reach atomic types (forking structures as `<name>_atomic` where only some of
/// their members become atomic), turns plain loads and stores of that memory into atomicLoad and
/// atomicStore, and removes the stubs.
class SpirvAtomic final : public vesk::utils::Castable<SpirvAtomic, Transform> {
  public:
    /// Constructor
    SpirvAtomic();
    /// Destructor
    ~SpirvAtomic() override;

    /// Marks a body-less function whose calls stand for calls of an atomic builtin.
    class Stub final : public vesk::utils::Castable<Stub, ast::InternalAttribute> {
      public:
        /// Constructor
        /// @param pid the identifier of the program that owns this node
        /// @param nid the unique node identifier
        /// @param builtin the atomic builtin that replaces calls of the stub
        Stub(ProgramID pid, ast::NodeID nid, builtin::Function builtin);
        /// Destructor
        ~Stub() override;

        /// @returns "@internal(spirv-atomic " + the builtin's name + ")"
        std::string InternalName() const override;

        /// @param ctx the clone context
        /// @returns a copy of this attribute in the destination of `ctx`
        const Stub* Clone(CloneContext& ctx) const override;

        /// The atomic builtin that replaces calls of the stub
        const builtin::Function builtin;
    };

    /// @copydoc Transform::Apply
    std::optional<Program> Apply(const Program* src,
                                 const DataMap& inputs,
                                 DataMap& outputs) const override;

  private:
    struct State;
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_SPIRV_ATOMIC_H_

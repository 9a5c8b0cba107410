#ifndef SRC_VESK_TRANSFORM_PROMOTE_INITIALIZERS_TO_LET_H_
#define SRC_VESK_TRANSFORM_PROMOTE_INITIALIZERS_TO_LET_H_

#include <memory>
#include <optional>

#include "vesk/transform/fused.h"
#include "vesk/transform/transform.h"

namespace vesk::transform {

/// PromoteInitializersToLet moves array and structure value constructors used inside function
/// bodies into `let` declarations before their statements, and refers to them by name. A
/// constructor that is the whole initializer of a variable declaration stays. Constant array or
/// structure expressions whose value comes from a constructor (directly or through `const`
/// declarations) are moved once per outermost constant expression.
///
/// It names the moved constructors in the order of its source's nodes (Order::kNodes), or by
/// their functions first (Order::kDeclarations), which is the order of a clone of a program
/// ordered as NodeOrder::kHelpersInside.
class PromoteInitializersToLet final
    : public vesk::utils::Castable<PromoteInitializersToLet, Transform>,
      public ReadsNodeOrder {
  public:
    /// The order in which the moved constructors are named and declared.
    enum class Order {
        /// The order in which the nodes of the program were made
        kNodes,
        /// By the function that holds them, in declaration order, then in node order. For a
        /// program that a clone of its functions in declaration order made, this is the node
        /// order; for one made by a step that made helper functions in the middle of the
        /// functions that use them, it is the node order of a clone of it.
        kDeclarations,
    };

    /// Constructor: the constructors are moved in node order
    PromoteInitializersToLet();
    /// Constructor
    /// @param order the order in which the constructors are moved
    explicit PromoteInitializersToLet(Order order);
    /// Destructor
    ~PromoteInitializersToLet() override;

    /// @copydoc Transform::Apply
    /// @returns nothing when nothing has to be moved
    std::optional<Program> Apply(const Program* src,
                                 const DataMap& inputs,
                                 DataMap& outputs) const override;

    /// @returns the transform in Order::kDeclarations, for one in Order::kNodes; else nullptr
    const Transform* InCloneOrder() const override;

  private:
    const Order order_ = Order::kNodes;
    /// The transform in Order::kDeclarations, for one in Order::kNodes
    std::unique_ptr<const PromoteInitializersToLet> by_declarations_;
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_PROMOTE_INITIALIZERS_TO_LET_H_

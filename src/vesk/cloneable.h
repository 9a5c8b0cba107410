#ifndef SRC_VESK_CLONEABLE_H_
#define SRC_VESK_CLONEABLE_H_

#include "vesk/utils/castable.h"

namespace vesk {

class CloneContext;

/// Cloneable is the base of every object that a CloneContext can copy into another program.
class Cloneable : public utils::Castable<Cloneable, utils::CastableBase> {
  public:
    // Defined here, so that the constructor of every node inlines them.
    Cloneable() = default;
    Cloneable(const Cloneable&) = default;
    ~Cloneable() override;

    /// Makes a copy of this object in the destination builder of `ctx`.
    /// @param ctx the clone context
    /// @returns the copy, created in `ctx.dst`, or null
    virtual const Cloneable* Clone(CloneContext& ctx) const = 0;
};

}  // namespace vesk

#endif  // SRC_VESK_CLONEABLE_H_

#ifndef SRC_VESK_TRANSFORM_ROBUST_CLAMPS_H_
#define SRC_VESK_TRANSFORM_ROBUST_CLAMPS_H_

// What Robustness's edit form hands over to BuiltinPolyfill's on a shared clone context: an
// interface of its own, so that neither step includes the other's header.

#include <cstddef>
#include <memory>
#include <vector>

#include "vesk/symbol.h"
#include "vesk/transform/data.h"

namespace vesk {
class Program;
class ProgramBuilder;
}  // namespace vesk
namespace vesk::ast {
class Expression;
}  // namespace vesk::ast
namespace vesk::type {
class Type;
}  // namespace vesk::type

namespace vesk::transform {

/// RobustClamps tells BuiltinPolyfill::AsCloned, when it edits a clone context after
/// RobustIndices, what Robustness makes as it walks the source, ahead of its clone of the module:
/// in the program Robustness makes, those are the first nodes that BuiltinPolyfill's scan meets,
/// and the helpers it makes are named and placed in the order in which it meets their calls.
/// They are the clones of the objects and indices of the accesses it clamps, and the clamp()
/// calls of signed texture coordinates and array indices, which its polyfill of integer clamp()
/// rewrites into calls of its helper: AsCloned makes and names the helper of each clamp, in
/// order, and RobustIndices's call of it calls that helper in place of clamp().
struct RobustClamps {
    /// One clamp() call
    struct Clamp {
        /// The type of the value clamped: a signed integer scalar or vector of the source program
        const type::Type* type = nullptr;
        /// The function called in place of clamp(), or the invalid symbol for clamp() itself
        Symbol callee;
    };
    /// The calls, in the order in which RobustIndices registered them
    std::vector<Clamp> clamps;

    /// One thing that Robustness makes as it walks the source
    struct Made {
        /// The source expression it clones, or null for a clamp() call
        const ast::Expression* clone = nullptr;
        /// For a clamp() call, its index in `clamps`
        size_t clamp = 0;
    };
    /// What Robustness makes as it walks the source, in order
    std::vector<Made> made;

    /// @param dst the destination of a clone context
    /// @returns new, empty clamps of the context whose destination is `dst`, which Of() then
    /// returns, in place of those of the context before
    static std::shared_ptr<RobustClamps> Make(const ProgramBuilder& dst);

    /// @param dst the destination of a clone context
    /// @returns the clamps that RobustIndices registered on the context whose destination is
    /// `dst`, or nullptr when there are none
    static std::shared_ptr<RobustClamps> Of(const ProgramBuilder& dst);
};

/// @returns Robustness::WritesClampCalls(src, inputs): whether RobustIndices, Robustness's edit
/// form, writes clamp() calls on `src`, which it hands over in RobustClamps
/// @param src the program
/// @param inputs the configuration records
bool WritesClampCalls(const Program* src, const DataMap& inputs);

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_ROBUST_CLAMPS_H_

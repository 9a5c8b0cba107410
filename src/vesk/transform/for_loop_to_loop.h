#ifndef SRC_VESK_TRANSFORM_FOR_LOOP_TO_LOOP_H_
#define SRC_VESK_TRANSFORM_FOR_LOOP_TO_LOOP_H_

#include <optional>

#include "vesk/transform/transform.h"

namespace vesk::transform {

/// ForLoopToLoop replaces every `for` statement by a `loop` whose body starts with
/// `if (!(condition)) { break; }` (when there is a condition), followed by the statements of the
/// old body, and whose continuing block holds the old continuing statement. A loop with an
/// initializer becomes a block holding the initializer and then the `loop`.
///
/// Its edits are one handler for `for` statements. The handler clones the parts of each loop
/// through the context (the body's statements as a list, with the list edits of other
/// transforms), and makes no names.
class ForLoopToLoop final : public vesk::utils::Castable<ForLoopToLoop, EditTransform> {
  public:
    /// Constructor
    ForLoopToLoop();
    /// Destructor
    ~ForLoopToLoop() override;

    /// @copydoc EditTransform::Edit
    /// @returns false when the program has no `for` statement
    bool Edit(CloneContext& ctx,
              const DataMap& inputs,
              DataMap& outputs,
              Sharing sharing) const override;
};

/// EarlyForLoopToLoop is ForLoopToLoop for a chain that runs DemoteToHelper, Std140 and
/// VarForDynamicIndex after it and ForLoopToLoop once more at its end. It lowers the `for`
/// statements only where that gives the chain's program: when none of the three would edit a
/// `for` statement or write one, which it finds on its source, as follows.
/// - DemoteToHelper does nothing without a `discard` statement.
/// - Std140 does nothing (and writes no `for` loop) when no uniform data holds a matrix that
///   it splits into columns. AddBlockAttribute, which wraps each uniform buffer's store type in
///   a structure, keeps that so: the structures inside stay used as uniform data, and a bare
///   matrix or array of them becomes the member of a structure used so.
/// - VarForDynamicIndex rewrites a `for` statement only to declare a copy ahead of its
///   initializer, condition or continuing statement: there is none of those. Its copies for the
///   body go in front of the same statements, in the body of a `for` or of a `loop` alike, and
///   the order in which it makes them is kept: the body of a lowered loop is made in the same
///   order relative to everything outside its header.
/// Otherwise it declines, and the last ForLoopToLoop lowers the loops, as it finds none when
/// this one ran. The three keep this so as long as the transforms between it and them add no
/// `discard`, uniform data or copied index expression in a loop header.
class EarlyForLoopToLoop final : public vesk::utils::Castable<EarlyForLoopToLoop, EditTransform> {
  public:
    /// Constructor
    EarlyForLoopToLoop();
    /// Destructor
    ~EarlyForLoopToLoop() override;

    /// @copydoc EditTransform::Edit
    /// @returns false when the program has no `for` statement, or when the loops are left to
    /// the last ForLoopToLoop
    bool Edit(CloneContext& ctx,
              const DataMap& inputs,
              DataMap& outputs,
              Sharing sharing) const override;

    /// @param src the program
    /// @returns true when lowering the `for` statements of `src` ahead of DemoteToHelper,
    /// Std140 and VarForDynamicIndex gives the program that lowering them after the three gives
    static bool LowersAheadOfHoists(const Program* src);

    /// Changes the loops.
    /// @copydoc Transform::Changes
    Aspects Changes(const Program* src, const DataMap& inputs) const override;

    /// Fuses after the clamps of indices and buffer views, changes of the entry points'
    /// interface and builtin values and the buffers' wrappers: none of them adds or removes a
    /// `for` statement, a `discard`, an index expression or a copied index in a loop header, an
    /// entry point's parameters (those of its inner function after) are never arrays or
    /// matrices, the clamps keep each index a constant or not, and the wrappers keep Std140's
    /// decision, so its test answers alike; it makes no names and clones each part of a loop
    /// through the context (the body's statements as a list), so that the edits inside apply.
    /// @copydoc EditTransform::FusesAfter
    bool FusesAfter(Aspects earlier, const Program* src, const DataMap& inputs) const override;
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_FOR_LOOP_TO_LOOP_H_

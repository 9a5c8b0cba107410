#ifndef SRC_VESK_TRANSFORM_CALCULATE_ARRAY_LENGTH_H_
#define SRC_VESK_TRANSFORM_CALCULATE_ARRAY_LENGTH_H_

#include <optional>
#include <string>
#include <vector>

#include "vesk/ast/internal_attribute.h"
#include "vesk/transform/transform.h"

// Forward declarations
namespace vesk::sem {
class Call;
}  // namespace vesk::sem

namespace vesk::transform {

/// CalculateArrayLength replaces every `arrayLength()` call by the length computed from the byte
/// size of the whole buffer, which a bodiless helper function (carrying BufferSizeIntrinsic)
/// writes into a `u32` variable. The computation is made once per block and buffer, at the top of
/// the block.
///
/// It reads only the arrayLength() calls, their buffers and the blocks that hold them. It names the
/// lengths, and makes their statements, in the order in which the clone reaches the calls: on a
/// program of its own, the order of its tree.
class CalculateArrayLength final
    : public vesk::utils::Castable<CalculateArrayLength, EditTransform> {
  public:
    /// Marks the bodiless helper `fn(buffer : ptr<S, T, A>, result : ptr<function, u32>)` that
    /// stores the byte size of `buffer` into `result`.
    class BufferSizeIntrinsic final
        : public vesk::utils::Castable<BufferSizeIntrinsic, ast::InternalAttribute> {
      public:
        /// Constructor
        /// @param pid the identifier of the program that owns this node
        /// @param nid the unique node identifier
        BufferSizeIntrinsic(ProgramID pid, ast::NodeID nid);
        /// Destructor
        ~BufferSizeIntrinsic() override;

        /// @returns "intrinsic_buffer_size"
        std::string InternalName() const override;

        /// @param ctx the clone context
        /// @returns a new BufferSizeIntrinsic in the destination program
        const BufferSizeIntrinsic* Clone(CloneContext& ctx) const override;
    };

    /// Constructor
    CalculateArrayLength();
    /// Destructor
    ~CalculateArrayLength() override;

    /// @param program a resolved program
    /// @returns true when a function of `program` calls arrayLength() directly: exactly when the
    /// transform has work
    static bool CallsArrayLength(const Program* program);

    /// @param program a resolved program
    /// @returns the arrayLength() calls of `program` that Edit() replaces, in the order of its
    /// nodes; kept until the calls of another program are asked for
    static const std::vector<const sem::Call*>& ArrayLengthCalls(const Program* program);

    /// @copydoc EditTransform::Edit
    /// @returns false when no function calls arrayLength()
    bool Edit(CloneContext& ctx,
              const DataMap& inputs,
              DataMap& outputs,
              Sharing sharing) const override;

    /// kNone where CallsArrayLength() does not hold.
    /// @copydoc Transform::HasWork
    Work HasWork(const Program* src, const DataMap& inputs) const override;

    /// @returns the aspect of the arrayLength() calls (kBufferViewClamps)
    Aspects HasWorkReads() const override;

    /// Changes the arrayLength() calls, and adds the statements that compute the lengths and
    /// their helper functions (kLengthComputations, which leaves every other statement in its
    /// block); changes the loops too where a length is in the body or the continuing block of a
    /// loop, which it makes anew.
    /// @copydoc Transform::Changes
    Aspects Changes(const Program* src, const DataMap& inputs) const override;

    /// Fuses after the clamps of indices, the entry points' interface and the buffer accesses,
    /// which add, remove and move no arrayLength() call, buffer or block, and clone the calls in
    /// the order of the tree they make, but for calls in two indices of one buffer access, whose
    /// offset is made last index first; and after changes of the loops where no arrayLength() call
    /// is in the body or the continuing block of a loop, the blocks that a step rewriting a loop
    /// makes anew (a step that adds loops, in functions of its own, leaves the other blocks as they
    /// are). Fuses after BuiltinPolyfill's rewrites too, which rewrite no arrayLength() call
    /// and move no statement; and after the expansion of plain compound assignments, whose
    /// targets hold no call and whose values, cloned once through the context, keep their calls.
    /// @copydoc EditTransform::FusesAfter
    bool FusesAfter(Aspects earlier, const Program* src, const DataMap& inputs) const override;
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_CALCULATE_ARRAY_LENGTH_H_

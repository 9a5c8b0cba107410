#ifndef SRC_VESK_TRANSFORM_DECOMPOSE_MEMORY_ACCESS_H_
#define SRC_VESK_TRANSFORM_DECOMPOSE_MEMORY_ACCESS_H_

#include <cstdint>
#include <optional>
#include <string>

#include "vesk/ast/internal_attribute.h"
#include "vesk/builtin/address_space.h"
#include "vesk/transform/transform.h"

// Forward declarations
namespace vesk::type {
class Type;
}  // namespace vesk::type

namespace vesk::transform {

/// DecomposeMemoryAccess turns the reads, writes and atomic operations on storage and uniform
/// buffers into calls of bodiless helper functions that take a byte offset. Each helper carries
/// an Intrinsic attribute saying what a call of it means. The helpers are made as the clone
/// reaches the accesses, and each stands right before the function whose clone made it.
///
/// It leaves the arrayLength() calls and their arguments alone, clones the calls it meets inside
/// its offsets and stored values through the context, and adds, removes and retypes no statement
/// or block. Its edits replace every function it clones, so they reach only the nodes that the
/// transforms before it on a shared context make where the clone reaches them.
class DecomposeMemoryAccess final
    : public vesk::utils::Castable<DecomposeMemoryAccess, EditTransform> {
  public:
    /// The attribute of a bodiless buffer-access helper function.
    class Intrinsic final : public vesk::utils::Castable<Intrinsic, ast::InternalAttribute> {
      public:
        /// What the helper does
        enum class Op : uint32_t {
            kLoad,
            kStore,
            kAtomicLoad,
            kAtomicStore,
            kAtomicAdd,
            kAtomicSub,
            kAtomicMax,
            kAtomicMin,
            kAtomicAnd,
            kAtomicOr,
            kAtomicXor,
            kAtomicExchange,
            kAtomicCompareExchangeWeak,
        };

        /// The value type that the helper moves
        enum class DataType : uint32_t {
            kU32,
            kF32,
            kI32,
            kF16,
            kVec2U32,
            kVec2F32,
            kVec2I32,
            kVec2F16,
            kVec3U32,
            kVec3F32,
            kVec3I32,
            kVec3F16,
            kVec4U32,
            kVec4F32,
            kVec4I32,
            kVec4F16,
        };

        /// Constructor
        /// @param pid the identifier of the program that owns this node
        /// @param nid the unique node identifier
        /// @param o the operation
        /// @param ty the data type
        /// @param as the address space of the buffer
        /// @param buffer the identifier of the buffer variable
        Intrinsic(ProgramID pid,
                  ast::NodeID nid,
                  Op o,
                  DataType ty,
                  builtin::AddressSpace as,
                  const ast::IdentifierExpression* buffer);
        /// Destructor
        ~Intrinsic() override;

        /// @returns the operation, address space and data type run together, such as
        /// "intrinsic_load_uniform_vec3_f32"
        std::string InternalName() const override;

        /// @param ctx the clone context
        /// @returns a new Intrinsic in the destination program, naming the cloned buffer
        const Intrinsic* Clone(CloneContext& ctx) const override;

        /// @returns the identifier of the buffer variable
        const ast::IdentifierExpression* Buffer() const { return dependencies[0]; }

        /// @returns true for the atomic operations
        bool IsAtomic() const { return op > Op::kStore; }

        /// The operation
        const Op op;
        /// The data type
        const DataType type;
        /// The buffer's address space
        const builtin::AddressSpace address_space;
    };

    /// Constructor
    DecomposeMemoryAccess();
    /// Destructor
    ~DecomposeMemoryAccess() override;

    /// @param src the program
    /// @returns true when `src` declares no storage or uniform buffer: Edit() then declines
    static bool DeclaresNoBuffer(const Program* src);

    /// @copydoc EditTransform::Edit
    /// @returns false when no buffer is accessed
    bool Edit(CloneContext& ctx,
              const DataMap& inputs,
              DataMap& outputs,
              Sharing sharing) const override;

    /// kNone where DeclaresNoBuffer() holds.
    /// @copydoc Transform::HasWork
    Work HasWork(const Program* src, const DataMap& inputs) const override;

    /// @returns the aspect of the buffer variables (kOtherAspects)
    Aspects HasWorkReads() const override;

    /// @param src the program
    /// @returns true when `src` loads or stores a value of a storage or uniform buffer that holds
    /// an array with a count: the helper that moves it loops over the elements
    static bool MovesWholeArrays(const Program* src);

    /// @param src the program
    /// @returns true when a compound assignment, an increment or a decrement of `src` updates a
    /// value of a storage or uniform buffer
    static bool UpdatesABuffer(const Program* src);

    /// Changes the buffer accesses, and the loops where MovesWholeArrays() holds: the helpers it
    /// adds loop over the elements.
    /// @copydoc Transform::Changes
    Aspects Changes(const Program* src, const DataMap& inputs) const override;

    /// Fuses after the clamps of indices (which replace no buffer view) and the entry points'
    /// interface: its offsets clone the clamped indices through the context. Fuses after
    /// BuiltinPolyfill's rewrites too, which rewrite no buffer access, atomic or arrayLength()
    /// call, clone their operands through the context, and whose helpers, in front of the module,
    /// take no pointer and name no buffer. Fuses after the expansion of compound assignments
    /// where none updates a storage or uniform buffer (see UpdatesABuffer()): the accesses it
    /// rewrites are then the same before and after the expansion.
    /// @copydoc EditTransform::FusesAfter
    bool FusesAfter(Aspects earlier, const Program* src, const DataMap& inputs) const override;
};

/// @returns the intrinsic data type of `ty`: a 32-bit or f16 scalar, or a vector of one; nothing
/// for any other type
std::optional<DecomposeMemoryAccess::Intrinsic::DataType> DataTypeFor(const type::Type* ty);

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_DECOMPOSE_MEMORY_ACCESS_H_

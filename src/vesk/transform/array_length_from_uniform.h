#ifndef SRC_VESK_TRANSFORM_ARRAY_LENGTH_FROM_UNIFORM_H_
#define SRC_VESK_TRANSFORM_ARRAY_LENGTH_FROM_UNIFORM_H_

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "vesk/sem/binding_point.h"
#include "vesk/transform/transform.h"
#include "vesk/utils/hash.h"

namespace vesk::transform {

/// ArrayLengthFromUniform replaces calls of `arrayLength` on storage buffers by arithmetic on
/// buffer sizes that the application supplies in a generated uniform buffer. The buffer holds an
/// array of vec4<u32> "buffer_size": the size in bytes of the storage buffer with size index I
/// is component I % 4 of element I / 4. A call whose buffer has no size index is left unchanged;
/// a call used as a statement is removed.
class ArrayLengthFromUniform final
    : public vesk::utils::Castable<ArrayLengthFromUniform, Transform> {
  public:
    /// Constructor
    ArrayLengthFromUniform();
    /// Destructor
    ~ArrayLengthFromUniform() override;

    /// The configuration record of the transform.
    struct Config final : public vesk::utils::Castable<Config, Data> {
        /// Constructor
        /// @param ubo_bp the binding point of the generated uniform buffer
        explicit Config(BindingPoint ubo_bp);
        /// Copy constructor
        Config(const Config&);
        /// Copy assignment
        /// @returns this record
        Config& operator=(const Config&);
        /// Destructor
        ~Config() override;

        /// The binding point of the generated uniform buffer
        BindingPoint uniform_binding;
        /// Maps the binding point of a storage buffer to the index of its size
        std::unordered_map<BindingPoint, uint32_t, vesk::utils::ValueHash<BindingPoint>>
            size_index_by_binding;
    };

    /// The result record of the transform.
    struct Result final : public vesk::utils::Castable<Result, Data> {
        /// Constructor
        /// @param used_size_indices the size indices read by the rewritten program
        explicit Result(std::unordered_set<uint32_t> used_size_indices);
        /// Copy constructor
        Result(const Result&);
        /// Destructor
        ~Result() override;

        /// The size indices of the storage buffers whose `arrayLength` calls were replaced
        const std::unordered_set<uint32_t> indices_in_use;
    };

    /// @copydoc Transform::Apply
    std::optional<Program> Apply(const Program* src,
                                 const DataMap& inputs,
                                 DataMap& outputs) const override;

    /// Has no work where the inputs hold a Config that gives no buffer a size index, or where
    /// no function of `src` calls arrayLength(). Declining on a program that calls it, Apply()
    /// still adds its Result, with no index (see Declined()).
    /// @copydoc Transform::HasWork
    Work HasWork(const Program* src, const DataMap& inputs) const override;

    /// Reads arrayLength() calls and address-of expressions, and no index clamp, entry-point
    /// interface or builtin value.
    /// @copydoc Transform::HasWorkReads
    Aspects HasWorkReads() const override;

    /// @copydoc Transform::Declined
    void Declined(const Program* src, const DataMap& inputs, DataMap& outputs) const override;

  private:
    struct State;
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_ARRAY_LENGTH_FROM_UNIFORM_H_

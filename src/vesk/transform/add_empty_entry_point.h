#ifndef SRC_VESK_TRANSFORM_ADD_EMPTY_ENTRY_POINT_H_
#define SRC_VESK_TRANSFORM_ADD_EMPTY_ENTRY_POINT_H_

#include <optional>

#include "vesk/transform/transform.h"

namespace vesk::transform {

/// AddEmptyEntryPoint gives a module without any entry point one compute entry point with an
/// empty body, declared first, so that a back end always has an entry point to write.
class AddEmptyEntryPoint final : public vesk::utils::Castable<AddEmptyEntryPoint, Transform> {
  public:
    /// Constructor
    AddEmptyEntryPoint();
    /// Destructor
    ~AddEmptyEntryPoint() override;

    /// @copydoc Transform::Apply
    std::optional<Program> Apply(const Program* src,
                                 const DataMap& inputs,
                                 DataMap& outputs) const override;

    /// Has no work where `src` has an entry point.
    /// @copydoc Transform::HasWork
    Work HasWork(const Program* src, const DataMap& inputs) const override;

    /// Reads no index clamp, entry-point interface or builtin value.
    /// @copydoc Transform::HasWorkReads
    Aspects HasWorkReads() const override;
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_ADD_EMPTY_ENTRY_POINT_H_

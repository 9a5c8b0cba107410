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

    /// @param src the program
    /// @returns true when Apply() declines on `src`: it has an entry point
    static bool Declines(const Program* src);
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_ADD_EMPTY_ENTRY_POINT_H_

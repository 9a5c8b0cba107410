#ifndef SRC_VESK_TRANSFORM_DIRECT_VARIABLE_ACCESS_H_
#define SRC_VESK_TRANSFORM_DIRECT_VARIABLE_ACCESS_H_

#include <optional>

#include "vesk/transform/transform.h"

namespace vesk::transform {

/// DirectVariableAccess removes pointer parameters from the user functions of a module that
/// enables `quorvane_experimental_full_ptr_parameters`. Each distinct combination of access paths
/// that a function is called with gets its own copy of the function (a variant): a pointer
/// parameter into storage, uniform or workgroup memory is dropped and the body names the
/// module-scope variable directly, with the run-time indices of the path passed in one array of
/// u32. Pointers into private or function memory are rewritten only when the options ask for it;
/// they then become a pointer to the whole origin variable plus the index array. A function that
/// takes a pointer into storage, uniform or workgroup memory and that no caller gives a path for
/// is left out of the output.
class DirectVariableAccess final : public vesk::utils::Castable<DirectVariableAccess, Transform> {
  public:
    /// The switches of the transform.
    struct Options {
        /// Rewrite pointer arguments whose path starts in the private address space
        bool rewrite_private_pointers = false;
        /// Rewrite pointer arguments whose path starts in the function address space
        bool rewrite_function_pointers = false;
    };

    /// The configuration record of the transform; without one both switches are off.
    class Config final : public vesk::utils::Castable<Config, Data> {
      public:
        /// Constructor
        /// @param opts the options
        explicit Config(const Options& opts);
        /// Destructor
        ~Config() override;

        /// The options
        const Options options;
    };

    /// Constructor
    DirectVariableAccess();
    /// Destructor
    ~DirectVariableAccess() override;

    /// @copydoc Transform::Apply
    /// @returns nothing when the module does not enable the extension
    std::optional<Program> Apply(const Program* src,
                                 const DataMap& inputs,
                                 DataMap& outputs) const override;

    /// Has no work where `src` does not enable the extension.
    /// @copydoc Transform::HasWork
    Work HasWork(const Program* src, const DataMap& inputs) const override;

    /// Reads no index clamp, entry-point interface or builtin value.
    /// @copydoc Transform::HasWorkReads
    Aspects HasWorkReads() const override;

  private:
    struct State;
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_DIRECT_VARIABLE_ACCESS_H_

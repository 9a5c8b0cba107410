#ifndef SRC_VESK_TRANSFORM_ZERO_INIT_WORKGROUP_MEMORY_H_
#define SRC_VESK_TRANSFORM_ZERO_INIT_WORKGROUP_MEMORY_H_

#include <optional>

#include "vesk/transform/transform.h"

namespace vesk::transform {

/// ZeroInitWorkgroupMemory makes every compute entry point store the zero value into each
/// workgroup variable it uses before its own statements run. The stores are shared out among
/// the invocations by their local invocation index and followed by one `workgroupBarrier()`.
class ZeroInitWorkgroupMemory final
    : public vesk::utils::Castable<ZeroInitWorkgroupMemory, Transform> {
  public:
    /// Constructor
    ZeroInitWorkgroupMemory();
    /// Destructor
    ~ZeroInitWorkgroupMemory() override;

    /// @copydoc Transform::Apply
    std::optional<Program> Apply(const Program* src,
                                 const DataMap& inputs,
                                 DataMap& outputs) const override;

    /// Has work where `src` declares a workgroup variable.
    /// @copydoc Transform::HasWork
    Work HasWork(const Program* src, const DataMap& inputs) const override;

    /// Reads no index clamp, entry-point interface or builtin value.
    /// @copydoc Transform::HasWorkReads
    Aspects HasWorkReads() const override;

  private:
    struct State;
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_ZERO_INIT_WORKGROUP_MEMORY_H_

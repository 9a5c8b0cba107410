// Test binaries check every program a transform chain makes against a fresh resolve of its copy,
// unless VESK_CHAIN_CHECKING=0 says otherwise.

#include <cstdlib>
#include <cstring>

#include "vesk/transform/fresh_resolve_check.h"

namespace vesk::transform {
namespace {

const bool kChainCheckingOn = [] {
    const char* setting = std::getenv("VESK_CHAIN_CHECKING");
    const bool on = setting == nullptr || std::strcmp(setting, "0") != 0;
    SetChainChecking(on);
    return on;
}();

}  // namespace
}  // namespace vesk::transform

#include "vesk/transform/robust_span.h"

#include <utility>

#include "vesk/transform/manager.h"
#include "vesk/transform/robustness.h"

namespace vesk::transform {

void AddRobustSpan(Manager& chain, bool robust, const std::function<void(Manager&)>& add_span) {
    if (!robust) {
        add_span(chain);
        return;
    }
    auto span = std::make_unique<Manager>();
    // Before BuiltinPolyfill, which rewrites the integer clamp() this writes for texture
    // coordinates. Coordinates computed from plain values are clamped on the span's clone too.
    span->Add<Robustness>(Robustness::TextureArguments::kComputed);
    add_span(*span);
    chain.Add<FusedSpan>(std::move(span));
}

}  // namespace vesk::transform

#include "vesk/transform/robust_span.h"

#include <utility>

#include "vesk/ast/var.h"
#include "vesk/ast/variable.h"
#include "vesk/builtin/address_space.h"
#include "vesk/program.h"
#include "vesk/sem/variable.h"
#include "vesk/transform/binding_remapper.h"
#include "vesk/transform/builtin_polyfill.h"
#include "vesk/transform/direct_variable_access.h"
#include "vesk/transform/manager.h"
#include "vesk/transform/multiplanar_external_texture.h"
#include "vesk/transform/robustness.h"

namespace vesk::transform {

bool HasWorkgroupVariable(const Program* src) {
    for (const ast::Variable* var : src->AST().GlobalVariables()) {
        if (!IsExactly<ast::Var>(var)) {
            continue;
        }
        auto* sem = src->Sem().Get<sem::Variable>(var);
        if (sem && sem->AddressSpace() == builtin::AddressSpace::kWorkgroup) {
            return true;
        }
    }
    return false;
}

void AddRobustSpan(Manager& chain,
                   bool robust,
                   bool zero_init,
                   std::vector<std::unique_ptr<EditTransform>> fused,
                   const std::function<void(Manager&)>& add_span,
                   FusedSpan::Test declines,
                   std::unique_ptr<Manager> tail) {
    if (!robust) {
        add_span(chain);
        return;
    }
    auto span = std::make_unique<Manager>();
    // Before BuiltinPolyfill, which rewrites the integer clamp() this writes for texture
    // coordinates.
    span->Add<Robustness>();
    add_span(*span);
    fused.insert(fused.begin(), std::make_unique<RobustIndices>());
    chain.Add<FusedSpan>(
        std::move(fused), std::move(span),
        [zero_init, declines = std::move(declines)](const Program* src, const DataMap& inputs) {
            return BindingRemapper::Declines(inputs) && DirectVariableAccess::Declines(src) &&
                   !(zero_init && HasWorkgroupVariable(src)) &&
                   MultiplanarExternalTexture::Declines(src) &&
                   Robustness::ClampsOnlyIndices(src, inputs) &&
                   (!declines || declines(src, inputs)) && BuiltinPolyfill::Declines(src, inputs);
        },
        std::move(tail));
}

}  // namespace vesk::transform

// Copyright 2026 The vesk Authors

#include "vesk/cmd/writer_options.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>

#include "vesk/ast/module.h"
#include "vesk/ast/variable.h"
#include "vesk/program.h"
#include "vesk/sem/variable.h"
#include "vesk/type/external_texture.h"
#include "vesk/utils/string_stream.h"

namespace vesk::cmd {

// Works in two passes, because a variable declared after an external texture may still raise the
// highest binding of its group. The first pass records usage and collects the textures; the second
// hands out the pairs.
utils::Result<writer::ExternalTextureOptions::BindingsMap, std::string>
GenerateExternalTextureBindings(const Program* program) {
    // The next free binding of each group, in 64 bits: a variable at binding 2^32-1 makes it
    // 2^32, which no binding can take.
    std::unordered_map<uint32_t, uint64_t> next_free;
    std::vector<BindingPoint> external_textures;
    for (auto* decl : program->AST().GlobalVariables()) {
        auto* var = As<sem::GlobalVariable>(program->Sem().Get(decl));
        // A module-scope variable without a binding point takes no binding number, so it neither
        // raises a group's count nor needs a pair.
        if (!var || !var->BindingPoint()) {
            continue;
        }
        const BindingPoint bp = *var->BindingPoint();
        uint64_t& next = next_free[bp.group];
        // Takes the maximum because declarations need not be in binding order: bindings 7 then 2
        // leave 8 as the next free one.
        next = std::max<uint64_t>(next, uint64_t{bp.binding} + 1);
        if (var->Type()->UnwrapRef()->Is<type::ExternalTexture>()) {
            external_textures.push_back(bp);
        }
    }

    writer::ExternalTextureOptions::BindingsMap result;
    for (const BindingPoint& bp : external_textures) {
        uint64_t& next = next_free[bp.group];
        // Both numbers of the pair must fit in 32 bits: 4294967294 still passes, 4294967295 fails.
        if (next + 1 > std::numeric_limits<uint32_t>::max()) {
            utils::StringStream err;
            err << "no free binding numbers in group " << bp.group
                << " for the external texture at @group(" << bp.group << ") @binding(" << bp.binding
                << ")";
            return err.str();
        }
        const auto plane_1 = static_cast<uint32_t>(next);
        // Moves past this pair so that the group's next texture gets the two numbers after it.
        next += 2;
        result[bp] = {BindingPoint{bp.group, plane_1}, BindingPoint{bp.group, plane_1 + 1}};
    }
    return result;
}

}  // namespace vesk::cmd

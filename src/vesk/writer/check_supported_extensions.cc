// Copyright 2026 The vesk Authors

#include "vesk/writer/check_supported_extensions.h"

#include "vesk/ast/enable.h"
#include "vesk/ast/extension.h"
#include "vesk/ast/module.h"
#include "vesk/diag/diagnostic.h"
#include "vesk/utils/hashset.h"
#include "vesk/utils/string_stream.h"

namespace vesk::writer {

// Gathers the supported extensions into a set, then walks the module's enable directives in order,
// and the extensions within each, until one is not in the set.
bool CheckSupportedExtensions(std::string_view writer_name,
                              const ast::Module& module,
                              diag::List& diags,
                              utils::VectorRef<builtin::Extension> supported) {
    utils::Hashset<builtin::Extension, 32> set;
    for (builtin::Extension ext : supported) {
        set.Add(ext);
    }
    for (const ast::Enable* enable : module.Enables()) {
        for (const ast::Extension* ext : enable->extensions) {
            if (!set.Contains(ext->name)) {
                utils::StringStream msg;
                msg << writer_name << " backend does not support extension '" << ext->name << "'";
                diags.AddError(diag::System::Writer, msg.str(), ext->source);
                // Stopping here keeps the promise of a single error; later extensions are not
                // looked at.
                return false;
            }
        }
    }
    // Also reached when the module enables nothing, even if `supported` is empty.
    return true;
}

}  // namespace vesk::writer

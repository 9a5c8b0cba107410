/*
 * Stores a module's ordered declarations and extensions; the diagnostic severities are not
 * constructor arguments and are filled in later through the mutable accessor.
 */
#include "vesk/sem/module.h"

#include <utility>

VESK_INSTANTIATE_TYPEINFO(vesk::sem::Module);

namespace vesk::sem {

Module::Module(utils::VectorRef<const ast::Node*> dep_ordered_decls,
               utils::UniqueVector<builtin::Extension, 4> extensions)
    : dep_ordered_decls_(std::move(dep_ordered_decls)), extensions_(std::move(extensions)) {}

Module::~Module() = default;

}  // namespace vesk::sem

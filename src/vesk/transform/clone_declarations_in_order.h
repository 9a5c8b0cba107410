#ifndef SRC_VESK_TRANSFORM_CLONE_DECLARATIONS_IN_ORDER_H_
#define SRC_VESK_TRANSFORM_CLONE_DECLARATIONS_IN_ORDER_H_

#include "vesk/ast/module.h"
#include "vesk/clone_context.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"

namespace vesk::transform {

/// Clones the global declarations of the source of `ctx` one by one, each joining the
/// destination module as soon as its clone is complete, so that a helper function that a
/// replacement adds while a declaration is cloned stands directly before that declaration.
inline void CloneDeclarationsInOrder(CloneContext& ctx) {
    ast::Module& out = ctx.dst->AST();
    for (const ast::Node* decl : ctx.src->AST().GlobalDeclarations()) {
        if (const ast::Node* clone = ctx.Clone(decl)) {
            out.AddGlobalDeclaration(clone);
        }
    }
}

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_CLONE_DECLARATIONS_IN_ORDER_H_

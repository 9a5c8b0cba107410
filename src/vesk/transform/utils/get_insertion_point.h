#ifndef SRC_VESK_TRANSFORM_UTILS_GET_INSERTION_POINT_H_
#define SRC_VESK_TRANSFORM_UTILS_GET_INSERTION_POINT_H_

// Forward declarations
namespace vesk {
class CloneContext;
}  // namespace vesk
namespace vesk::ast {
class Statement;
}  // namespace vesk::ast
namespace vesk::sem {
class BlockStatement;
}  // namespace vesk::sem

// Note: inside namespace vesk::transform, this namespace hides vesk::utils for unqualified
// `utils::` names; code there that includes this header spells `vesk::utils::`.
namespace vesk::transform::utils {

/// InsertionPoint is a place where new statements can be put in front of a statement: the block
/// whose statement list receives them and the statement of that list that they go before. Both
/// are null when there is no such place.
struct InsertionPoint {
    /// The block whose statement list receives the new statements
    const sem::BlockStatement* block = nullptr;
    /// The statement of that list next to which they go
    const ast::Statement* before = nullptr;
};

/// Finds where new statements can be put in front of `stmt`. Registers nothing.
/// - a statement of a block gives {that block, the statement};
/// - the initializer of a for-loop gives {the block enclosing the loop, the loop};
/// - the continuing statement of a for-loop, a null statement and a statement without semantic
///   information give the empty point;
/// - any other statement gives the empty point after an internal error.
/// @param ctx the clone context of the transform; its source program holds `stmt`
/// @param stmt the statement
/// @returns the insertion point
InsertionPoint GetInsertionPoint(CloneContext& ctx, const ast::Statement* stmt);

}  // namespace vesk::transform::utils

#endif  // SRC_VESK_TRANSFORM_UTILS_GET_INSERTION_POINT_H_

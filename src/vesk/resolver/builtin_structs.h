#ifndef SRC_VESK_RESOLVER_BUILTIN_STRUCTS_H_
#define SRC_VESK_RESOLVER_BUILTIN_STRUCTS_H_

// The result structures of the builtins modf, frexp and atomicCompareExchangeWeak. No program
// declares them: they are made on demand, one per argument type, and are unique per program by
// name.

#include <string_view>

#include "vesk/builtin/builtin.h"
#include "vesk/utils/vector.h"

namespace vesk {
class ProgramBuilder;
}  // namespace vesk
namespace vesk::type {
class Struct;
class Type;
}  // namespace vesk::type

namespace vesk::resolver {

/// ResultMember is one member of a builtin result structure.
struct ResultMember {
    /// The member name
    std::string_view name;
    /// The member type
    const type::Type* type;
};

/// @param b the program builder
/// @param ty the argument type of modf: f32, f16, abstract-float or a vector of those
/// @returns the structure "__modf_result_..." with the members "fract" and "whole" of type `ty`,
/// or null after an internal error for any other type. An abstract structure lists the f32 and
/// the f16 structure of the same shape as its concrete types.
const type::Struct* BuildModfResult(ProgramBuilder& b, const type::Type* ty);

/// @param b the program builder
/// @param ty the argument type of frexp: f32, f16, abstract-float or a vector of those
/// @returns the structure "__frexp_result_..." with the members "fract" (of type `ty`) and "exp"
/// (i32, or abstract-int for abstract-float, with the width of `ty`), or null after an internal
/// error for any other type
const type::Struct* BuildFrexpResult(ProgramBuilder& b, const type::Type* ty);

/// @param b the program builder
/// @param ty the atomic element type: i32 or u32
/// @returns the structure "__atomic_compare_exchange_result_i32" or "..._u32" with the members
/// "old_value" of type `ty` and "exchanged" of type bool, or null after an internal error for any
/// other type
const type::Struct* BuildAtomicCompareExchangeResult(ProgramBuilder& b, const type::Type* ty);

/// Lays the members out in order (each at the next multiple of its alignment, an alignment of 0
/// counting as 1) and returns the structure of the name, made on the first request.
/// @param b the program builder
/// @param name the name of the structure
/// @param members the members in order
/// @returns the unique structure of the name
const type::Struct* MakeResultStruct(ProgramBuilder& b,
                                     builtin::Builtin name,
                                     utils::VectorRef<ResultMember> members);

}  // namespace vesk::resolver

#endif  // SRC_VESK_RESOLVER_BUILTIN_STRUCTS_H_

// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_WRITER_APPEND_VECTOR_H_
#define SRC_VESK_WRITER_APPEND_VECTOR_H_

namespace vesk {
class ProgramBuilder;
}  // namespace vesk
namespace vesk::ast {
class Expression;
}  // namespace vesk::ast
namespace vesk::sem {
class Call;
}  // namespace vesk::sem

namespace vesk::writer {

/// Builds the value constructor vec(N+1)<T>(elements of `vector`..., `scalar`) in `b`, with the
/// semantic nodes a writer needs to print it; nothing is resolved again. A zero-value or
/// element-wise constructor of `vector` is flattened into the new constructor, and a scalar of
/// another type than the elements is converted to it.
/// @param b the builder of the resolved program that holds both expressions
/// @param vector an expression of type vecN<T> or T, with T one of i32, u32, f32 and bool
/// @param scalar the expression to append
/// @returns the semantic call of the new constructor
const sem::Call* AppendVector(ProgramBuilder* b,
                              const ast::Expression* vector,
                              const ast::Expression* scalar);

}  // namespace vesk::writer

#endif  // SRC_VESK_WRITER_APPEND_VECTOR_H_

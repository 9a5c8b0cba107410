#ifndef SRC_VESK_TYPE_MATRIX_H_
#define SRC_VESK_TYPE_MATRIX_H_

#include <string>

#include "vesk/type/field_hash.h"
#include "vesk/type/type.h"

// Forward declarations
namespace vesk::type {
class Vector;
}  // namespace vesk::type

namespace vesk::type {

/// Matrix is the type matCxR<T>: C columns, each a vector of R elements.
class Matrix final : public utils::Castable<Matrix, Type> {
  public:
    /// Constructor
    /// @param column_type the column vector type; gives the rows and the element type
    /// @param columns the number of columns, 2 to 4
    Matrix(const Vector* column_type, uint32_t columns);
    ~Matrix() override;

    /// @returns the unique hash of the matrix the constructor arguments make, without making it
    static uint64_t UniqueHashOfArgs(const Vector* column_type, uint32_t columns) {
        return FieldHash(utils::TypeInfo::Of<Matrix>().full_hash, columns, column_type);
    }

    /// @returns true if `node` equals the matrix the constructor arguments make. The column type
    /// decides the rows.
    static bool EqualsArgs(const UniqueNode& node, const Vector* column_type, uint32_t columns) {
        auto* m = node.As<Matrix>();
        return m != nullptr && m->columns_ == columns && m->column_type_ == column_type;
    }

    /// @param other the other node
    /// @returns true if `other` is a Matrix with the same rows, columns and column type
    bool Equals(const UniqueNode& other) const override;

    /// @returns the name of the matrix, for example "mat2x3<f32>"
    std::string FriendlyName() const override;

    /// @returns the column stride times the number of columns
    uint32_t Size() const override;

    /// @returns the alignment of the column type
    uint32_t Align() const override;

    /// @param ctx the clone context
    /// @returns the matrix made in the destination type manager
    const Matrix* Clone(TypeCloneContext& ctx) const override;

    /// @returns the element type
    const Type* type() const { return subtype_; }

    /// @returns the number of rows
    uint32_t Rows() const { return rows_; }

    /// @returns the number of columns
    uint32_t Columns() const { return columns_; }

    /// @returns the column vector type
    const Vector* ColumnType() const { return column_type_; }

    /// @returns the byte distance between columns, the column type's alignment
    uint32_t ColumnStride() const;

  private:
    const Type* const subtype_;
    const Vector* const column_type_;
    const uint32_t rows_;
    const uint32_t columns_;
};

}  // namespace vesk::type

#endif  // SRC_VESK_TYPE_MATRIX_H_

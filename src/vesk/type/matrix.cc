/*
 * Derives a matrix's shape, name and byte layout from its column vector and column count, the two
 * values that also decide its hash and equality.
 */
#include "vesk/type/matrix.h"

#include "vesk/type/field_hash.h"
#include "vesk/type/manager.h"
#include "vesk/type/vector.h"
#include "vesk/utils/cold_assert.h"
#include "vesk/utils/ice.h"
#include "vesk/utils/string_stream.h"

VESK_INSTANTIATE_TYPEINFO(vesk::type::Matrix);

namespace vesk::type {

// The column type is dereferenced in the initializers, before the asserts run, so it must not be
// null.
Matrix::Matrix(const Vector* column_type, uint32_t columns)
    : Base(UniqueHashOfArgs(column_type, columns), type::Flags::All()),
      subtype_(column_type->type()),
      column_type_(column_type),
      rows_(column_type->Width()),
      columns_(columns) {
    VESK_ASSERT_COLD(AST, rows_ > 1);
    VESK_ASSERT_COLD(AST, rows_ < 5);
    VESK_ASSERT_COLD(AST, columns_ > 1);
    VESK_ASSERT_COLD(AST, columns_ < 5);
}

Matrix::~Matrix() = default;

bool Matrix::Equals(const UniqueNode& other) const {
    return EqualsArgs(other, column_type_, columns_);
}

std::string Matrix::FriendlyName() const {
    utils::StringStream out;
    out << "mat" << columns_ << "x" << rows_ << "<" << subtype_->FriendlyName() << ">";
    return out.str();
}

uint32_t Matrix::Size() const {
    // Each column, the last included, takes a full alignment step: alignment 16 with 3 columns
    // gives 48 bytes.
    return column_type_->Align() * columns_;
}

uint32_t Matrix::Align() const {
    return column_type_->Align();
}

uint32_t Matrix::ColumnStride() const {
    return column_type_->Align();
}

const Matrix* Matrix::Clone(TypeCloneContext& ctx) const {
    // The column is cloned first because matrices compare column types by pointer, so the lookup
    // needs the cloned node.
    auto* column_type = column_type_->Clone(ctx);
    return ctx.dst.ty->Get<Matrix>(column_type, columns_);
}

}  // namespace vesk::type

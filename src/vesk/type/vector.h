#ifndef SRC_VESK_TYPE_VECTOR_H_
#define SRC_VESK_TYPE_VECTOR_H_

#include <string>

#include "vesk/type/field_hash.h"
#include "vesk/type/type.h"

namespace vesk::type {

/// Vector is the type vecN<T>, or its packed form for N = 3.
class Vector final : public utils::Castable<Vector, Type> {
  public:
    /// Constructor
    /// @param subtype the element type
    /// @param width the number of elements, 2 to 4
    /// @param packed true for the packed form, whose alignment is that of one element
    Vector(const Type* subtype, uint32_t width, bool packed = false);
    ~Vector() override;

    /// @returns the unique hash of the vector the constructor arguments make, without making it
    static uint64_t UniqueHashOfArgs(const Type* subtype, uint32_t width, bool packed = false) {
        return FieldHash(utils::TypeInfo::Of<Vector>().full_hash, width, subtype, packed);
    }

    /// @returns true if `node` equals the vector the constructor arguments make
    static bool EqualsArgs(const UniqueNode& node,
                           const Type* subtype,
                           uint32_t width,
                           bool packed = false) {
        auto* v = node.As<Vector>();
        return v != nullptr && v->width_ == width && v->subtype_ == subtype && v->packed_ == packed;
    }

    /// @param other the other node
    /// @returns true if `other` is a Vector with the same width, element type and packed flag
    bool Equals(const UniqueNode& other) const override;

    /// @returns the name of the vector, for example "vec3<f32>" or "__packed_vec3<f32>"
    std::string FriendlyName() const override;

    /// @returns the element size times the width
    uint32_t Size() const override;

    /// @returns the alignment, derived from the element's size
    uint32_t Align() const override;

    /// @param ctx the clone context
    /// @returns the vector made in the destination type manager
    const Vector* Clone(TypeCloneContext& ctx) const override;

    /// @returns the element type
    const Type* type() const { return subtype_; }

    /// @returns the number of elements
    uint32_t Width() const { return width_; }

    /// @returns true if this is the packed form
    bool Packed() const { return packed_; }

  private:
    const Type* const subtype_;
    const uint32_t width_;
    const bool packed_;
};

}  // namespace vesk::type

#endif  // SRC_VESK_TYPE_VECTOR_H_

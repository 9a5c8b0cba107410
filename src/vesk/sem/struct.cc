/*
 * Builds the semantic structure and its members on top of the plain classes of the type system.
 * Each constructor hands the name and the layout figures to its base unchanged and keeps only the
 * link to the declaration itself. The members have to exist first, because the structure's
 * constructor takes pointers to them.
 */
#include "vesk/sem/struct.h"

#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::sem::Struct);
VESK_INSTANTIATE_TYPEINFO(vesk::sem::StructMember);

namespace vesk::sem {
namespace {

/// @returns the members viewed as type::StructMember pointers
utils::Vector<const type::StructMember*, 4> ToTypeMembers(
    utils::VectorRef<const StructMember*> members) {
    // Only pointers are copied, so the result refers to the same member objects in the same order.
    utils::Vector<const type::StructMember*, 4> out;
    out.Reserve(members.Length());
    for (auto* member : members) {
        out.Push(member);
    }
    return out;
}

}  // namespace

Struct::Struct(const ast::Struct* declaration,
               Symbol name,
               utils::VectorRef<const StructMember*> members,
               uint32_t align,
               uint32_t size,
               uint32_t size_no_padding)
    : Base(name, ToTypeMembers(members), align, size, size_no_padding), declaration_(declaration) {
    // Runs after declaration_ is initialized, so a null pointer is reported but still stored.
    VESK_ASSERT(Semantic, declaration != nullptr);
}

Struct::~Struct() = default;

StructMember::StructMember(const ast::StructMember* declaration,
                           Symbol name,
                           const type::Type* type,
                           uint32_t index,
                           uint32_t offset,
                           uint32_t align,
                           uint32_t size,
                           const type::StructMemberAttributes& attributes)
    : Base(name, type, index, offset, align, size, attributes), declaration_(declaration) {
    VESK_ASSERT(Semantic, declaration != nullptr);
}

StructMember::~StructMember() = default;

}  // namespace vesk::sem

/*
 * Implements structure types and their members. A structure is identified by name alone: hash and
 * equality ignore the members, while its flags are derived from them. Members are created before
 * the structure that lists them and get their owner afterwards, an order that Clone follows.
 * Layout renders the stored offsets, sizes and alignments as a commented listing.
 */
#include "vesk/type/struct.h"

#include <string>
#include <utility>

#include "vesk/symbol_table.h"
#include "vesk/type/manager.h"
#include "vesk/utils/hash.h"
#include "vesk/utils/string_stream.h"

VESK_INSTANTIATE_TYPEINFO(vesk::type::Struct);
VESK_INSTANTIATE_TYPEINFO(vesk::type::StructMember);

namespace vesk::type {
namespace {

// Starts from all flags and intersects with those of each member, so one member lacking a flag
// removes it from the structure. An empty member list keeps every flag.
type::Flags FlagsFrom(utils::VectorRef<const StructMember*> members) {
    type::Flags flags = type::Flags::All();
    for (auto* member : members) {
        flags = flags & member->Type()->Flags();
    }
    return flags;
}

/// @returns the number of decimal digits of `value`; 0 has one digit
int DecimalDigits(uint32_t value) {
    int digits = 1;
    // For example, 128 becomes 12 and then 1, giving three digits.
    while (value >= 10) {
        value /= 10;
        digits++;
    }
    return digits;
}

/// @returns `value` in decimal, right-aligned in a field of `width` characters
std::string RightAligned(uint32_t value, int width) {
    std::string text = std::to_string(value);
    // Text already as wide as the field is returned whole, never cut. For example, 4 in a width of
    // 2 becomes " 4".
    if (static_cast<int>(text.size()) < width) {
        text.insert(0, static_cast<size_t>(width) - text.size(), ' ');
    }
    return text;
}

}  // namespace

Struct::Struct(Symbol name,
               utils::VectorRef<const StructMember*> members,
               uint32_t align,
               uint32_t size,
               uint32_t size_no_padding)
    : Base(UniqueHashOf(name), FlagsFrom(members)),
      name_(name),
      members_(std::move(members)),
      align_(align),
      size_(size),
      size_no_padding_(size_no_padding) {}

Struct::~Struct() = default;

// The seed is the type hash of Struct even when a derived class is being constructed, so a derived
// structure hashes like a plain one of the same name, in step with IsNamed.
uint64_t Struct::UniqueHashOf(Symbol name) {
    return utils::HashOf(utils::TypeInfo::Of<Struct>().full_hash, name);
}

bool Struct::IsNamed(const UniqueNode& node, Symbol name) {
    auto* str = node.As<Struct>();
    return str != nullptr && str->name_ == name;
}

bool Struct::Equals(const UniqueNode& other) const {
    return IsNamed(other, name_);
}

std::string Struct::FriendlyName() const {
    return name_.Name();
}

uint32_t Struct::Size() const {
    return size_;
}

uint32_t Struct::Align() const {
    return align_;
}

const StructMember* Struct::FindMember(Symbol name) const {
    for (auto* member : members_) {
        if (member->Name() == name) {
            return member;
        }
    }
    return nullptr;
}

// Expects members in ascending order without overlap, and a size no smaller than the end of the
// last member, because the padding sizes are unsigned subtractions.
std::string Struct::Layout() const {
    if (members_.IsEmpty()) {
        return "";
    }

    utils::StringStream out;

    const auto* last = members_.Back();
    // The end of the last member is the largest offset that can be printed, on the trailing
    // padding line, so it sets the width of the offset column.
    const uint32_t last_end = last->Offset() + last->Size();
    const int offset_w = DecimalDigits(last_end);
    const int size_w = DecimalDigits(size_);
    const int align_w = DecimalDigits(align_);

    auto print_line = [&](uint32_t offset, uint32_t align, uint32_t size, const std::string& text) {
        out << "/* offset(" << RightAligned(offset, offset_w) << ") align("
            << RightAligned(align, align_w) << ") size(" << RightAligned(size, size_w) << ") */   "
            << text << ";\n";
    };

    // Blanks stand in for the offset column, so that the align and size columns line up with the
    // member lines.
    out << "/*          " << std::string(static_cast<size_t>(offset_w), ' ') << "align("
        << RightAligned(align_, align_w) << ") size(" << RightAligned(size_, size_w)
        << ") */ struct " << FriendlyName() << " {\n";

    uint32_t next_offset = 0;
    for (size_t i = 0; i < members_.Length(); i++) {
        const auto* member = members_[i];
        // With a 4-byte member at offset 0 and the next at offset 16, next_offset is 4 and a
        // padding line of size 12 is printed at offset 4. A gap before the first member gets no
        // line.
        if (i > 0 && member->Offset() != next_offset) {
            print_line(next_offset, 1, member->Offset() - next_offset,
                       "// -- implicit field alignment padding --");
        }
        print_line(member->Offset(), member->Align(), member->Size(),
                   member->Name().Name() + " : " + member->Type()->UnwrapRef()->FriendlyName());
        next_offset = member->Offset() + member->Size();
    }

    // If the last member ends at 28 and the structure size is 32, this prints a line at offset 28
    // with size 4.
    if (size_ != last_end) {
        print_line(last_end, 1, size_ - last_end, "// -- implicit struct size padding --");
    }

    out << "/*                         "
        << std::string(static_cast<size_t>(offset_w + size_w + align_w), ' ') << "*/ };";

    return out.str();
}

const Struct* Struct::Clone(TypeCloneContext& ctx) const {
    auto name = ctx.dst.st->Register(name_.NameView());
    // Both lists hold the same new members: the mutable pointers are kept for SetOwner, and the
    // const ones are what the structure takes.
    utils::Vector<StructMember*, 4> cloned;
    utils::Vector<const StructMember*, 4> members;
    for (auto* member : members_) {
        auto* copy = member->Clone(ctx);
        cloned.Push(copy);
        members.Push(copy);
    }
    // The lookup matches on the name, so it can return an existing structure with its own members.
    // Comparing the first member's address below detects this, and the fresh members then stay
    // without an owner.
    auto* out = ctx.dst.ty->Get<Struct>(name, members, align_, size_, size_no_padding_);
    // The new members belong to the result unless the destination held the structure already.
    if (out != nullptr && !cloned.IsEmpty() && !out->Members().IsEmpty() &&
        out->Members().Front() == cloned.Front()) {
        for (auto* member : cloned) {
            member->SetOwner(out);
        }
    }
    return out;
}

StructMember::StructMember(Symbol name,
                           const type::Type* type,
                           uint32_t index,
                           uint32_t offset,
                           uint32_t align,
                           uint32_t size,
                           const StructMemberAttributes& attributes)
    : name_(name),
      type_(type),
      index_(index),
      offset_(offset),
      align_(align),
      size_(size),
      attributes_(attributes) {}

StructMember::~StructMember() = default;

// Uses Create where the types use Get, so each call makes a separate member that can be given its
// own owner.
StructMember* StructMember::Clone(TypeCloneContext& ctx) const {
    auto name = ctx.dst.st->Register(name_.NameView());
    auto* type = type_->Clone(ctx);
    return ctx.dst.ty->Create<StructMember>(name, type, index_, offset_, align_, size_,
                                            attributes_);
}

}  // namespace vesk::type

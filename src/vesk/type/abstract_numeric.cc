/*
 * Gives every subclass the full set of type flags, whatever hash it passes, and zero for its
 * layout.
 */
#include "vesk/type/abstract_numeric.h"

VESK_INSTANTIATE_TYPEINFO(vesk::type::AbstractNumeric);

namespace vesk::type {

AbstractNumeric::AbstractNumeric(uint64_t hash) : Base(hash, type::Flags::All()) {}

AbstractNumeric::~AbstractNumeric() = default;

uint32_t AbstractNumeric::Size() const {
    return 0;
}

uint32_t AbstractNumeric::Align() const {
    return 0;
}

}  // namespace vesk::type

/*
 * Words the hint for a misspelled name by counting the byte edits between it and each valid one.
 * SuggestAlternatives() passes every candidate to Distance(), keeps the closest, and asks about it
 * if it is close enough. The full list follows in either case, so an unmeasured name still gets
 * help.
 */
#include "vesk/utils/suggest.h"

#include <algorithm>

#include "vesk/utils/string_stream.h"

namespace vesk::utils {

uint64_t Distance(std::string_view a, std::string_view b) {
    const size_t width = a.size() + 1;
    const size_t height = b.size() + 1;
    // The table of counts; two names of up to seven bytes fit the inline cells.
    Vector<size_t, 64> table;
    table.Resize(width * height);
    auto cell = [&](size_t x, size_t y) -> size_t& { return table[y * width + x]; };
    // Reaching an empty string from x bytes takes x deletions; the first column likewise counts
    // insertions.
    for (size_t x = 0; x < width; x++) {
        cell(x, 0) = x;
    }
    for (size_t y = 0; y < height; y++) {
        cell(0, y) = y;
    }
    for (size_t y = 1; y < height; y++) {
        for (size_t x = 1; x < width; x++) {
            const size_t substitution = a[x - 1] == b[y - 1] ? 0 : 1;
            // The neighbours stand for deleting a byte, inserting one, and keeping or replacing
            // one. Swapped letters cost two edits: "raed" to "read" is 2.
            cell(x, y) = std::min(
                {cell(x - 1, y) + 1, cell(x, y - 1) + 1, cell(x - 1, y - 1) + substitution});
        }
    }
    return cell(width - 1, height - 1);
}

void SuggestAlternatives(std::string_view got,
                         const char* const* candidates,
                         size_t count,
                         StringStream& out,
                         std::string_view prefix) {
    // Only names of 1 to 63 bytes are measured; a candidate must be closer than 5 edits.
    constexpr size_t kMaxNameLength = 63;
    constexpr uint64_t kMaxDistance = 5;
    if (!got.empty() && got.size() <= kMaxNameLength && count > 0) {
        const char* best = nullptr;
        // Starting at the limit lets one strict comparison enforce both the cutoff and the
        // preference for earlier candidates.
        uint64_t best_distance = kMaxDistance;
        for (size_t i = 0; i < count; i++) {
            const uint64_t distance = Distance(candidates[i], got);
            if (distance < best_distance) {
                best = candidates[i];
                best_distance = distance;
            }
        }
        if (best) {
            out << "Did you mean '" << prefix << best << "'?\n";
        }
    }

    out << "Possible values: ";
    for (size_t i = 0; i < count; i++) {
        if (i > 0) {
            out << ", ";
        }
        out << "'" << prefix << candidates[i] << "'";
    }
}

}  // namespace vesk::utils

#ifndef SRC_VESK_UTILS_SUGGEST_H_
#define SRC_VESK_UTILS_SUGGEST_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vesk/utils/vector.h"

namespace vesk::utils {

class StringStream;

/// @returns the Levenshtein edit distance between the byte strings `a` and `b`
uint64_t Distance(std::string_view a, std::string_view b);

/// Writes a hint for a name that must be one of `candidates`: "Did you mean '<prefix><name>'?"
/// and a line break when a candidate lies at an edit distance below 5 from `got` (the first of
/// the closest wins; only names of 1 to 63 bytes are measured), then always "Possible values: "
/// followed by every candidate as '<prefix><candidate>', joined by ", ".
/// @param got the name that was written
/// @param candidates the valid names, in the order to show them
/// @param count the number of candidates
/// @param out the stream that receives the hint
/// @param prefix the text put in front of every candidate shown
void SuggestAlternatives(std::string_view got,
                         const char* const* candidates,
                         size_t count,
                         StringStream& out,
                         std::string_view prefix = "");

/// SuggestAlternatives() over a list of candidates.
inline void SuggestAlternatives(std::string_view got,
                                VectorRef<const char*> candidates,
                                StringStream& out,
                                std::string_view prefix = "") {
    SuggestAlternatives(got, candidates.begin(), candidates.Length(), out, prefix);
}

/// SuggestAlternatives() over an array of candidates, such as builtin::kAccessStrings.
template <size_t N>
inline void SuggestAlternatives(std::string_view got,
                                const char* const (&candidates)[N],
                                StringStream& out,
                                std::string_view prefix = "") {
    SuggestAlternatives(got, candidates, N, out, prefix);
}

}  // namespace vesk::utils

#endif  // SRC_VESK_UTILS_SUGGEST_H_

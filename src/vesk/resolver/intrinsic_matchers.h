#ifndef SRC_VESK_RESOLVER_INTRINSIC_MATCHERS_H_
#define SRC_VESK_RESOLVER_INTRINSIC_MATCHERS_H_

#include <memory>

#include "vesk/resolver/intrinsic_table_data.h"

namespace vesk::resolver {

/// IntrinsicMatchers owns one instance of every type and number matcher and the two arrays
/// through which matcher indices select them, in type_matcher::Index and number_matcher::Index
/// order. The matchers are stateless and immutable; one set serves every lookup of a table.
class IntrinsicMatchers {
  public:
    IntrinsicMatchers();
    ~IntrinsicMatchers();

    /// @returns the matcher arrays, for MatchState
    const MatcherArrays& Arrays() const { return arrays_; }

  private:
    IntrinsicMatchers(const IntrinsicMatchers&) = delete;
    IntrinsicMatchers& operator=(const IntrinsicMatchers&) = delete;

    struct Instances;
    std::unique_ptr<const Instances> instances_;
    MatcherArrays arrays_;
};

}  // namespace vesk::resolver

#endif  // SRC_VESK_RESOLVER_INTRINSIC_MATCHERS_H_

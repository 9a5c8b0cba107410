// Copyright 2026 The vesk Authors
//
// utils::Result<SUCCESS, FAILURE>: the value of an operation that either succeeds
// with a SUCCESS value or fails with a FAILURE value (by default
// utils::FailureType, which carries no data: the reason has been reported
// elsewhere, usually as diagnostics).
//
//     utils::Result<const constant::Value*> Eval(...) {
//         if (bad) { return utils::Failure; }
//         return value;
//     }
//     auto res = Eval(...);
//     if (!res) { return utils::Failure; }
//     use(res.Get());
//
// A default-constructed result is neither: reading it raises an internal error.

#ifndef SRC_VESK_UTILS_RESULT_H_
#define SRC_VESK_UTILS_RESULT_H_

#include <type_traits>
#include <utility>
#include <variant>

namespace vesk::utils {

/// The failure type of a result whose failure carries no data.
struct FailureType {};

/// The one value of FailureType.
inline constexpr FailureType Failure{};

namespace detail {

/// Raises "VESK_ASSERT(Utils, !std::holds_alternative<std::monostate>(value))".
void ReportInvalidResult();

}  // namespace detail

/// A success value or a failure value.
template <typename SUCCESS, typename FAILURE = FailureType>
struct Result {
    static_assert(!std::is_same_v<SUCCESS, FAILURE>, "success and failure types must differ");

    /// Constructs a result that holds neither value (reading it is an internal error).
    Result() = default;

    /// Constructs a success.
    Result(const SUCCESS& success)  // NOLINT(runtime/explicit)
        : value{std::in_place_index<1>, success} {}

    /// Constructs a success.
    Result(SUCCESS&& success)  // NOLINT(runtime/explicit)
        : value{std::in_place_index<1>, std::move(success)} {}

    /// Constructs a failure.
    Result(const FAILURE& failure)  // NOLINT(runtime/explicit)
        : value{std::in_place_index<2>, failure} {}

    /// Constructs a failure.
    Result(FAILURE&& failure)  // NOLINT(runtime/explicit)
        : value{std::in_place_index<2>, std::move(failure)} {}

    /// Converts a result of other success and failure types.
    template <typename S,
              typename F,
              typename = std::enable_if_t<std::is_convertible_v<S, SUCCESS> &&
                                          std::is_convertible_v<F, FAILURE>>>
    Result(const Result<S, F>& other) {  // NOLINT(runtime/explicit)
        switch (other.value.index()) {
            case 1:
                value.template emplace<1>(std::get<1>(other.value));
                break;
            case 2:
                value.template emplace<2>(std::get<2>(other.value));
                break;
            default:
                break;
        }
    }

    /// @returns true on success
    operator bool() const {  // NOLINT(runtime/explicit)
        Validate();
        return value.index() == 1;
    }

    /// @returns false on success
    bool operator!() const {
        Validate();
        return value.index() != 1;
    }

    /// @returns the success value (the result must be a success)
    const SUCCESS& Get() const {
        Validate();
        return std::get<1>(value);
    }

    /// @returns the success value (the result must be a success)
    SUCCESS& Get() {
        Validate();
        return std::get<1>(value);
    }

    /// @returns the success value, moved out (the result must be a success)
    SUCCESS&& Move() {
        Validate();
        return std::get<1>(std::move(value));
    }

    /// @returns the success value (the result must be a success)
    const SUCCESS* operator->() const { return &Get(); }

    /// @returns the failure value (the result must be a failure)
    const FAILURE& Failure() const {
        Validate();
        return std::get<2>(value);
    }

    /// Equality with a success value
    bool operator==(const SUCCESS& other) const { return value.index() == 1 && Get() == other; }
    /// Equality with a failure value
    bool operator==(const FAILURE& other) const { return value.index() == 2 && Failure() == other; }

    /// The invalid state (index 0), a success (index 1) or a failure (index 2)
    std::variant<std::monostate, SUCCESS, FAILURE> value;

  private:
    void Validate() const {
        if (value.index() == 0) {
            detail::ReportInvalidResult();
        }
    }
};

/// FailureType values are all equal.
inline bool operator==(FailureType, FailureType) {
    return true;
}

}  // namespace vesk::utils

#endif  // SRC_VESK_UTILS_RESULT_H_

// Copyright 2026 The vesk Authors
//
// The text stream of the writers: each piece is appended straight to a std::string, without the
// sentry, locale and virtual calls a standard stream spends on every piece. Numbers take the
// same text as they do in utils::StringStream; both use AppendFloat() and AppendDouble().

#ifndef SRC_VESK_UTILS_TEXT_STREAM_H_
#define SRC_VESK_UTILS_TEXT_STREAM_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace vesk::utils {

/// Appends the text of a float: the fixed 20-digit text with trailing zeros cut (keeping one
/// digit after the point) when that text reads back as the same value, otherwise the general
/// 9-digit form; "inf", "-inf", "nan" and "-nan" for the values that have no digits.
/// @param out the string to append to
/// @param value the value
void AppendFloat(std::string& out, float value);

/// Appends the text of a double, as AppendFloat() but with the general 17-digit form as the
/// fallback.
/// @param out the string to append to
/// @param value the value
void AppendDouble(std::string& out, double value);

/// Appends the decimal digits of `value`, with a '-' for a negative value.
/// @param out the string to append to
/// @param value the value
void AppendInteger(std::string& out, int64_t value);

/// Appends the decimal digits of `value`.
/// @param out the string to append to
/// @param value the value
void AppendInteger(std::string& out, uint64_t value);

/// A stream that appends text to a string it owns. It takes text, characters, integers, floats
/// and doubles; integers are written in decimal. Any other value has to be turned into text
/// first, which keeps slow paths visible.
class TextStream {
  public:
    /// Constructor: an empty stream
    TextStream() = default;
    /// Constructor
    /// @param text the initial text
    explicit TextStream(std::string text) : text_(std::move(text)) {}

    /// Appends text.
    /// @param text the text
    /// @returns this stream
    TextStream& operator<<(std::string_view text) {
        text_.append(text.data(), text.size());
        return *this;
    }
    /// Appends text; a null pointer appends nothing.
    /// @param text the nul-terminated text
    /// @returns this stream
    TextStream& operator<<(const char* text) {
        if (text != nullptr) {
            text_.append(text);
        }
        return *this;
    }
    /// Appends text.
    /// @param text the text
    /// @returns this stream
    TextStream& operator<<(const std::string& text) {
        text_.append(text);
        return *this;
    }
    /// Appends one character.
    /// @param c the character
    /// @returns this stream
    TextStream& operator<<(char c) {
        text_.push_back(c);
        return *this;
    }
    /// Appends the decimal digits of an integer. One-byte integers are left out: a standard
    /// stream writes them as characters, so a caller says which it means.
    /// @param value the value
    /// @returns this stream
    template <typename T, typename = std::enable_if_t<std::is_integral_v<T> && (sizeof(T) > 1)>>
    TextStream& operator<<(T value) {
        if constexpr (std::is_signed_v<T>) {
            AppendInteger(text_, static_cast<int64_t>(value));
        } else {
            AppendInteger(text_, static_cast<uint64_t>(value));
        }
        return *this;
    }
    /// Appends a float, see AppendFloat().
    /// @param value the value
    /// @returns this stream
    TextStream& operator<<(float value) {
        AppendFloat(text_, value);
        return *this;
    }
    /// Appends a double, see AppendDouble().
    /// @param value the value
    /// @returns this stream
    TextStream& operator<<(double value) {
        AppendDouble(text_, value);
        return *this;
    }
    /// Booleans have no text of their own here (a standard stream writes "1" or "0"); this also
    /// stops pointers from being written as booleans.
    TextStream& operator<<(bool) = delete;

    /// @returns the text written so far
    const std::string& str() const { return text_; }
    /// Replaces the text of the stream.
    /// @param text the new text
    void str(std::string text) { text_ = std::move(text); }
    /// @returns the text, leaving the stream empty
    std::string Take() { return std::exchange(text_, std::string()); }

    /// @returns the number of characters written
    size_t size() const { return text_.size(); }
    /// @returns true when nothing was written
    bool empty() const { return text_.empty(); }

  protected:
    /// The text
    std::string text_;
};

}  // namespace vesk::utils

#endif  // SRC_VESK_UTILS_TEXT_STREAM_H_

// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_UTILS_STRING_STREAM_H_
#define SRC_VESK_UTILS_STRING_STREAM_H_

#include <sstream>
#include <string>

#include "vesk/utils/unicode.h"

namespace vesk::utils {

/// The text stream for messages and generated text. Numbers are written in the classic
/// locale, in fixed notation with the decimal point always shown; floats and doubles take
/// the shortest exact form described at operator<<(float).
class StringStream {
  public:
    /// Constructor
    StringStream();
    /// Destructor
    ~StringStream();

    /// Appends a value through the underlying standard stream.
    /// @param value the value
    /// @returns this stream
    template <typename T>
    StringStream& operator<<(const T& value) {
        sstream_ << value;
        return *this;
    }

    /// Appends a float: the fixed 20-digit text with trailing zeros cut (keeping one digit
    /// after the point) when that text reads back as the same value, otherwise the general
    /// 9-digit form.
    /// @param value the value
    /// @returns this stream
    StringStream& operator<<(float value);

    /// Appends a double, as operator<<(float) but with the general 17-digit form as the
    /// fallback.
    /// @param value the value
    /// @returns this stream
    StringStream& operator<<(double value);

    /// Appends a code point in quoted form: C escapes for 7 to 13, a raw byte up to 126,
    /// 'U+' and lower-case hexadecimal from 127 on.
    /// @param cp the code point
    /// @returns this stream
    StringStream& operator<<(CodePoint cp);

    /// Appends text.
    /// @param text the text
    /// @returns this stream
    StringStream& operator<<(const char* text) {
        sstream_ << text;
        return *this;
    }

    /// Applies a stream manipulator such as std::endl.
    /// @param manipulator the manipulator
    /// @returns this stream
    StringStream& operator<<(std::ostream& (*manipulator)(std::ostream&)) {
        manipulator(sstream_);
        return *this;
    }

    /// Applies a stream manipulator such as std::hex.
    /// @param manipulator the manipulator
    /// @returns this stream
    StringStream& operator<<(std::ios_base& (*manipulator)(std::ios_base&)) {
        manipulator(sstream_);
        return *this;
    }

    /// @returns a copy of the text written so far
    std::string str() const { return sstream_.str(); }

    /// Replaces the text of the stream.
    /// @param text the new text
    void str(const std::string& text) { sstream_.str(text); }

    /// @returns the underlying standard stream
    std::ostream& stream() { return sstream_; }

    /// Sets the precision of the underlying stream.
    /// @param precision the new precision
    /// @returns the previous precision
    std::streamsize precision(std::streamsize precision) { return sstream_.precision(precision); }

  private:
    std::stringstream sstream_;
};

}  // namespace vesk::utils

#endif  // SRC_VESK_UTILS_STRING_STREAM_H_

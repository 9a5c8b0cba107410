// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_UTILS_STRING_STREAM_H_
#define SRC_VESK_UTILS_STRING_STREAM_H_

#include <ostream>
#include <streambuf>
#include <string>

#include "vesk/utils/text_stream.h"
#include "vesk/utils/unicode.h"

namespace vesk::utils {

/// The text stream for messages. Values go through a standard stream in the classic locale,
/// in fixed notation with the decimal point always shown, so that manipulators and the
/// operator<< of any type apply; floats and doubles take the text of AppendFloat() and
/// AppendDouble(). The standard stream writes into the text of the TextStream base, so a
/// StringStream can be handed to code that writes into a TextStream: the two kinds of writes
/// keep their order. (Writes through the TextStream base ignore the standard stream's
/// formatting state, such as std::hex.)
class StringStream : public TextStream {
  public:
    /// Constructor
    StringStream();
    /// Destructor
    ~StringStream();

    StringStream(const StringStream&) = delete;
    StringStream& operator=(const StringStream&) = delete;

    /// Appends a value through the underlying standard stream.
    /// @param value the value
    /// @returns this stream
    template <typename T>
    StringStream& operator<<(const T& value) {
        sstream_ << value;
        return *this;
    }

    /// Appends a float, see AppendFloat().
    /// @param value the value
    /// @returns this stream
    StringStream& operator<<(float value) {
        AppendFloat(text_, value);
        return *this;
    }

    /// Appends a double, see AppendDouble().
    /// @param value the value
    /// @returns this stream
    StringStream& operator<<(double value) {
        AppendDouble(text_, value);
        return *this;
    }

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
    std::string str() const { return text_; }

    /// Replaces the text of the stream.
    /// @param text the new text
    void str(const std::string& text) { text_ = text; }

    /// @returns the underlying standard stream
    std::ostream& stream() { return sstream_; }

    /// Sets the precision of the underlying stream.
    /// @param precision the new precision
    /// @returns the previous precision
    std::streamsize precision(std::streamsize precision) { return sstream_.precision(precision); }

  private:
    /// A stream buffer without buffering of its own, which appends to a string.
    class AppendBuffer : public std::streambuf {
      public:
        explicit AppendBuffer(std::string* text) : text_(text) {}

      protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;

      private:
        std::string* text_;
    };

    AppendBuffer buffer_{&text_};
    std::ostream sstream_{&buffer_};
};

}  // namespace vesk::utils

#endif  // SRC_VESK_UTILS_STRING_STREAM_H_

// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_READER_SPIRV_FAILURE_STREAM_H_
#define SRC_VESK_READER_SPIRV_FAILURE_STREAM_H_

#include "vesk/utils/string_stream.h"

namespace vesk::reader::spirv {

/// The SPIR-V reader's one way of recording a failure. A FailureStream refers to the parser's
/// success flag and error text, which outlive it; it owns neither. Copies share the flag and the
/// text, so a failure recorded through any copy (the parser's own, its namer's or its enumeration
/// converter's) fails the whole parse.
///
/// A failure clears the flag and appends its message pieces to the text:
///
///     return stream.Fail() << "unknown SPIR-V storage class: " << value;   // returns false
///
/// Messages of successive failures stand back to back; nothing is put between them.
class FailureStream {
  public:
    /// Constructor
    /// @param flag the success flag, cleared by Fail(); must outlive every copy
    /// @param text the error text that messages are appended to; must outlive every copy
    FailureStream(bool* flag, utils::StringStream* text) : flag_(flag), text_(text) {}

    /// @returns the current value of the success flag
    operator bool() const { return *flag_; }  // NOLINT(runtime/explicit)

    /// Clears the success flag.
    /// @returns this stream, for appending the message
    FailureStream& Fail() {
        *flag_ = false;
        return *this;
    }

    /// Appends `value` to the error text with the text stream's formatting.
    /// @param value the value
    /// @returns this stream
    template <typename T>
    FailureStream& operator<<(const T& value) {
        *text_ << value;
        return *this;
    }

  private:
    bool* flag_;
    utils::StringStream* text_;
};

}  // namespace vesk::reader::spirv

#endif  // SRC_VESK_READER_SPIRV_FAILURE_STREAM_H_

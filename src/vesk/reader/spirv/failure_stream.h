// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_READER_SPIRV_FAILURE_STREAM_H_
#define SRC_VESK_READER_SPIRV_FAILURE_STREAM_H_

#include <optional>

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
///
/// The parser's text is made by the first message: a text stream costs its making and unmaking
/// (a locale), and most parses never fail.
class FailureStream {
  public:
    /// Constructor
    /// @param flag the success flag, cleared by Fail(); must outlive every copy
    /// @param text the error text that messages are appended to; must outlive every copy
    FailureStream(bool* flag, utils::StringStream* text) : flag_(flag), text_(text) {}

    /// Constructor
    /// @param flag the success flag, cleared by Fail(); must outlive every copy
    /// @param text the error text, made by the first message appended to it; must outlive every
    /// copy
    FailureStream(bool* flag, std::optional<utils::StringStream>* text)
        : flag_(flag), made_on_demand_(text) {}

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
        Text() << value;
        return *this;
    }

  private:
    utils::StringStream& Text() {
        if (text_ != nullptr) {
            return *text_;
        }
        return made_on_demand_->has_value() ? **made_on_demand_ : made_on_demand_->emplace();
    }

    bool* flag_;
    /// The text, or null when the text is `made_on_demand_`
    utils::StringStream* text_ = nullptr;
    std::optional<utils::StringStream>* made_on_demand_ = nullptr;
};

}  // namespace vesk::reader::spirv

#endif  // SRC_VESK_READER_SPIRV_FAILURE_STREAM_H_

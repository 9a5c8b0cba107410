// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_READER_SPIRV_FAILURE_STREAM_H_
#define SRC_VESK_READER_SPIRV_FAILURE_STREAM_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "vesk/utils/string_stream.h"

namespace vesk::reader::spirv {

/// The messages of the failures of one parse, each apart from the others, in the order the
/// failures were recorded.
///
/// A message that reads as an internal error ("internal error: ...") and was recorded once the
/// parse had already failed is left out: after a failure, steps go on with the empty results of
/// the failed ones, so such a message tells of that failure again, not of a fault of the reader.
///
/// The text is made by the first message: a text stream costs its making and unmaking (a
/// locale), and most parses never fail.
class FailureLog {
  public:
    /// Starts the message of a new failure: what is appended from here on is its text.
    /// @param after_failure true when the parse had already failed
    void Start(bool after_failure) {
        starts_.push_back(Entry{Stream().str().size(), after_failure});
    }

    /// Appends `value` to the message under way, with the text stream's formatting.
    /// @param value the value
    template <typename T>
    void Append(const T& value) {
        if (starts_.empty()) {
            Start(false);  // Text appended before any failure makes a message too.
        }
        Stream() << value;
    }

    /// @returns the message of each failure, in order, without the empty ones and without those
    /// left out (see above)
    std::vector<std::string> Messages() const {
        std::vector<std::string> messages;
        if (!text_.has_value()) {
            return messages;
        }
        const std::string text = text_->str();
        for (size_t i = 0; i < starts_.size(); i++) {
            const size_t begin = starts_[i].offset;
            const size_t end = i + 1 < starts_.size() ? starts_[i + 1].offset : text.size();
            if (end <= begin) {
                continue;
            }
            std::string message = text.substr(begin, end - begin);
            if (starts_[i].after_failure && message.rfind("internal error", 0) == 0) {
                continue;
            }
            messages.push_back(std::move(message));
        }
        return messages;
    }

    /// @returns the messages of Messages(), back to back
    std::string Joined() const {
        std::string joined;
        for (const std::string& message : Messages()) {
            joined += message;
        }
        return joined;
    }

  private:
    utils::StringStream& Stream() { return text_.has_value() ? *text_ : text_.emplace(); }

    /// Where a message starts in the text, and whether the parse had failed before it
    struct Entry {
        size_t offset;
        bool after_failure;
    };

    std::optional<utils::StringStream> text_;
    std::vector<Entry> starts_;
};

/// The SPIR-V reader's one way of recording a failure. A FailureStream refers to the parser's
/// success flag and failure log, which outlive it; it owns neither. Copies share the flag and the
/// log, so a failure recorded through any copy (the parser's own, its namer's or its enumeration
/// converter's) fails the whole parse.
///
/// A failure clears the flag and appends its message pieces to the log, as a message of its own:
///
///     return stream.Fail() << "unknown SPIR-V storage class: " << value;   // returns false
class FailureStream {
  public:
    /// Constructor
    /// @param flag the success flag, cleared by Fail(); must outlive every copy
    /// @param log the failure log that messages are appended to; must outlive every copy
    FailureStream(bool* flag, FailureLog* log) : flag_(flag), log_(log) {}

    /// @returns the current value of the success flag
    operator bool() const { return *flag_; }  // NOLINT(runtime/explicit)

    /// Clears the success flag and starts the message of a failure.
    /// @returns this stream, for appending the message
    FailureStream& Fail() {
        log_->Start(/* after_failure */ !*flag_);
        *flag_ = false;
        return *this;
    }

    /// Appends `value` to the message of the failure under way, with the text stream's
    /// formatting.
    /// @param value the value
    /// @returns this stream
    template <typename T>
    FailureStream& operator<<(const T& value) {
        log_->Append(value);
        return *this;
    }

  private:
    bool* flag_;
    FailureLog* log_;
};

}  // namespace vesk::reader::spirv

#endif  // SRC_VESK_READER_SPIRV_FAILURE_STREAM_H_

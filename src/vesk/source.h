// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_SOURCE_H_
#define SRC_VESK_SOURCE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::utils {
class StringStream;
}  // namespace vesk::utils

namespace vesk {

/// A range of lines and columns in a source file.
class Source {
  public:
    /// The content of a source file, split into lines.
    class FileContent {
      public:
        /// Constructor: copies `text` and splits it into lines.
        /// @param text the file's whole text
        explicit FileContent(std::string_view text);
        /// Copy constructor: the lines view the new copy of the text.
        /// @param other the content to copy
        FileContent(const FileContent& other);
        /// Destructor
        ~FileContent();

        /// The file's whole text.
        const std::string data;
        /// One view into `data` per line, line breaks excluded. Line N is element N-1.
        const std::vector<std::string_view> lines;
    };

    /// A source file: its path and its content.
    class File {
      public:
        /// Constructor
        /// @param file_path the path of the file
        /// @param file_content the text of the file
        File(const std::string& file_path, std::string_view file_content)
            : path(file_path), content(file_content) {}
        /// Destructor
        ~File();

        /// The path of the file.
        const std::string path;
        /// The content of the file.
        const FileContent content;
    };

    /// A position in a file: 1-based line and column; 0 means none. Every syntax-tree node
    /// holds two, so they are 32 bits wide: a reader whose positions may grow past that makes
    /// its locations with Saturated().
    struct Location {
        /// The 1-based line; 0 means no location.
        uint32_t line = 0;
        /// The 1-based column; 0 means no column.
        uint32_t column = 0;

        /// @returns the location of `line` and `column`, each limited to the largest value
        /// that a location holds
        /// @param line the 1-based line
        /// @param column the 1-based column
        static constexpr Location Saturated(size_t line, size_t column) {
            return Location{Narrow(line), Narrow(column)};
        }

        /// @returns true when both locations are equal
        bool operator==(const Location& rhs) const {
            return line == rhs.line && column == rhs.column;
        }
        /// @returns true when the locations differ
        bool operator!=(const Location& rhs) const { return !(*this == rhs); }
        /// @returns true when this location comes before `rhs`
        bool operator<(const Location& rhs) const {
            return line < rhs.line || (line == rhs.line && column < rhs.column);
        }
        /// @returns true when this location comes before `rhs` or is equal to it
        bool operator<=(const Location& rhs) const { return !(rhs < *this); }

      private:
        static constexpr uint32_t Narrow(size_t value) {
            return value < UINT32_MAX ? static_cast<uint32_t>(value) : UINT32_MAX;
        }
    };

    /// A range of locations. On a one-line range, the end column is one past the last
    /// covered column.
    struct Range {
        /// Constructor: an empty range at no location.
        constexpr Range() = default;
        /// Constructor: a range beginning and ending at `loc`.
        /// @param loc the location
        explicit Range(const Location& loc) : begin(loc), end(loc) {}
        /// Constructor
        /// @param b the begin location
        /// @param e the end location
        Range(const Location& b, const Location& e) : begin(b), end(e) {}

        /// @returns true when both ranges are equal
        bool operator==(const Range& rhs) const { return begin == rhs.begin && end == rhs.end; }
        /// @returns true when the ranges differ
        bool operator!=(const Range& rhs) const { return !(*this == rhs); }

        /// The begin of the range
        Location begin;
        /// The end of the range
        Location end;
    };

    /// Constructor: no range and no file.
    Source() = default;
    /// Constructor
    /// @param rng the range, in no file
    explicit Source(const Range& rng) : range(rng) {}
    /// Constructor
    /// @param loc the location, in no file (begin and end)
    explicit Source(const Location& loc) : range(Range(loc)) {}
    /// Constructor
    /// @param rng the range
    /// @param f the file, or nullptr
    Source(const Range& rng, const File* f) : range(rng), file(f) {}

    /// @returns a source of the same file at the begin of this source's range
    Source Begin() const { return Source(Range(range.begin), file); }
    /// @returns a source of the same file at the end of this source's range
    Source End() const { return Source(Range(range.end), file); }

    /// @returns true when range and file are the same
    bool operator==(const Source& rhs) const { return range == rhs.range && file == rhs.file; }
    /// @returns true when range or file differ
    bool operator!=(const Source& rhs) const { return !(*this == rhs); }

    /// The range covered
    Range range;
    /// The file, or nullptr
    const File* file = nullptr;
};

/// Writes a reference to `source` for messages: "path:line:column", then, when the source
/// has a file, the covered lines each followed by a marker line of carets.
/// @param out the stream
/// @param source the source
/// @returns `out`
utils::StringStream& operator<<(utils::StringStream& out, const Source& source);

}  // namespace vesk

#endif  // SRC_VESK_SOURCE_H_

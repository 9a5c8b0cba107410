// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_READER_READER_H_
#define SRC_VESK_READER_READER_H_

#include "vesk/diag/diagnostic.h"

namespace vesk {
class Program;
}  // namespace vesk

namespace vesk::reader {

/// The base of a reader that translates a whole input module into a program.
class Reader {
  public:
    /// Constructor: no diagnostics
    Reader();
    /// Destructor
    virtual ~Reader();

    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    /// Translates the input.
    /// @returns true on success
    virtual bool Parse() = 0;

    /// Moves the translation into a new program.
    /// @returns the program
    virtual Program MakeProgram() = 0;

    /// The diagnostics of the reader
    diag::List diagnostics;
};

}  // namespace vesk::reader

#endif  // SRC_VESK_READER_READER_H_

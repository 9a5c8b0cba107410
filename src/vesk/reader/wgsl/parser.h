#ifndef SRC_VESK_READER_WGSL_PARSER_H_
#define SRC_VESK_READER_WGSL_PARSER_H_

#include "vesk/program.h"
#include "vesk/source.h"

namespace vesk::reader::wgsl {

/// Parses the WGSL text of `file` into a program. The file must outlive the program: every
/// Source of the tree points into it. The program holds the parse diagnostics; it is valid when
/// there are none.
Program Parse(const Source::File* file);

}  // namespace vesk::reader::wgsl

#endif  // SRC_VESK_READER_WGSL_PARSER_H_

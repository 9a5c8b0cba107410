#include "vesk/reader/wgsl/parser.h"

#include <utility>

#include "vesk/reader/wgsl/parser_impl.h"

namespace vesk::reader::wgsl {

Program Parse(const Source::File* file) {
    ParserImpl parser(file);
    parser.Parse();
    return Program(std::move(parser.builder()));
}

}  // namespace vesk::reader::wgsl

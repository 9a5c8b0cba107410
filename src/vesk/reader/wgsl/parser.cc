#include "vesk/reader/wgsl/parser.h"

#include <utility>

#include "vesk/program_ice.h"
#include "vesk/reader/wgsl/parser_impl.h"
#include "vesk/utils/ice.h"

namespace vesk::reader::wgsl {

Program Parse(const Source::File* file) {
    IceScope ices;
    ParserImpl parser(file);
    parser.Parse();
    // A tree whose making broke an invariant is not resolved.
    ices.AddTo(parser.builder().Diagnostics());
    return FailOnIce(Program(std::move(parser.builder())), ices);
}

}  // namespace vesk::reader::wgsl

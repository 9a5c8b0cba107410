// libFuzzer target: the WGSL reader must accept any bytes without crashing, hanging or
// exhausting the stack.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vesk/program.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vesk::Source::File file("fuzz.wgsl",
                            std::string_view(reinterpret_cast<const char*>(data), size));
    vesk::Program program = vesk::reader::wgsl::Parse(&file);
    (void)program.IsValid();
    return 0;
}

// Copyright 2026 The vesk Authors

#include "vesk/writer/spirv/generator_impl.h"

namespace vesk::writer::spirv {

// Writes a program in two steps: the builder turns the syntax tree into a module, then the binary
// writer encodes that module.
GeneratorImpl::GeneratorImpl(const Program* program, bool zero_initialize_workgroup_memory)
    : builder_(program, zero_initialize_workgroup_memory) {
    builder_.module().EncodeFunctionsOnPush();
}

GeneratorImpl::~GeneratorImpl() = default;

bool GeneratorImpl::Generate() {
    if (!builder_.Build()) {
        return false;
    }
    // The header holds the id bound, which is final after Build().
    writer_.WriteHeader(builder_.module().IdBound());
    writer_.WriteModule(&builder_.module());
    return true;
}

}  // namespace vesk::writer::spirv

// Copyright 2026 The vesk Authors

#include "vesk/program_ice.h"

#include <utility>

#include "vesk/program_builder.h"

namespace vesk {

Program FailOnIce(Program&& program, const IceScope& ices) {
    if (!ices.Raised()) {
        return std::move(program);
    }
    if (!program.IsValid()) {
        // A trial on a copy: an unchanged count means program already holds each internal error
        // and can be returned as it is.
        diag::List held = program.Diagnostics();
        const size_t count = held.Count();
        ices.AddTo(held);
        if (held.Count() == count) {
            return std::move(program);
        }
    }
    ProgramBuilder failed;
    failed.Diagnostics().Add(program.Diagnostics());
    ices.AddTo(failed.Diagnostics());
    // The tree is empty here, so there is nothing to resolve.
    failed.SetResolveOnBuild(false);
    return Program(std::move(failed));
}

}  // namespace vesk

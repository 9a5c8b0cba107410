// Copyright 2026 The vesk Authors
//
// vesk-cyclet: loads one shader file and repeats one stage of the compiler (loading, building
// the IR or writing) a number of times, so that the cost of that stage can be measured from
// outside the process. Generated output is discarded; only diagnostics and failures are
// printed.

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "vesk/cmd/ice_reporter.h"
#include "vesk/cmd/load_loop.h"
#include "vesk/cmd/load_program.h"
#include "vesk/cmd/print_program.h"
#include "vesk/cmd/writer_options.h"
#include "vesk/ir/from_program.h"
#include "vesk/program.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/utils/ice.h"
#include "vesk/writer/hlsl/generator.h"
#include "vesk/writer/spirv/generator.h"
#include "vesk/writer/wgsl/generator.h"

namespace vesk::cmd {

/// The output format.
enum class Format {
    kUnset,
    kNone,
    kSpirv,
    kWgsl,
    kHlsl,
};

/// The stage that is repeated.
enum class LoopStage {
    kLoad,
    kIRGen,
    kWriter,
};

/// The parsed command line.
struct Options {
    bool show_help = false;
    bool show_version = false;
    std::string input_filename;
    Format format = Format::kUnset;
    LoopStage loop = LoopStage::kLoad;
    int32_t loop_count = 100;
};

namespace {

constexpr const char kUsage[] = R"(Usage: vesk-cyclet [options] <input-file>

 options:
  --format <spirv|wgsl|msl|hlsl|none>  -- Generation format. Default SPIR-V.
  --loop <load,ir-gen,writer>          -- Item to loop
  --loop-count <num>                   -- Number of loops to run, default 100.
  --version                            -- Print the version of vesk.
)";

bool ParseFormat(const std::string& value, Format* format) {
    if (value == "spirv") {
        *format = Format::kSpirv;
    } else if (value == "wgsl") {
        *format = Format::kWgsl;
    } else if (value == "hlsl") {
        *format = Format::kHlsl;
    } else if (value == "none") {
        *format = Format::kNone;
    } else {
        return false;
    }
    return true;
}

bool ParseLoopStage(const std::string& value, LoopStage* loop) {
    if (value == "load") {
        *loop = LoopStage::kLoad;
    } else if (value == "ir-gen") {
        *loop = LoopStage::kIRGen;
    } else if (value == "writer") {
        *loop = LoopStage::kWriter;
    } else {
        return false;
    }
    return true;
}

/// Reads a loop count as atoi() does (leading blanks and a sign accepted, digits up to the
/// first other character, none giving 0), but in 64 bits with saturation, so that a number
/// beyond the 32-bit range is refused instead of wrapping.
bool ParseLoopCount(const std::string& value, int32_t* count) {
    const long long parsed = std::strtoll(value.c_str(), nullptr, 10);  // NOLINT(runtime/int)
    if (parsed < 1 || parsed > INT32_MAX) {
        return false;
    }
    *count = static_cast<int32_t>(parsed);
    return true;
}

/// Parses `args` (the program path first) into `opts`.
/// @returns true on success; on failure the message has been written to standard error
bool ParseArgs(const std::vector<std::string>& args, Options* opts) {
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-h" || arg == "--help") {
            opts->show_help = true;
        } else if (arg == "--version") {
            opts->show_version = true;
        } else if (arg == "--format") {
            if (++i >= args.size()) {
                std::cerr << "Missing value for " << arg << " argument." << std::endl;
                return false;
            }
            if (!ParseFormat(args[i], &opts->format)) {
                std::cerr << "Unknown output format: " << args[i] << std::endl;
                return false;
            }
        } else if (arg == "--loop") {
            if (++i >= args.size()) {
                std::cerr << "Missing value for " << arg << " argument." << std::endl;
                return false;
            }
            if (!ParseLoopStage(args[i], &opts->loop)) {
                std::cerr << "Invalid loop value" << std::endl;
                return false;
            }
        } else if (arg == "--loop-count") {
            if (++i >= args.size()) {
                std::cerr << "Missing value for " << arg << " argument." << std::endl;
                return false;
            }
            if (!ParseLoopCount(args[i], &opts->loop_count)) {
                std::cerr << "Loop count must be greater then 0" << std::endl;
                return false;
            }
        } else if (arg.empty()) {
            continue;
        } else if (arg[0] == '-') {
            std::cerr << "Unrecognized option: " << arg << std::endl;
            return false;
        } else if (opts->input_filename.empty()) {
            opts->input_filename = arg;
        } else {
            std::cerr << "More than one input file specified: '" << opts->input_filename
                      << "' and '" << arg << "'" << std::endl;
            return false;
        }
    }
    return true;
}

/// The outcome of one writer run.
struct WriterRun {
    bool success = false;
    std::string error;
};

/// Runs a writer whose options bind the external textures of `program`: `generate` with the
/// options, then `print_program` when it fails.
template <typename OPTIONS, typename GENERATE, typename PRINT>
WriterRun RunBindingWriter(const Program* program, GENERATE&& generate, PRINT&& print_program) {
    WriterRun run;
    auto bindings = GenerateExternalTextureBindings(program);
    if (!bindings) {
        run.error = bindings.Failure();
    } else {
        OPTIONS options;
        options.external_texture_options.bindings_map = std::move(bindings.Get());
        auto result = generate(options);
        run.success = result.success;
        run.error = std::move(result.error);
    }
    if (!run.success) {
        print_program();
    }
    return run;
}

template <typename OPTIONS, typename GENERATE>
WriterRun RunBindingWriter(const Program* program, GENERATE&& generate) {
    return RunBindingWriter<OPTIONS>(
        program, [&](const OPTIONS& options) { return generate(program, options); },
        [&] { PrintProgramAsWgsl(std::cerr, program); });
}

/// Prints the error of a failed writer run.
/// @returns true when `run` succeeded
bool Report(const WriterRun& run) {
    if (!run.success) {
        std::cerr << "Failed to generate: " << run.error << std::endl;
    }
    return run.success;
}

/// Runs the writer of OPTIONS, `generate`, once on the program of `held`, read from WGSL, handing
/// the program over so that it is freed once the writer has its own copy; a failure prints the
/// program read again from the file.
/// @returns true on success
template <typename OPTIONS, typename GENERATE>
bool RunWriterHandingOver(ProgramInfo& held, GENERATE&& generate) {
    const Program* program = held.program.get();
    const WriterRun run = RunBindingWriter<OPTIONS>(
        program,
        [&](const OPTIONS& options) {
            Program handed = std::move(*held.program);
            held.program.reset();
            return generate(std::move(handed), options);
        },
        [&] {
            if (held.program != nullptr) {
                PrintProgramAsWgsl(std::cerr, held.program.get());
                return;
            }
            const Program again = reader::wgsl::Parse(held.source_file.get());
            PrintProgramAsWgsl(std::cerr, &again);
        });
    return Report(run);
}

/// Runs the SPIR-V or HLSL writer once on the program of `held` as RunWriterHandingOver() does.
/// @returns true on success
bool RunWriterHandingOver(Format format, ProgramInfo& held) {
    if (format == Format::kSpirv) {
        return RunWriterHandingOver<writer::spirv::Options>(
            held, [](Program&& p, const writer::spirv::Options& options) {
                return writer::spirv::Generate(std::move(p), options);
            });
    }
    return RunWriterHandingOver<writer::hlsl::Options>(
        held, [](Program&& p, const writer::hlsl::Options& options) {
            return writer::hlsl::Generate(std::move(p), options);
        });
}

/// Runs the writer of `format` once on `program`, printing a failure.
/// @returns true on success
bool RunWriter(Format format, const Program* program) {
    WriterRun run;
    switch (format) {
        case Format::kSpirv:
            run = RunBindingWriter<writer::spirv::Options>(
                program, [](const Program* p, const writer::spirv::Options& options) {
                    return writer::spirv::Generate(p, options);
                });
            break;
        case Format::kHlsl:
            run = RunBindingWriter<writer::hlsl::Options>(
                program, [](const Program* p, const writer::hlsl::Options& options) {
                    return writer::hlsl::Generate(p, options);
                });
            break;
        case Format::kWgsl: {
            auto result = writer::wgsl::Generate(program, writer::wgsl::Options{});
            run.success = result.success;
            run.error = std::move(result.error);
            break;
        }
        case Format::kUnset:
        case Format::kNone:
            return false;
    }
    return Report(run);
}

int Run(const std::vector<std::string>& args) {
    Options options;
    if (!ParseArgs(args, &options)) {
        std::cerr << "Failed to parse arguments." << std::endl;
        return 1;
    }
    if (options.show_help) {
        std::cout << kUsage << std::endl;
        return 0;
    }
    if (options.show_version) {
        std::cout << "vesk-cyclet " VESK_VERSION << std::endl;
        return 0;
    }
    if (options.format == Format::kUnset) {
        options.format = Format::kSpirv;
    }
    const int32_t loop_count = options.loop_count;

    if (options.loop == LoopStage::kLoad) {
        // The program of the load loop is released before the stage's own load, so that two
        // programs are never held at once.
        LoadLoop(options.input_filename, loop_count);
    }

    // Held to the end of the run; it releases the program before the file the program points
    // into.
    LoadProgramOptions load_options;
    load_options.filename = options.input_filename;
    ProgramInfo held = LoadProgramInfo(load_options);
    const Program* program = held.program.get();

    const int32_t ir_runs = options.loop == LoopStage::kIRGen ? loop_count : 1;
    for (int32_t i = 0; i < ir_runs; ++i) {
        auto result = ir::FromProgram(program);
        if (!result) {
            std::cerr << "Failed to build IR from program: " << result.Failure() << std::endl;
        }
    }

    if (options.format == Format::kNone) {
        return 1;
    }
    bool success = false;
    const int32_t writer_runs = options.loop == LoopStage::kWriter ? loop_count : 1;
    for (int32_t i = 0; i < writer_runs; ++i) {
        // The last run of the SPIR-V or HLSL writer on a program read from WGSL takes the
        // program, which nothing reads after it.
        if (i + 1 == writer_runs &&
            (options.format == Format::kSpirv || options.format == Format::kHlsl) &&
            held.source_file != nullptr) {
            success = RunWriterHandingOver(options.format, held);
        } else {
            success = RunWriter(options.format, program);
        }
    }
    return success ? 0 : 1;
}

}  // namespace
}  // namespace vesk::cmd

int main(int argc, const char** argv) {
    vesk::SetIceReporter(vesk::cmd::IceReporter);
    vesk::Program::printer = vesk::cmd::WgslProgramPrinter;

    // A program or output larger than the memory the process may take ends the run with a
    // message; the tool writes no file.
    try {
        std::vector<std::string> args(argv, argv + argc);
        return vesk::cmd::Run(args);
    } catch (const std::bad_alloc&) {
        std::cerr << "vesk-cyclet: out of memory" << std::endl;
        return 1;
    }
}

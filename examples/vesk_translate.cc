// Copyright 2026 The vesk Authors
//
// vesk-translate: translates one shader file into another language.
//
//   vesk-translate [--format spirv|wgsl|hlsl] [--external-texture G,B=G,B,G,B]... IN OUT
//
// IN is read by its ending: ".wgsl" as WGSL text, ".spv" as SPIR-V words, ".spvasm" as SPIR-V
// assembly. OUT is written in the format that --format names or, without it, that its ending
// names: ".spv", ".wgsl" or ".hlsl". Every writer runs with its default options, except for the
// binding points that each texture_external expands into, which the SPIR-V and HLSL writers need
// from the command line.
//
// Exit codes: 0 when OUT was written; 1 when IN cannot be read, the shader has errors or OUT
// cannot be generated or written (the messages on stderr, each error with file, line and column
// where the input has them; no output file is left behind); 2 for a wrong command line.

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk/ast/module.h"
#include "vesk/ast/variable.h"
#include "vesk/cmd/ice_reporter.h"
#include "vesk/cmd/load_program.h"
#include "vesk/cmd/read_file.h"
#include "vesk/cmd/write_file.h"
#include "vesk/diag/formatter.h"
#include "vesk/diag/printer.h"
#include "vesk/program.h"
#include "vesk/reader/spirv/parser.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/sem/variable.h"
#include "vesk/type/external_texture.h"
#include "vesk/utils/ice.h"
#include "vesk/writer/hlsl/generator.h"
#include "vesk/writer/spirv/generator.h"
#include "vesk/writer/wgsl/generator.h"

namespace vesk {
namespace {

constexpr const char kUsage[] =
    R"(usage: vesk-translate [options] IN OUT

Translates IN (.wgsl, .spv or .spvasm) into OUT, in the format of OUT's ending
(.spv, .wgsl or .hlsl) unless --format names one.

options:
  --format spirv|wgsl|hlsl          the output format
  --external-texture G,B=G,B,G,B    for the texture_external at @group(G) @binding(B):
                                    the binding points of its second plane and of its
                                    parameter buffer (SPIR-V and HLSL); once per texture
  -h, --help                        this text
)";

enum class OutputFormat { kSpirv, kWgsl, kHlsl };

struct Options {
    std::string input;
    std::string output;
    std::optional<OutputFormat> format;
    writer::ExternalTextureOptions::BindingsMap external_textures;
};

bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() > suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::optional<OutputFormat> OutputFormatFromName(std::string_view name) {
    if (name == "spirv") {
        return OutputFormat::kSpirv;
    }
    if (name == "wgsl") {
        return OutputFormat::kWgsl;
    }
    if (name == "hlsl") {
        return OutputFormat::kHlsl;
    }
    return std::nullopt;
}

/// Reads the decimal numbers of `text`, separated by `,`, into `numbers`.
/// @returns true when `text` holds exactly `count` numbers, each below 2^32
bool ParseNumbers(std::string_view text, size_t count, std::vector<uint32_t>& numbers) {
    numbers.clear();
    while (true) {
        const size_t end = std::min(text.find(','), text.size());
        const std::string_view digits = text.substr(0, end);
        if (digits.empty() || digits.size() > 10 ||
            digits.find_first_not_of("0123456789") != std::string_view::npos) {
            return false;
        }
        const uint64_t value = std::strtoull(std::string(digits).c_str(), nullptr, 10);
        if (value > UINT32_MAX) {
            return false;
        }
        numbers.push_back(static_cast<uint32_t>(value));
        if (end == text.size()) {
            return numbers.size() == count;
        }
        text.remove_prefix(end + 1);
    }
}

/// Reads "G,B=G,B,G,B" into `map`.
/// @returns true when `text` has that form
bool ParseExternalTexture(std::string_view text, writer::ExternalTextureOptions::BindingsMap& map) {
    const size_t equals = text.find('=');
    std::vector<uint32_t> texture;
    std::vector<uint32_t> planes;
    if (equals == std::string_view::npos || !ParseNumbers(text.substr(0, equals), 2, texture) ||
        !ParseNumbers(text.substr(equals + 1), 4, planes)) {
        return false;
    }
    map[BindingPoint{texture[0], texture[1]}] = {BindingPoint{planes[0], planes[1]},
                                                 BindingPoint{planes[2], planes[3]}};
    return true;
}

/// Parses the arguments after the program name into `options`.
/// @returns an empty text on success, else the reason the command line is wrong
std::string ParseArgs(int argc, char** argv, Options& options, bool& help) {
    std::vector<std::string> files;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            help = true;
        } else if (arg == "--format" || arg == "--external-texture") {
            if (i + 1 == argc) {
                return "missing value for " + arg;
            }
            const std::string value = argv[++i];
            if (arg == "--format") {
                options.format = OutputFormatFromName(value);
                if (!options.format) {
                    return "unknown output format '" + value + "' (spirv, wgsl or hlsl)";
                }
            } else if (!ParseExternalTexture(value, options.external_textures)) {
                return "--external-texture takes G,B=G,B,G,B (the texture's group and binding, "
                       "then those of its second plane and of its parameters), not '" +
                       value + "'";
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            return "unknown option '" + arg + "'";
        } else {
            files.push_back(arg);
        }
    }
    if (help) {
        return "";
    }
    if (files.size() != 2) {
        return "expected an input and an output file, got " + std::to_string(files.size()) +
               " file name" + (files.size() == 1 ? "" : "s");
    }
    options.input = files[0];
    options.output = files[1];
    if (cmd::InputFormatFromFilename(options.input) == cmd::InputFormat::kUnknown) {
        return "cannot tell the input format from '" + options.input +
               "': name it .wgsl, .spv or .spvasm";
    }
    if (!options.format) {
        if (EndsWith(options.output, ".spv")) {
            options.format = OutputFormat::kSpirv;
        } else if (EndsWith(options.output, ".wgsl")) {
            options.format = OutputFormat::kWgsl;
        } else if (EndsWith(options.output, ".hlsl")) {
            options.format = OutputFormat::kHlsl;
        } else {
            return "cannot tell the output format from '" + options.output +
                   "': name it .spv, .wgsl or .hlsl, or give --format";
        }
    }
    return "";
}

/// The input, read and parsed. The file outlives the program, whose sources point into it.
struct Loaded {
    std::unique_ptr<Source::File> file;
    std::unique_ptr<Program> program;
};

/// Reads and parses `path`, whose name ends in .wgsl, .spv or .spvasm.
/// @returns the program, which may be invalid, or no program when the file cannot be read
/// or assembled (the reason printed)
std::optional<Loaded> Load(const std::string& path) {
    const cmd::InputFormat format = cmd::InputFormatFromFilename(path);
    Loaded loaded;
    std::vector<uint32_t> words;
    if (format == cmd::InputFormat::kSpirv) {
        if (!cmd::ReadFile(path, &words)) {
            return std::nullopt;
        }
    } else {
        std::vector<uint8_t> bytes;
        if (!cmd::ReadFile(path, &bytes)) {
            return std::nullopt;
        }
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        loaded.file = std::make_unique<Source::File>(path, text);
        if (format == cmd::InputFormat::kSpirvAsm) {
            auto consumer = [&](spv_message_level_t, const char*, const spv_position_t& position,
                                const char* message) {
                std::cerr << path << ":" << (position.line + 1) << ":" << (position.column + 1)
                          << " error: " << message << "\n";
            };
            if (!cmd::AssembleSpirv(bytes, &words, consumer)) {
                return std::nullopt;
            }
        }
    }
    if (format == cmd::InputFormat::kWgsl) {
        loaded.program = std::make_unique<Program>(reader::wgsl::Parse(loaded.file.get()));
    } else {
        loaded.program = std::make_unique<Program>(reader::spirv::Parse(words, {}));
        // The SPIR-V reader's diagnostics have no place in the file: name the file instead.
        if (!loaded.file) {
            loaded.file = std::make_unique<Source::File>(path, "");
        }
    }
    return loaded;
}

/// Writes `diagnostics` to stderr, naming `file` for those that have no file of their own.
void PrintDiagnostics(const diag::List& diagnostics, const Source::File* file) {
    diag::List list;
    for (diag::Diagnostic d : diagnostics) {
        if (d.source.file == nullptr) {
            d.source.file = file;
        }
        list.Add(d);
    }
    auto printer = diag::Printer::Create(stderr, true);
    diag::Formatter().Format(list, printer.get());
}

/// Checks that every texture_external of `program` has its binding points in `map`.
/// @returns the errors, at the textures' declarations
diag::List MissingExternalTextures(const Program& program,
                                   const writer::ExternalTextureOptions::BindingsMap& map) {
    diag::List errors;
    for (auto* decl : program.AST().GlobalVariables()) {
        auto* var = As<sem::GlobalVariable>(program.Sem().Get(decl));
        if (!var || !var->BindingPoint() ||
            !var->Type()->UnwrapRef()->Is<type::ExternalTexture>() ||
            map.count(*var->BindingPoint())) {
            continue;
        }
        const BindingPoint bp = *var->BindingPoint();
        errors.AddError(diag::System::Writer,
                        "texture_external at @group(" + std::to_string(bp.group) + ") @binding(" +
                            std::to_string(bp.binding) +
                            ") needs the binding points of its second plane and of its "
                            "parameters: give them with --external-texture " +
                            std::to_string(bp.group) + "," + std::to_string(bp.binding) +
                            "=G,B,G,B",
                        decl->source);
    }
    return errors;
}

int Run(int argc, char** argv) {
    Options options;
    bool help = false;
    const std::string wrong = ParseArgs(argc, argv, options, help);
    if (!wrong.empty()) {
        std::cerr << "vesk-translate: " << wrong << "\n" << kUsage;
        return 2;
    }
    if (help) {
        std::cout << kUsage;
        return 0;
    }

    std::optional<Loaded> loaded = Load(options.input);
    if (!loaded) {
        return 1;
    }
    const Program& program = *loaded->program;
    if (!program.Diagnostics().IsEmpty()) {
        PrintDiagnostics(program.Diagnostics(), loaded->file.get());
    }
    if (!program.IsValid()) {
        return 1;
    }

    if (options.format != OutputFormat::kWgsl) {
        const diag::List missing = MissingExternalTextures(program, options.external_textures);
        if (!missing.IsEmpty()) {
            PrintDiagnostics(missing, loaded->file.get());
            return 1;
        }
    }

    bool success = false;
    std::string error;
    std::string text;
    std::vector<uint32_t> words;
    switch (*options.format) {
        case OutputFormat::kSpirv: {
            writer::spirv::Options writer_options;
            writer_options.external_texture_options.bindings_map = options.external_textures;
            auto result = writer::spirv::Generate(&program, writer_options);
            success = result.success;
            error = std::move(result.error);
            words = std::move(result.spirv);
            break;
        }
        case OutputFormat::kWgsl: {
            auto result = writer::wgsl::Generate(&program, {});
            success = result.success;
            error = std::move(result.error);
            text = std::move(result.wgsl);
            break;
        }
        case OutputFormat::kHlsl: {
            writer::hlsl::Options writer_options;
            writer_options.external_texture_options.bindings_map = options.external_textures;
            auto result = writer::hlsl::Generate(&program, writer_options);
            success = result.success;
            error = std::move(result.error);
            text = std::move(result.hlsl);
            break;
        }
    }
    // The writers' diagnostics are formatted already; a successful run may have warnings.
    if (!success || !error.empty()) {
        std::cerr << error;
        if (error.empty() || error.back() != '\n') {
            std::cerr << "\n";
        }
    }
    if (!success) {
        return 1;
    }
    const bool written =
        options.format == OutputFormat::kSpirv
            ? cmd::WriteFile(options.output, words.data(), words.size() * sizeof(uint32_t))
            : cmd::WriteFile(options.output, text.data(), text.size());
    return written ? 0 : 1;
}

}  // namespace
}  // namespace vesk

int main(int argc, char** argv) {
    vesk::SetIceReporter(vesk::cmd::IceReporter);
    return vesk::Run(argc, argv);
}

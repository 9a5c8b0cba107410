// Copyright 2026 The vesk Authors
//
// vesk-translate: translates one shader file into another language.
//
//   vesk-translate [--format spirv|wgsl|hlsl] [--input-format wgsl|spirv|spvasm]
//                  [--external-texture G,B=G,B,G,B]... [--force-binary] IN OUT
//
// IN is read in the format that --input-format names or, without it, by its ending: ".wgsl" as
// WGSL text, ".spv" as SPIR-V words, ".spvasm" as SPIR-V assembly. OUT is written in the format
// that --format names or, without it, that its ending names: ".spv", ".wgsl" or ".hlsl". An IN
// of "-" is standard input, whose format, without --input-format, its content tells; an OUT of
// "-" is standard output, which takes binary SPIR-V only when it is not a terminal or
// --force-binary is given (a file named "-" is "./-"). Every writer runs with its default
// options, except for the binding points that each texture_external expands into, which the
// SPIR-V and HLSL writers need from the command line.
//
// Exit codes: 0 when OUT was written; 1 when IN cannot be read, the shader has errors, memory
// runs out or OUT cannot be generated or written (the messages on stderr, each error with
// file, line and column where the input has them; no output file is left behind); 2 for a
// wrong command line.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk/ast/module.h"
#include "vesk/ast/variable.h"
#include "vesk/cmd/assembly_positions.h"
#include "vesk/cmd/ice_reporter.h"
#include "vesk/cmd/load_program.h"
#include "vesk/cmd/read_file.h"
#include "vesk/cmd/standard_streams.h"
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
(.spv, .wgsl or .hlsl) unless --format names one. IN "-" is standard input (its
content tells its format), OUT "-" standard output (with --format).

options:
  --format spirv|wgsl|hlsl          the output format
  --input-format wgsl|spirv|spvasm  the input format
  --external-texture G,B=G,B,G,B    for the texture_external at @group(G) @binding(B):
                                    the binding points of its second plane and of its
                                    parameter buffer (SPIR-V and HLSL); once per texture
  --force-binary                    write SPIR-V to standard output also when it is a
                                    terminal
  -h, --help                        this text
  --version                         the version of vesk
)";

/// The name that stands for standard input or output.
constexpr std::string_view kStandardStream = "-";
/// The file name that messages give to standard input.
constexpr const char* kStandardInputName = "<stdin>";

enum class OutputFormat { kSpirv, kWgsl, kHlsl };

struct Options {
    std::string input;
    std::string output;
    std::optional<OutputFormat> format;
    /// Unset for standard input without --input-format: its content tells it.
    std::optional<cmd::InputFormat> input_format;
    writer::ExternalTextureOptions::BindingsMap external_textures;
    bool force_binary = false;
};

/// What the command line asks besides a translation.
enum class Request { kTranslate, kHelp, kVersion };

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

std::optional<cmd::InputFormat> InputFormatFromName(std::string_view name) {
    if (name == "wgsl") {
        return cmd::InputFormat::kWgsl;
    }
    if (name == "spirv") {
        return cmd::InputFormat::kSpirv;
    }
    if (name == "spvasm") {
        return cmd::InputFormat::kSpirvAsm;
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
std::string ParseArgs(int argc, char** argv, Options& options, Request& request) {
    std::vector<std::string> files;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            request = Request::kHelp;
        } else if (arg == "--version") {
            if (request != Request::kHelp) {
                request = Request::kVersion;
            }
        } else if (arg == "--force-binary") {
            options.force_binary = true;
        } else if (arg == "--format" || arg == "--input-format" || arg == "--external-texture") {
            if (i + 1 == argc) {
                return "missing value for " + arg;
            }
            const std::string value = argv[++i];
            if (arg == "--format") {
                options.format = OutputFormatFromName(value);
                if (!options.format) {
                    return "unknown output format '" + value + "' (spirv, wgsl or hlsl)";
                }
            } else if (arg == "--input-format") {
                options.input_format = InputFormatFromName(value);
                if (!options.input_format) {
                    return "unknown input format '" + value + "' (wgsl, spirv or spvasm)";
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
    if (request != Request::kTranslate) {
        return "";
    }
    if (files.size() != 2) {
        return "expected an input and an output file, got " + std::to_string(files.size()) +
               " file name" + (files.size() == 1 ? "" : "s");
    }
    options.input = files[0];
    options.output = files[1];
    if (!options.input_format && options.input != kStandardStream) {
        const cmd::InputFormat format = cmd::InputFormatFromFilename(options.input);
        if (format == cmd::InputFormat::kUnknown) {
            return "cannot tell the input format from '" + options.input +
                   "': name it .wgsl, .spv or .spvasm, or give --input-format";
        }
        options.input_format = format;
    }
    if (!options.format && options.output == kStandardStream) {
        return "cannot tell the output format of standard output: give --format";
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
    if (options.output == kStandardStream && options.format == OutputFormat::kSpirv &&
        !options.force_binary && cmd::StandardOutputIsTerminal()) {
        return "binary SPIR-V is not written to a terminal: redirect standard output, or give "
               "--force-binary";
    }
    return "";
}

/// The input, read and parsed. The file outlives the program, whose sources point into it.
struct Loaded {
    std::unique_ptr<Source::File> file;
    std::unique_ptr<Program> program;
    /// For SPIR-V assembly, the program's diagnostics placed at the text's lines
    std::optional<diag::List> placed;
};

/// Turns `bytes` into 32-bit words in the machine's byte order: a module whose magic number
/// reads reversed has the other byte order, and its words are swapped.
/// @returns false when the bytes are not a whole number of words (the reason printed)
bool ToWords(const std::vector<uint8_t>& bytes, std::vector<uint32_t>& words) {
    if (bytes.size() % 4 != 0) {
        std::cerr << "standard input does not contain an integral number of 32-bit words: "
                  << bytes.size() << " bytes" << std::endl;
        return false;
    }
    words.resize(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), bytes.size());
    return true;
}

/// Swaps the bytes of every word of `words` when its first word is SPIR-V's magic number in
/// the other byte order.
void ToMachineOrder(std::vector<uint32_t>& words) {
    if (words.empty() || words[0] != 0x03022307u) {
        return;
    }
    for (uint32_t& word : words) {
        word = (word >> 24) | ((word >> 8) & 0xff00u) | ((word << 8) & 0xff0000u) | (word << 24);
    }
}

/// Places the validator's messages on SPIR-V assembly at the text's lines. The validator names
/// an instruction by its number in the module ("line:N: " before the message); the diagnostic
/// then points at that instruction's first word in `file` and the message names the
/// instruction's number instead.
void PlaceAtInstructions(diag::List& diagnostics, const Source::File* file) {
    const std::vector<Source::Range> ranges = cmd::AssemblyInstructionRanges(file->content.data);
    diag::List placed;
    for (diag::Diagnostic d : diagnostics) {
        constexpr std::string_view kPrefix = "line:";
        const std::string_view message = d.message;
        const size_t colon = message.find(':', kPrefix.size());
        const std::string_view digits =
            colon == std::string_view::npos
                ? std::string_view{}
                : message.substr(kPrefix.size(), colon - kPrefix.size());
        if (d.source.file == nullptr && message.substr(0, kPrefix.size()) == kPrefix &&
            !digits.empty() && digits.size() < 10 &&
            digits.find_first_not_of("0123456789") == std::string_view::npos) {
            const uint64_t number = std::strtoull(std::string(digits).c_str(), nullptr, 10);
            if (number >= 1 && number <= ranges.size()) {
                d.source.file = file;
                d.source.range = ranges[number - 1];
                d.message =
                    "instruction " + std::string(digits) + std::string(message.substr(colon));
            }
        }
        placed.Add(d);
    }
    diagnostics = std::move(placed);
}

/// Reads and parses `path` (standard input for "-") in `format`, or in the format that the
/// content tells when `format` is unset.
/// @returns the program, which may be invalid, or no program when the input cannot be read
/// or assembled (the reason printed)
std::optional<Loaded> Load(const std::string& path, std::optional<cmd::InputFormat> format) {
    const bool standard_input = path == kStandardStream;
    const std::string name = standard_input ? kStandardInputName : path;
    Loaded loaded;
    std::vector<uint32_t> words;
    std::vector<uint8_t> bytes;
    if (standard_input) {
        if (!cmd::ReadStandardInput(&bytes)) {
            return std::nullopt;
        }
        if (!format) {
            format = cmd::InputFormatFromContent(bytes);
        }
        if (*format == cmd::InputFormat::kSpirv && !ToWords(bytes, words)) {
            return std::nullopt;
        }
    } else if (*format == cmd::InputFormat::kSpirv ? !cmd::ReadFile(path, &words)
                                                   : !cmd::ReadFile(path, &bytes)) {
        return std::nullopt;
    }
    if (*format == cmd::InputFormat::kSpirv) {
        ToMachineOrder(words);
    } else {
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        loaded.file = std::make_unique<Source::File>(name, text);
        if (*format == cmd::InputFormat::kSpirvAsm) {
            auto consumer = [&](spv_message_level_t, const char*, const spv_position_t& position,
                                const char* message) {
                std::cerr << name << ":" << (position.line + 1) << ":" << (position.column + 1)
                          << " error: " << message << "\n";
            };
            if (!cmd::AssembleSpirv(bytes, &words, consumer)) {
                return std::nullopt;
            }
        }
    }
    if (*format == cmd::InputFormat::kWgsl) {
        loaded.program = std::make_unique<Program>(reader::wgsl::Parse(loaded.file.get()));
    } else {
        loaded.program = std::make_unique<Program>(reader::spirv::Parse(words, {}));
        // The SPIR-V reader's diagnostics have no place in the file: name the file instead, or,
        // for assembly, the instruction's line.
        if (!loaded.file) {
            loaded.file = std::make_unique<Source::File>(name, "");
        } else {
            loaded.placed = loaded.program->Diagnostics();
            PlaceAtInstructions(*loaded.placed, loaded.file.get());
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
    Request request = Request::kTranslate;
    const std::string wrong = ParseArgs(argc, argv, options, request);
    if (!wrong.empty()) {
        std::cerr << "vesk-translate: " << wrong << "\n" << kUsage;
        return 2;
    }
    if (request == Request::kHelp) {
        std::cout << kUsage;
        return 0;
    }
    if (request == Request::kVersion) {
        std::cout << "vesk-translate " VESK_VERSION "\n";
        return 0;
    }

    std::optional<Loaded> loaded = Load(options.input, options.input_format);
    if (!loaded) {
        return 1;
    }
    Program& program = *loaded->program;
    if (!program.Diagnostics().IsEmpty()) {
        PrintDiagnostics(loaded->placed ? *loaded->placed : program.Diagnostics(),
                         loaded->file.get());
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
            // Handed over: the writer frees the program once its chain has a copy of its own.
            auto result = writer::spirv::Generate(std::move(program), writer_options);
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
            auto result = writer::hlsl::Generate(std::move(program), writer_options);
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
    const void* data = text.data();
    size_t size = text.size();
    if (options.format == OutputFormat::kSpirv) {
        data = words.data();
        size = words.size() * sizeof(uint32_t);
    }
    const bool written = options.output == kStandardStream
                             ? cmd::WriteStandardOutput(data, size)
                             : cmd::WriteFile(options.output, data, size);
    return written ? 0 : 1;
}

}  // namespace
}  // namespace vesk

int main(int argc, char** argv) {
    vesk::SetIceReporter(vesk::cmd::IceReporter);
    // The output is written only once the whole translation has succeeded, so a translation
    // that runs out of memory leaves nothing behind.
    try {
        return vesk::Run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::cerr << "vesk-translate: out of memory" << std::endl;
        return 1;
    }
}

// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_READER_SPIRV_FUNCTION_H_
#define SRC_VESK_READER_SPIRV_FUNCTION_H_

namespace spvtools::opt {
class Function;
}  // namespace spvtools::opt

namespace vesk::reader::spirv {

class ParserImpl;
struct EntryPointRecord;

/// Translates one SPIR-V function into the parser's program builder. One emitter serves one
/// translation of a function: an entry-point function is translated once per entry point.
class FunctionEmitter {
  public:
    /// Constructor
    /// @param pi the parser; it and its builder outlive the emitter
    /// @param function the function to translate
    /// @param ep_info the entry point the function implements, or null for a plain function
    FunctionEmitter(ParserImpl* pi,
                    const spvtools::opt::Function& function,
                    const EntryPointRecord* ep_info);
    /// Destructor: releases the emitter's own state; the parser is untouched
    ~FunctionEmitter();

    FunctionEmitter(const FunctionEmitter&) = delete;
    FunctionEmitter& operator=(const FunctionEmitter&) = delete;

    /// Emits the function.
    /// @returns false when the parse has already failed or the translation fails; true for a
    /// function without a body
    bool EmitFunction();

  private:
    ParserImpl& parser_impl_;
    const spvtools::opt::Function& function_;
    const EntryPointRecord* ep_info_;
};

}  // namespace vesk::reader::spirv

#endif  // SRC_VESK_READER_SPIRV_FUNCTION_H_

#ifndef SRC_VESK_READER_WGSL_CLASSIFY_TEMPLATE_ARGS_H_
#define SRC_VESK_READER_WGSL_CLASSIFY_TEMPLATE_ARGS_H_

#include <vector>

#include "vesk/reader/wgsl/token.h"

namespace vesk::reader::wgsl {

/// Marks the "<" tokens that open a template argument list as kTemplateListStart and the tokens
/// that close them as kTemplateListEnd, in one pass over the complete token list. A closing
/// ">>", ">=" or ">>=" is cut into the closing ">" and the rest, which takes over the placeholder
/// token that follows it. Only token kinds change.
/// @param tokens the lexer's token list, ending with its end-of-file or error token
void ClassifyTemplateArgs(std::vector<Token>& tokens);

}  // namespace vesk::reader::wgsl

#endif  // SRC_VESK_READER_WGSL_CLASSIFY_TEMPLATE_ARGS_H_

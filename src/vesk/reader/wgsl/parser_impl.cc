/*
 * Parses WGSL by recursive descent and builds the syntax tree in builder_. Parse() readies the
 * first token, then translation_unit() tries the directive and declaration rules until the text
 * ends, the error limit is reached or recovery fails. A rule returns a match, no match, which lets
 * the caller try the next rule, or an error, reported unless a SilenceScope is open. The rules
 * share one read position, next_token_index_, and the last token read, from which node locations
 * are made. After an error, ResyncTo() skips to a token that this or an enclosing rule waits for.
 */
#include "vesk/reader/wgsl/parser_impl.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>

#include "vesk/ast/alias.h"
#include "vesk/ast/assignment_statement.h"
#include "vesk/ast/bitcast_expression.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/bool_literal_expression.h"
#include "vesk/ast/break_if_statement.h"
#include "vesk/ast/break_statement.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/call_statement.h"
#include "vesk/ast/case_selector.h"
#include "vesk/ast/case_statement.h"
#include "vesk/ast/compound_assignment_statement.h"
#include "vesk/ast/const.h"
#include "vesk/ast/const_assert.h"
#include "vesk/ast/continue_statement.h"
#include "vesk/ast/diagnostic_attribute.h"
#include "vesk/ast/diagnostic_directive.h"
#include "vesk/ast/diagnostic_rule_name.h"
#include "vesk/ast/discard_statement.h"
#include "vesk/ast/enable.h"
#include "vesk/ast/extension.h"
#include "vesk/ast/float_literal_expression.h"
#include "vesk/ast/for_loop_statement.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/if_statement.h"
#include "vesk/ast/increment_decrement_statement.h"
#include "vesk/ast/index_accessor_expression.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/let.h"
#include "vesk/ast/loop_statement.h"
#include "vesk/ast/member_accessor_expression.h"
#include "vesk/ast/module.h"
#include "vesk/ast/override.h"
#include "vesk/ast/parameter.h"
#include "vesk/ast/phony_expression.h"
#include "vesk/ast/return_statement.h"
#include "vesk/ast/struct.h"
#include "vesk/ast/struct_member.h"
#include "vesk/ast/switch_statement.h"
#include "vesk/ast/templated_identifier.h"
#include "vesk/ast/unary_op_expression.h"
#include "vesk/ast/var.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/ast/while_statement.h"
#include "vesk/builtin/attribute.h"
#include "vesk/builtin/diagnostic_severity.h"
#include "vesk/builtin/extension.h"
#include "vesk/reader/wgsl/classify_template_args.h"
#include "vesk/reader/wgsl/lexer.h"
#include "vesk/utils/ice.h"
#include "vesk/utils/string_stream.h"
#include "vesk/utils/suggest.h"

namespace vesk::reader::wgsl {
namespace {

using Type = Token::Type;

// The fewest slots of the parser's symbol table; a power of two.
constexpr size_t kInitialSymbolSlots = 64;
// The table starts with a slot per this many bytes of text (the corpus has a new name per 48
// bytes, and the table keeps half of its slots empty), up to kMaxInitialSymbolSlots: a large
// file whose names are fewer than that does not get a large table, which the slots of a
// reservation would make resident memory.
constexpr size_t kBytesPerSymbolSlot = 32;
// That is 4096 slots, which take 2048 names before Sym() doubles the table.
constexpr size_t kMaxInitialSymbolSlots = size_t{1} << 12;

// @returns the initial slot count of the parser's symbol table for a text of `size` bytes
size_t InitialSymbolSlots(size_t size) {
    // Doubling from a power of two keeps the count a power of two, which Sym() needs because it
    // uses the count minus one as a bit mask. A text of 10000 bytes asks for 312 slots and gets
    // 512.
    size_t slots = kInitialSymbolSlots;
    while (slots < size / kBytesPerSymbolSlot && slots < kMaxInitialSymbolSlots) {
        slots *= 2;
    }
    return slots;
}

// The builder's symbol table is reserved for a name per this many bytes of text, up to
// kMaxReservedNames names. Small shaders name something every 20 to 30 bytes; a reservation for
// more names than the file makes costs little, one for fewer costs a growth of the whole map. The
// limit is a size the table reaches by growth too, so a file with more names than that grows on
// through the same sizes as without a reservation.
constexpr size_t kBytesPerReservedName = 20;
// Reached at 51160 bytes of text; longer files reserve no more than this.
constexpr size_t kMaxReservedNames = 2558;

// Copying the bytes allows a read from any address, aligned or not. The value depends on the byte
// order of the machine, which does no harm: hashes are compared with others from the same run.
uint64_t Load64(const char* p) {
    uint64_t v = 0;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

uint32_t Load32(const char* p) {
    uint32_t v = 0;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

// A hash of `name` for the parser's symbol table. It reads the bytes of the name in 8-byte
// words (the last one overlapping the one before), or, for short names, in overlapping 4-byte
// words or single bytes.
uint64_t NameHash(std::string_view name) {
    // Both factors are odd, so multiplying by them modulo 2^64 maps different values to different
    // values and loses nothing.
    constexpr uint64_t kMul1 = 0x9E3779B97F4A7C15ull;
    constexpr uint64_t kMul2 = 0xC2B2AE3D27D4EB4Full;
    const char* p = name.data();
    const size_t size = name.size();
    uint64_t a = 0;
    uint64_t b = 0;
    if (size >= 8) {
        // Stops before the word that holds the last byte, which is read separately below. A name
        // of 8 bytes skips the loop, and one of 20 bytes reads words at 0 and 8 here and the last
        // at 12, overlapping by 4 bytes. No read goes past the end of the name.
        for (size_t i = 0; i + 8 < size; i += 8) {
            a = (a ^ Load64(p + i)) * kMul1;
            a ^= a >> 29;
        }
        b = Load64(p + size - 8);
    } else if (size >= 4) {
        // For 4 to 7 bytes the two words cover the whole name: with 5 bytes they are bytes 0 to 3
        // and 1 to 4.
        a = Load32(p);
        b = Load32(p + size - 4);
    } else if (size > 0) {
        // First, middle and last byte cover any name of 1 to 3 bytes. With 2 bytes the second is
        // used twice, with 1 byte the same one three times.
        a = (uint64_t{static_cast<unsigned char>(p[0])} << 16) |
            (uint64_t{static_cast<unsigned char>(p[size / 2])} << 8) |
            static_cast<unsigned char>(p[size - 1]);
    }
    // The size takes part because short names can give equal words: "a" and "aa" both read as
    // three times the same byte and differ here by their length alone.
    uint64_t h = (a ^ (b * kMul2) ^ size) * kMul1;
    // The table takes its slot from the low bits. A product's low bits depend only on the low
    // bits of its factors, so names that differ in their last bytes alone (fun_1000, fun_1001,
    // ...) would share them: fold the high half down and mix once more.
    h ^= h >> 32;
    h *= kMul2;
    return h ^ (h >> 29);
}

// Whether the `size` bytes at `a` and `b` are the same, compared in the words NameHash() reads.
bool SameName(const char* a, const char* b, size_t size) {
    // Both names must have this size, which the caller checks first. The same split as in
    // NameHash() covers all bytes without reading past either name.
    if (size >= 8) {
        for (size_t i = 0; i + 8 < size; i += 8) {
            if (Load64(a + i) != Load64(b + i)) {
                return false;
            }
        }
        return Load64(a + size - 8) == Load64(b + size - 8);
    }
    if (size >= 4) {
        return Load32(a) == Load32(b) && Load32(a + size - 4) == Load32(b + size - 4);
    }
    // Handles up to 3 bytes; two empty names count as equal.
    for (size_t i = 0; i < size; i++) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

// The file serves two ends: the token buffer reads its text, and Sym() takes its size to choose
// how large the symbol tables start.
ParserImpl::ParserImpl(const Source::File* file) : file_(file), tokens_(file) {}

ParserImpl::~ParserImpl() = default;

// The first token has to be ready before the rules run, since they begin by peeking at it. On
// failure the diagnostics and whatever part of the tree was built stay in builder_.
bool ParserImpl::Parse() {
    InitializeLex();
    translation_unit();
    return !builder_.Diagnostics().ContainsErrors();
}

void ParserImpl::InitializeLex() {
    // The second index names the oldest token still needed. LastSource() reads the token at
    // last_token_index_, so the buffer must not drop it.
    tokens_.Fill(next_token_index_, last_token_index_);
}

// Steps over placeholders, makes the token after them the last one read and readies its successor.
// A placeholder that SplitToken() has given a real type is no longer skipped and comes out as a
// token.
const Token& ParserImpl::NextTokenAfterPlaceholders() {
    // A placeholder is never the last token, so one that is ready has a token after it.
    size_t i = next_token_index_;
    bool skipped = false;
    while (tokens_[i].IsPlaceholder()) {
        i++;
        skipped = true;
        // Still protects the old last token, because the position has not moved on yet.
        tokens_.Fill(i, last_token_index_);
    }
    next_token_index_ = i;
    const Token& t = tokens_[i];
    // The end-of-file or error token is not passed: next_token_index_ stays on it, so further
    // calls return it again and no token is asked for beyond it.
    if (t.IsEof() || t.IsError()) {
        // Without skipped placeholders the last token stays the one before the end, so
        // LastSource() still gives the end of the real text; after skipped ones it moves to the
        // final token.
        if (skipped) {
            last_token_index_ = i;
        }
        return t;
    }
    last_token_index_ = i;
    next_token_index_ = i + 1;
    // Naming i as the oldest token needed keeps the one being returned in the buffer while the
    // next is read.
    tokens_.Fill(i + 1, i);
    return t;
}

// Gives the symbol for a name, the same one each time the name is met. The parser keeps its own
// hash table in front of the builder's, so a repeated name is found here without asking the
// builder.
Symbol ParserImpl::Sym(std::string_view name) {
    // The first name sizes both tables from the length of the text. For 10000 bytes that is 512
    // slots here and room for 500 names in the builder.
    if (symbol_slots_.empty()) {
        const size_t size = file_->content.data.size();
        symbol_slots_.resize(InitialSymbolSlots(size));
        builder_.Symbols().ReserveNames(std::min(size / kBytesPerReservedName, kMaxReservedNames));
    }
    const uint64_t hash = NameHash(name);
    size_t mask = symbol_slots_.size() - 1;
    // Tries one slot after another, wrapping at the end of the table. The search ends because at
    // least half of the slots are empty, and entries are not removed, so an empty slot proves that
    // the name is not here.
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        SymbolSlot& slot = symbol_slots_[i];
        if (!slot.symbol.IsValid()) {
            // Every name of the table came through here while the counts agree: the name is new
            // to the table too.
            SymbolTable& table = builder_.Symbols();
            // If other code adds a name to the builder, the counts differ, say 6 against 5, and
            // names go through the full lookup. Once that name has come through here too, both are
            // 6 and the short way is right again.
            const Symbol symbol =
                table.Count() == symbol_count_ ? table.RegisterNew(name) : table.Register(name);
            slot.hash = hash;
            slot.symbol = symbol;
            // With 64 slots the 33rd name makes 66 and doubles the table to 128.
            if (++symbol_count_ * 2 > symbol_slots_.size()) {
                // Grow to keep at least half of the slots empty.
                std::vector<SymbolSlot> old = std::move(symbol_slots_);
                // A moved-from vector holds unspecified contents. Clearing it first makes resize()
                // create each slot anew and empty.
                symbol_slots_.clear();
                symbol_slots_.resize(old.size() * 2);
                mask = symbol_slots_.size() - 1;
                for (SymbolSlot& entry : old) {
                    if (entry.symbol.IsValid()) {
                        // The stored hash gives the new place, so the names need not be read
                        // again. No comparison is needed either, since the entries are all
                        // different names.
                        size_t j = entry.hash & mask;
                        while (symbol_slots_[j].symbol.IsValid()) {
                            j = (j + 1) & mask;
                        }
                        symbol_slots_[j] = std::move(entry);
                    }
                }
            }
            // Returns the local copy, because after growth `slot` refers to storage that is gone.
            return symbol;
        }
        // The full hash is compared before the name, so a slot that was reached just because its
        // low bits agree rarely costs a look at its text. Equal hashes do not prove equal names,
        // so the bytes decide.
        if (slot.hash == hash) {
            const std::string_view slot_name = slot.symbol.NameView();
            if (slot_name.size() == name.size() &&
                SameName(slot_name.data(), name.data(), name.size())) {
                return slot.symbol;
            }
        }
    }
}

const ast::Identifier* ParserImpl::Ident(const Source& source,
                                         std::string_view name,
                                         TemplateArgs&& args) {
    // An empty argument list means a plain name, so a templated identifier made here has at least
    // one argument.
    if (args.IsEmpty()) {
        return Ident(source, name);
    }
    return builder_.create<ast::TemplatedIdentifier>(source, Sym(name), std::move(args),
                                                     utils::Empty);
}

// Counts n tokens ahead, leaving placeholders out, so 0 is the token that NextToken() would
// return. The read position does not change.
const Token& ParserImpl::PeekTokenAfterPlaceholders(size_t n) {
    // The last token (end of file or error) is returned for a look past it.
    for (size_t i = next_token_index_;; i++) {
        // The last token read stays protected during the look ahead, so the buffer holds
        // everything from there up to i.
        tokens_.Fill(i, last_token_index_);
        const Token& t = tokens_[i];
        if (!t.IsPlaceholder()) {
            if (n == 0 || t.IsEof() || t.IsError()) {
                return t;
            }
            n--;
        }
    }
}

// Gives the location of the token read last; rules call it right after a match to get the place of
// the matched token.
Source ParserImpl::LastSource() const {
    return tokens_[last_token_index_].source();
}

Source ParserImpl::SpanFrom(const Source& start) const {
    Source span = start;
    Source last = LastSource();
    span.range.end = last.range.end;
    // If no token was read since `start` was taken, the last token ends before it and the range
    // would run backwards. It then becomes an empty range at the start: from 3:5 with a last token
    // ending at 3:4 it is 3:5 to 3:5.
    if (last.file == start.file && span.range.end < start.range.begin) {
        span.range.end = start.range.begin;
    }
    return span;
}

// The result is false on every path, so that a failed expectation can return this call directly.
bool ParserImpl::ReportExpectedToken(std::string_view use, Token::Type type) {
    const Token& t = PeekToken();
    in_sync_ = false;
    // A lexer error explains the trouble better than a missing token does, so its message is the
    // one reported.
    if (HandleErrorToken(t)) {
        return false;
    }
    // The state is already marked as out of sync; a silent probe just saves the cost of the
    // message.
    if (silence_depth_ > 0) {
        return false;
    }
    utils::StringStream err;
    // A "<" that is still a plain less-than sign was not classified as a list start because no
    // matching ">" was found, so the message names the missing bracket instead.
    if (type == Type::kTemplateListStart && t.type() == Type::kLess) {
        err << "missing closing '>'";
    } else {
        err << "expected '" << Token::TypeName(type) << "'";
    }
    ReportError(t.source(), err.str(), use);
    return false;
}

// Cuts a composite token that was just read in two: it takes the type `first`, and the placeholder
// after it takes `second` and becomes the next token. After reading "&&" with two "&" types, the
// next token read is the second "&". Both keep their own locations.
void ParserImpl::SplitToken(Token::Type first, Token::Type second) {
    // Nothing has been read yet, so there is no token before the position that could be cut.
    if (next_token_index_ == 0) {
        VESK_INTERNAL_ERROR(Reader, builder_.Diagnostics())
            << "attempt to update placeholder at beginning of tokens";
        return;
    }
    if (next_token_index_ >= tokens_.Ready()) {
        VESK_INTERNAL_ERROR(Reader, builder_.Diagnostics())
            << "attempt to update placeholder past end of tokens";
        return;
    }
    // Overwriting anything but a placeholder would lose a token of the text.
    if (!tokens_[next_token_index_].IsPlaceholder()) {
        VESK_INTERNAL_ERROR(Reader, builder_.Diagnostics())
            << "attempt to update non-placeholder token";
        return;
    }
    tokens_[next_token_index_ - 1].SetType(first);
    tokens_[next_token_index_].SetType(second);
}

// The returned value lets a rule report and fail in one return statement. Under a SilenceScope the
// message is dropped but the rule still fails, which is what a probe needs to know.
ParseFailure ParserImpl::ReportError(const Source& source, std::string_view message) {
    if (silence_depth_ == 0) {
        builder_.Diagnostics().AddError(diag::System::Reader, std::string(message), source);
    }
    return ParseFailure::Errored;
}

ParseFailure ParserImpl::ReportError(const Source& source,
                                     std::string_view message,
                                     std::string_view use) {
    // Returns before the text is put together. Otherwise the use is appended, as in "expected ';'
    // for type alias".
    if (silence_depth_ > 0) {
        return ParseFailure::Errored;
    }
    std::string msg(message);
    if (!use.empty()) {
        msg += " for ";
        msg += use;
    }
    return ReportError(source, msg);
}

ParseFailure ParserImpl::ReportError(const Token& token, std::string_view message) {
    return ReportError(token.source(), message);
}

// Turns an error token into a diagnostic with the lexer's own message. The token is not consumed,
// and since no token follows it, the parser counts as out of sync.
bool ParserImpl::HandleErrorToken(const Token& token) {
    if (!token.IsError()) {
        return false;
    }
    in_sync_ = false;
    ReportError(token.source(), token.Text());
    return true;
}

void ParserImpl::ReportEnumError(const Token& t,
                                 std::string_view name,
                                 const char* const* names,
                                 size_t num_names,
                                 std::string_view use) {
    // Marked before the silence check, so that recovery behaves the same in a silent probe.
    in_sync_ = false;
    if (silence_depth_ > 0) {
        return;
    }
    utils::StringStream err;
    err << "expected " << name;
    if (!use.empty()) {
        err << " for " << use;
    }
    err << "\n";
    // The text of the token is compared with the allowed names, which lets the message propose a
    // close one for a misspelling.
    utils::SuggestAlternatives(t.Text(), names, num_names, err);
    ReportError(t.source(), err.str());
}

void ParserImpl::ReportSyncTokensOutOfSync() {
    VESK_INTERNAL_ERROR(Reader, builder_.Diagnostics()) << "sync_tokens is out of sync";
}

// Looks ahead for `token`, or for one that an enclosing rule waits for. On its own token it moves
// there, passes it if `consume` is set, and returns true. On an enclosing one it moves there and
// returns false, so the outer rule can recover at that place. If neither turns up within the
// limit, nothing is consumed.
bool ParserImpl::ResyncTo(Token::Type token, bool consume) {
    in_sync_ = false;
    int brackets = 0;
    int braces = 0;
    int parens = 0;
    for (size_t i = 0; i < kMaxResyncLookahead; i++) {
        const Token& t = PeekToken(i);
        int* counter = nullptr;
        int change = 0;
        switch (t.type()) {
            case Type::kLeftBracket:
                counter = &brackets;
                change = 1;
                break;
            case Type::kRightBracket:
                counter = &brackets;
                change = -1;
                break;
            case Type::kLeftBrace:
                counter = &braces;
                change = 1;
                break;
            case Type::kRightBrace:
                counter = &braces;
                change = -1;
                break;
            case Type::kLeftParen:
                counter = &parens;
                change = 1;
                break;
            case Type::kRightParen:
                counter = &parens;
                change = -1;
                break;
            default:
                break;
        }
        // Skips brackets that belong to a pair opened during the scan. When looking for ")" in "(
        // a ) )", the first ")" finds a count of 1 and is passed over; the second finds 0 and is
        // the one wanted.
        if (counter) {
            int before = *counter;
            *counter += change;
            if (before > 0) {
                continue;  // Inside a bracket pair opened during this scan.
            }
        }
        // The rule's own token is tested first, because an enclosing rule may wait for the same
        // type.
        bool own = t.type() == token;
        bool enclosing = false;
        if (!own) {
            // These are the tokens that the rules around this one recover at, so a broken
            // statement cannot skip past the brace that closes its block.
            for (Token::Type s : sync_tokens_) {
                if (s == t.type()) {
                    enclosing = true;
                    break;
                }
            }
        }
        if (!own && !enclosing) {
            continue;
        }
        // Consumes what lies before the match, which becomes the next token. Peeking and reading
        // both leave out placeholders, so i means the same number of tokens in each.
        for (size_t j = 0; j < i; j++) {
            NextToken();
        }
        if (own) {
            // Callers that go on to parse the token themselves leave it in place, as
            // function_header() does with "(".
            if (consume) {
                NextToken();
            }
            in_sync_ = true;
            return true;
        }
        // in_sync_ stays false here, which tells the caller that this rule cannot go on.
        return false;
    }
    return false;
}

////////////////////////////////////////////////////////////////////////////////
// Translation unit and directives
////////////////////////////////////////////////////////////////////////////////

void ParserImpl::translation_unit() {
    // A lone semicolon counts as a declaration too, so an enable directive after one is reported
    // as being out of order.
    bool after_global_decl = false;
    while (ContinueParsing()) {
        const Token& p = PeekToken();
        if (p.IsEof()) {
            break;
        }
        // Copied now, because the rules below read on and the peeked token may leave the buffer.
        Source p_source = p.source();
        auto directive = global_directive(after_global_decl);
        if (!directive.matched && !directive.errored) {
            auto decl = global_decl();
            if (decl.matched) {
                after_global_decl = true;
            }
            // Reported only if no rule matched and none has reported a reason of its own.
            // global_decl() has consumed a token in that case, so the loop does not stand still.
            if (!decl.matched && !decl.errored) {
                ReportError(p_source, "unexpected token");
            }
        }
        // The closing message has a file but no position, since it is about the parse as a whole.
        if (ErrorCount() >= max_errors_) {
            utils::StringStream msg;
            msg << "stopping after " << max_errors_ << " errors";
            Source stop;
            stop.file = p_source.file;
            ReportError(stop, msg.str());
            break;
        }
        // No place to go on from was found, so parsing the rest would just add errors that follow
        // from the first one.
        if (!in_sync_) {
            break;
        }
    }
}

MayMatch<bool> ParserImpl::global_directive(bool after_global_decl) {
    // Every directive opens with its keyword: most global declarations need no directive rule.
    const Token& keyword = PeekToken();
    if (!keyword.Is(Type::kDiagnostic) && !keyword.Is(Type::kEnable) &&
        !keyword.Is(Type::kRequires)) {
        return ParseFailure::NoMatch;
    }
    Source p_source = keyword.source();
    auto result = diagnostic_directive();
    // A rule that does not match has consumed nothing, so the next one starts at the same keyword.
    if (!result.errored && !result.matched) {
        result = enable_directive();
        if (!result.errored && !result.matched) {
            result = requires_directive();
        }
    }
    // The directive is read to its end first, so parsing goes on after its semicolon; then the
    // wrong order is reported at the keyword.
    if (result.matched && after_global_decl) {
        return ReportError(p_source, "directives must come before all global declarations");
    }
    return result;
}

MayMatch<bool> ParserImpl::diagnostic_directive() {
    return WithSync(Type::kSemicolon, [&]() -> MayMatch<bool> {
        if (!MatchToken(Type::kDiagnostic)) {
            return ParseFailure::NoMatch;
        }
        // Taken right after the keyword was matched, so the directive's location is the keyword
        // alone.
        Source source = LastSource();
        auto control = diagnostic_control();
        if (control.errored) {
            return ParseFailure::Errored;
        }
        if (!ExpectToken("diagnostic directive", Type::kSemicolon)) {
            return ParseFailure::Errored;
        }
        auto* directive = create<ast::DiagnosticDirective>(source, std::move(control.value));
        builder_.AST().AddDiagnosticDirective(directive);
        return true;
    });
}

MayMatch<bool> ParserImpl::enable_directive() {
    return WithSync(Type::kSemicolon, [&]() -> MayMatch<bool> {
        const Token& keyword = PeekToken();
        if (!keyword.Is(Type::kEnable)) {
            return ParseFailure::NoMatch;
        }
        Source start = keyword.source();
        NextToken();
        // Tested ahead of the name list to give a message about the parenthesis rather than about
        // an unknown extension. Clearing in_sync_ makes the error recover at the semicolon.
        if (PeekIs(Type::kLeftParen)) {
            in_sync_ = false;
            return ReportError(PeekToken().source(), "enable directives don't take parenthesis");
        }
        utils::Vector<const ast::Extension*, 4> extensions;
        while (ContinueParsing()) {
            // Taken before the name is consumed, as the node needs the place of the name itself.
            Source ext_source = PeekToken().source();
            auto ext = ExpectEnum<builtin::Extension>("extension", builtin::ParseExtension,
                                                      builtin::kExtensionStrings,
                                                      std::size(builtin::kExtensionStrings), "");
            if (ext.errored) {
                return ParseFailure::Errored;
            }
            extensions.Push(create<ast::Extension>(ext_source, ext.value));
            if (!PeekIs(Type::kComma)) {
                break;
            }
            NextToken();
            // Allows a comma after the last name: the list ends when the semicolon follows
            // directly.
            if (PeekIs(Type::kSemicolon)) {
                break;
            }
        }
        if (!ExpectToken("enable directive", Type::kSemicolon)) {
            return ParseFailure::Errored;
        }
        // Made after the semicolon was read, so the range runs from the keyword through it.
        auto* enable = create<ast::Enable>(SpanFrom(start), std::move(extensions));
        builder_.AST().AddEnable(enable);
        return true;
    });
}

MayMatch<bool> ParserImpl::requires_directive() {
    return WithSync(Type::kSemicolon, [&]() -> MayMatch<bool> {
        if (!MatchToken(Type::kRequires)) {
            return ParseFailure::NoMatch;
        }
        const Token& t = PeekToken();
        if (HandleErrorToken(t)) {
            return ParseFailure::Errored;
        }
        if (t.Is(Type::kLeftParen)) {
            in_sync_ = false;
            return ReportError(t.source(), "requires directives don't take parenthesis");
        }
        // Each way out of this loop ends in an error. A first name is reported as not supported,
        // while a list of nothing but commas reaches the semicolon and is reported as having no
        // names.
        while (ContinueParsing()) {
            const Token& u = PeekToken();
            if (HandleErrorToken(u)) {
                return ParseFailure::Errored;
            }
            if (u.Is(Type::kSemicolon)) {
                break;
            }
            if (u.IsIdentifier()) {
                return ReportError(u.source(), "feature '" + u.Text() + "' is not supported");
            }
            if (u.Is(Type::kComma)) {
                NextToken();
                continue;
            }
            return ReportError(u.source(), "invalid feature name for requires");
        }
        // No feature name is supported, so reaching this point means none was given.
        return ReportError(t.source(), "missing feature names in requires directive");
    });
}

////////////////////////////////////////////////////////////////////////////////
// Global declarations
////////////////////////////////////////////////////////////////////////////////

MayMatch<bool> ParserImpl::global_decl() {
    // A stray semicolon between declarations is accepted and adds nothing to the tree.
    if (MatchToken(Type::kSemicolon) || MatchToken(Type::kEndOfFile)) {
        return true;
    }

    // A bad attribute does not end the rule: the declaration behind it is parsed as well, so that
    // its own errors are reported in the same run.
    bool errored = false;
    auto attrs = leading_attributes();
    if (attrs.errored) {
        errored = true;
    }
    if (!ContinueParsing()) {
        return ParseFailure::Errored;
    }

    // These four kinds end in a semicolon and share it as their recovery point. Structs and
    // functions end in a brace and are tried after this block.
    auto decl = WithSync(Type::kSemicolon, [&]() -> MayMatch<bool> {
        auto gv = global_variable_decl(attrs.value);
        if (gv.errored) {
            return ParseFailure::Errored;
        }
        if (gv.matched) {
            if (!ExpectToken("variable declaration", Type::kSemicolon)) {
                return ParseFailure::Errored;
            }
            // The variable joins the module once its semicolon is there. global_value_decl()
            // differs: it has added its declaration before it returns.
            builder_.AST().AddGlobalVariable(gv.value);
            return true;
        }

        auto gc = global_value_decl(attrs.value);
        if (gc.errored) {
            return ParseFailure::Errored;
        }
        if (gc.matched) {
            // Looks for the semicolon first, so that the text for the message is put together only
            // when it is missing.
            if (!PeekIs(Type::kSemicolon)) {
                std::string use = "'" + std::string(gc.value->Kind()) + "' declaration";
                if (!ExpectToken(use, Type::kSemicolon)) {
                    return ParseFailure::Errored;
                }
            }
            return true;
        }

        auto ta = type_alias_decl();
        if (ta.errored) {
            return ParseFailure::Errored;
        }
        if (ta.matched) {
            if (!ExpectToken("type alias", Type::kSemicolon)) {
                return ParseFailure::Errored;
            }
            builder_.AST().AddTypeDecl(ta.value);
            return true;
        }

        auto assertion = const_assert_statement();
        if (assertion.errored) {
            return ParseFailure::Errored;
        }
        if (assertion.matched) {
            builder_.AST().AddConstAssert(assertion.value);
            if (!ExpectToken("const assertion declaration", Type::kSemicolon)) {
                return ParseFailure::Errored;
            }
            return true;
        }

        return ParseFailure::NoMatch;
    });

    if (decl.matched) {
        // Variables, constants and overrides have taken the attributes, which leaves the list
        // empty. Aliases and assertions take none, so an attribute before them is reported here.
        if (!reject_leftover_attributes(attrs.value)) {
            return ParseFailure::Errored;
        }
        return true;
    }
    // Does not return yet: after recovery at a semicolon the next token may start a struct or
    // function, and the rules below then parse it.
    errored = errored || decl.errored;

    auto str = struct_decl();
    if (str.errored) {
        errored = true;
    }
    if (str.matched) {
        if (!reject_leftover_attributes(attrs.value)) {
            return ParseFailure::Errored;
        }
        return true;
    }

    // Takes the attributes itself, so there is no check for leftover ones after it.
    auto func = function_decl(attrs.value);
    if (func.errored) {
        errored = true;
    }
    if (func.matched) {
        return true;
    }

    // An error was reported already; probing for a statement would just add a second message for
    // the same place.
    if (errored) {
        return ParseFailure::Errored;
    }

    if (!attrs.value.IsEmpty()) {
        // Consumes the token that stands where the declaration should, so the next round starts
        // after it.
        const Token& t = NextToken();
        return ReportError(t.source(), "expected declaration after attributes");
    }

    // Probe for a statement written at module scope, silently. The probe may read far on, so
    // the token is kept as a copy.
    const Token t = PeekToken();
    MayMatch<const ast::Statement*> stmt;
    {
        // The probe asks only whether a statement fits here. What it finds wrong inside the
        // statement must not reach the user.
        SilenceScope silence(this);
        stmt = statement();
    }
    if (stmt.matched) {
        // Such a statement often follows a brace that closed a function too early, as in "fn f() {
        // } return; }". Skipping past the next "}" avoids an error for each remaining statement.
        ResyncTo(Type::kRightBrace, /* consume */ true);
        return ReportError(t.source(), "statement found outside of function body");
    }
    // Without this step a token that starts nothing would be met again on the next round. After an
    // error the token is left to the caller.
    if (!stmt.errored) {
        NextToken();
    }
    // If the token came from a lexer error, its own message is given in place of "unexpected
    // token".
    if (HandleErrorToken(t)) {
        return ParseFailure::Errored;
    }
    return ParseFailure::NoMatch;
}

MayMatch<ParserImpl::AttributeList> ParserImpl::leading_attributes() {
    if (!PeekIs(Type::kAt)) {
        return ParseFailure::NoMatch;  // no attribute starts here
    }
    bool errored = false;
    AttributeList attrs;
    // Goes on after a bad attribute, so several mistakes in one list are reported together. One
    // error still makes the whole list fail.
    while (ContinueParsing() && MatchToken(Type::kAt)) {
        auto attr = expect_attribute();
        if (attr.errored) {
            errored = true;
        } else {
            attrs.Push(attr.value);
        }
    }
    if (errored) {
        return ParseFailure::Errored;
    }
    if (attrs.IsEmpty()) {
        return ParseFailure::NoMatch;
    }
    return attrs;
}

bool ParserImpl::reject_leftover_attributes(AttributeList& list) {
    if (list.IsEmpty()) {
        return true;
    }
    // Points at the first attribute; one message is enough for the list.
    ReportError(list[0]->source, "unexpected attributes");
    return false;
}

MayMatch<const ast::Var*> ParserImpl::global_variable_decl(AttributeList& attrs) {
    auto decl = variable_decl();
    if (decl.errored) {
        return ParseFailure::Errored;
    }
    if (!decl.matched) {
        return ParseFailure::NoMatch;
    }
    const ast::Expression* initializer = nullptr;
    if (MatchToken(Type::kEqualSign)) {
        auto expr = expect_initializer("'var' declaration");
        if (expr.errored) {
            return ParseFailure::Errored;
        }
        initializer = expr.value;
    }
    // The attributes are taken only when the variable is complete, which leaves the caller an
    // empty list and so nothing to reject. The location is that of the name, not of the keyword.
    return create<ast::Var>(decl->source, decl->name, decl->type, decl->address_space, decl->access,
                            initializer, TakeAttributes(attrs));
}

MayMatch<ParserImpl::VariableDeclInfo> ParserImpl::variable_decl() {
    if (!MatchToken(Type::kVar)) {
        return ParseFailure::NoMatch;
    }
    VariableQualifierInfo qualifier;
    // The part in angle brackets is optional; without it address space and access stay unset in
    // the node.
    auto vq = variable_qualifier();
    if (vq.errored) {
        return ParseFailure::Errored;
    }
    if (vq.matched) {
        qualifier = vq.value;
    }
    auto decl = optionally_typed_ident("variable declaration", /* type_optional */ true);
    if (decl.errored) {
        return ParseFailure::Errored;
    }
    VariableDeclInfo info;
    info.source = decl->name->source;
    info.name = decl->name;
    info.address_space = qualifier.address_space;
    info.access = qualifier.access;
    info.type = decl->type;
    return info;
}

MayMatch<ParserImpl::VariableQualifierInfo> ParserImpl::variable_qualifier() {
    // Also enters on a plain "<", so that an unclosed list fails in the next step with "missing
    // closing '>'" instead of a complaint about the name.
    if (!PeekIs(Type::kTemplateListStart) && !PeekIs(Type::kLess)) {
        return ParseFailure::NoMatch;
    }
    if (!ExpectToken("variable declaration", Type::kTemplateListStart)) {
        return ParseFailure::Errored;
    }
    return WithSync(Type::kTemplateListEnd, [&]() -> MayMatch<VariableQualifierInfo> {
        auto address_space = expect_expression("'var' address space");
        if (address_space.errored) {
            return ParseFailure::Errored;
        }
        VariableQualifierInfo info;
        info.address_space = address_space.value;
        // The access mode is optional: var<private> has an address space alone, var<storage, read>
        // has both.
        if (MatchToken(Type::kComma)) {
            auto access = expect_expression("'var' access mode");
            if (access.errored) {
                return ParseFailure::Errored;
            }
            info.access = access.value;
        }
        if (!ExpectToken("variable declaration", Type::kTemplateListEnd)) {
            return ParseFailure::Errored;
        }
        return info;
    });
}

MayMatch<const ast::Variable*> ParserImpl::global_value_decl(AttributeList& attrs) {
    std::string_view use;
    bool is_const = false;
    if (MatchToken(Type::kConst)) {
        use = "'const' declaration";
        is_const = true;
    } else if (MatchToken(Type::kOverride)) {
        use = "'override' declaration";
    } else if (PeekIs(Type::kLet)) {
        // Consumes the keyword and fails with advice, because module scope has no 'let'.
        Source source = NextToken().source();
        return ReportError(source, "module-scope 'let' is invalid, use 'const'");
    } else {
        return ParseFailure::NoMatch;
    }

    auto decl = optionally_typed_ident(use, /* type_optional */ true);
    if (decl.errored) {
        return ParseFailure::Errored;
    }

    bool has_initializer = true;
    // A 'const' must have a value, while an 'override' may do without one.
    if (is_const) {
        if (!ExpectToken(use, Type::kEqualSign)) {
            return ParseFailure::Errored;
        }
    } else {
        has_initializer = MatchToken(Type::kEqualSign);
    }

    const ast::Expression* initializer = nullptr;
    if (has_initializer) {
        auto expr = expect_initializer(use);
        if (expr.errored) {
            return ParseFailure::Errored;
        }
        initializer = expr.value;
    }

    const ast::Variable* var = nullptr;
    if (is_const) {
        var = create<ast::Const>(decl->name->source, decl->name, decl->type, initializer,
                                 TakeAttributes(attrs));
    } else {
        var = create<ast::Override>(decl->name->source, decl->name, decl->type, initializer,
                                    TakeAttributes(attrs));
    }
    // Added here, so the caller adds nothing and uses the returned node just to name its kind in a
    // message.
    builder_.AST().AddGlobalVariable(var);
    return var;
}

MayMatch<const ast::Alias*> ParserImpl::type_alias_decl() {
    if (!PeekIs(Type::kAlias)) {
        return ParseFailure::NoMatch;
    }
    Source start = NextToken().source();
    auto name = expect_ident("type alias");
    if (name.errored) {
        return ParseFailure::Errored;
    }
    if (!ExpectToken("type alias", Type::kEqualSign)) {
        return ParseFailure::Errored;
    }
    auto type = type_specifier();
    if (type.errored) {
        return ParseFailure::Errored;
    }
    if (!type.matched) {
        return ReportError(PeekToken().source(), "invalid type alias");
    }
    // The semicolon is left to the caller, so the range ends with the type.
    return create<ast::Alias>(SpanFrom(start), name.value, type.value);
}

MayMatch<const ast::Struct*> ParserImpl::struct_decl() {
    if (!PeekIs(Type::kStruct)) {
        return ParseFailure::NoMatch;
    }
    Source source = NextToken().source();
    auto name = expect_ident("struct declaration");
    if (name.errored) {
        return ParseFailure::Errored;
    }
    auto body = struct_body_decl();
    if (body.errored) {
        return ParseFailure::Errored;
    }
    // The struct gets no attributes of its own; those written before it stay in the caller's list
    // and are rejected there.
    auto* str = create<ast::Struct>(source, name.value, std::move(body.value), utils::Empty);
    builder_.AST().AddTypeDecl(str);
    return str;
}

MustMatch<ParserImpl::MemberList> ParserImpl::struct_body_decl() {
    if (!ExpectToken("struct declaration", Type::kLeftBrace)) {
        return ParseFailure::Errored;
    }
    return WithSync(Type::kRightBrace, [&]() -> MustMatch<MemberList> {
        MemberList members;
        bool errored = false;
        while (ContinueParsing()) {
            // A member starts with "@" or a name. Anything else ends the list, and if it is not
            // "}", the expectation below reports it.
            if (!PeekIs(Type::kAt) && !PeekIs(Type::kIdentifier)) {
                break;
            }
            auto member = struct_member();
            if (member.errored) {
                errored = true;
                // The comma is left in place so that the check below reads it as after a good
                // member, and the next member is parsed. In "a : , b : i32" the first member fails
                // and b is still read. Stopping at "}" instead means that no member follows.
                if (!ResyncTo(Type::kComma, /* consume */ false)) {
                    return ParseFailure::Errored;
                }
            } else {
                members.Push(member.value);
            }
            if (!MatchToken(Type::kComma)) {
                break;
            }
        }
        // Fails only now, after all members had their turn to be reported.
        if (errored) {
            return ParseFailure::Errored;
        }
        if (!ExpectToken("struct declaration", Type::kRightBrace)) {
            return ParseFailure::Errored;
        }
        return members;
    });
}

MustMatch<const ast::StructMember*> ParserImpl::struct_member() {
    auto attrs = leading_attributes();
    // A bad attribute ends the member, unlike in param(), which goes on to the name.
    if (attrs.errored) {
        return ParseFailure::Errored;
    }
    auto decl = optionally_typed_ident("struct member", /* type_optional */ false);
    if (decl.errored) {
        return ParseFailure::Errored;
    }
    return create<ast::StructMember>(decl->name->source, decl->name, decl->type,
                                     std::move(attrs.value));
}

MustMatch<const ast::Expression*> ParserImpl::expect_initializer(std::string_view use) {
    auto expr = expression();
    if (expr.errored) {
        return ParseFailure::Errored;
    }
    // Having no expression is an error here, because the caller has already read the "=".
    if (!expr.matched) {
        return ReportError(PeekToken().source(), "missing initializer for " + std::string(use));
    }
    return expr.value;
}

MayMatch<const ast::ConstAssert*> ParserImpl::const_assert_statement() {
    if (!PeekIs(Type::kConstAssert)) {
        return ParseFailure::NoMatch;
    }
    Source start = NextToken().source();
    auto condition = expression();
    if (condition.errored) {
        return ParseFailure::Errored;
    }
    if (!condition.matched) {
        return ReportError(PeekToken().source(), "unable to parse condition expression");
    }
    // Ends with the condition; each caller asks for the semicolon itself.
    return create<ast::ConstAssert>(SpanFrom(start), condition.value);
}

////////////////////////////////////////////////////////////////////////////////
// Functions and blocks
////////////////////////////////////////////////////////////////////////////////

MayMatch<const ast::Function*> ParserImpl::function_decl(AttributeList& attrs) {
    auto header = function_header();
    if (header.errored) {
        // Parse the body anyway, for its diagnostics.
        if (ResyncTo(Type::kLeftBrace, /* consume */ false)) {
            auto body_attrs = leading_attributes();
            if (!body_attrs.errored) {
                // The result is dropped. The function fails because of its header, and only the
                // messages from the body matter.
                compound_statement(body_attrs.value, "function body");
            }
        }
        return ParseFailure::Errored;
    }
    if (!header.matched) {
        return ParseFailure::NoMatch;
    }
    // Attributes between the header and the "{" belong to the body block, not to the function.
    auto body_attrs = leading_attributes();
    if (body_attrs.errored) {
        return ParseFailure::Errored;
    }
    auto body = compound_statement(body_attrs.value, "function body");
    if (body.errored) {
        return ParseFailure::Errored;
    }
    auto* func = create<ast::Function>(header->source, header->name, std::move(header->params),
                                       header->return_type, body.value, TakeAttributes(attrs),
                                       std::move(header->return_type_attributes));
    builder_.AST().AddFunction(func);
    return func;
}

MayMatch<ParserImpl::FunctionHeader> ParserImpl::function_header() {
    Source source = PeekToken().source();
    if (!MatchToken(Type::kFn)) {
        return ParseFailure::NoMatch;
    }
    // Errors are collected so that name, parameters and return type can each be reported in one
    // pass.
    bool errored = false;
    auto name = expect_ident("function declaration");
    if (name.errored) {
        errored = true;
        // Goes on with the parameter list if its "(" can be found; otherwise the header cannot be
        // read further.
        if (!ResyncTo(Type::kLeftParen, /* consume */ false)) {
            return ParseFailure::Errored;
        }
    }

    // Starts as failed, so a missing "(" is treated like a broken list below.
    MustMatch<ParameterList> params = ParseFailure::Errored;
    if (ExpectToken("function declaration", Type::kLeftParen)) {
        params = WithSync(Type::kRightParen, [&]() -> MustMatch<ParameterList> {
            auto list = param_list();
            if (list.errored) {
                return ParseFailure::Errored;
            }
            if (!ExpectToken("function declaration", Type::kRightParen)) {
                return ParseFailure::Errored;
            }
            // The list is a field of a local, which a return statement does not move by itself.
            return std::move(list.value);
        });
    }
    if (params.errored) {
        errored = true;
        // If recovery found the ")", the return type can still be checked. If not, the position is
        // unknown and the header ends here.
        if (!in_sync_) {
            return ParseFailure::Errored;
        }
    }

    ast::Type return_type;
    AttributeList return_attributes;
    if (MatchToken(Type::kArrow)) {
        auto attrs = leading_attributes();
        if (attrs.errored) {
            return ParseFailure::Errored;
        }
        return_attributes = std::move(attrs.value);
        auto type = type_specifier();
        if (type.errored) {
            errored = true;
        } else if (!type.matched) {
            // After "->" a type is required, so no match is an error.
            return ReportError(PeekToken().source(), "unable to determine function return type");
        } else {
            return_type = type.value;
        }
    }

    // The name and parameters are used only past this point, where both are known to have parsed.
    if (errored) {
        return ParseFailure::Errored;
    }
    FunctionHeader header;
    header.source = source;
    header.name = name.value;
    header.params = std::move(params.value);
    header.return_type = return_type;
    header.return_type_attributes = std::move(return_attributes);
    return header;
}

MustMatch<ParserImpl::ParameterList> ParserImpl::param_list() {
    ParameterList params;
    while (ContinueParsing()) {
        // Ends the list at ")" and so also accepts a comma after the last parameter.
        if (!PeekIs(Type::kAt) && !PeekIs(Type::kIdentifier)) {
            break;
        }
        auto p = param();
        if (p.errored) {
            return ParseFailure::Errored;
        }
        params.Push(p.value);
        if (!MatchToken(Type::kComma)) {
            break;
        }
    }
    return params;
}

MustMatch<const ast::Parameter*> ParserImpl::param() {
    // A failed attribute was reported already; the parameter is still built, without attributes.
    auto attrs = leading_attributes();
    auto decl = optionally_typed_ident("parameter", /* type_optional */ false);
    if (decl.errored) {
        return ParseFailure::Errored;
    }
    return create<ast::Parameter>(decl->name->source, decl->name, decl->type,
                                  std::move(attrs.value));
}

MustMatch<const ast::BlockStatement*> ParserImpl::compound_statement(AttributeList& attrs,
                                                                     std::string_view use) {
    // The place of the "{", from which the block's range runs to its "}".
    Source start = PeekToken().source();
    if (!ExpectToken(use, Type::kLeftBrace)) {
        return ParseFailure::Errored;
    }
    // A broken statement recovers at the closing brace at the latest, so what follows the block
    // can still be parsed.
    auto stmts = WithSync(Type::kRightBrace, [&]() -> MustMatch<StatementList> {
        auto list = statement_list();
        if (list.errored) {
            return ParseFailure::Errored;
        }
        if (!ExpectToken(use, Type::kRightBrace)) {
            return ParseFailure::Errored;
        }
        return std::move(list.value);
    });
    if (stmts.errored) {
        return ParseFailure::Errored;
    }
    return create<ast::BlockStatement>(SpanFrom(start), std::move(stmts.value),
                                       TakeAttributes(attrs));
}

MustMatch<ParserImpl::StatementList> ParserImpl::statement_list() {
    bool errored = false;
    StatementList stmts;
    while (ContinueParsing()) {
        auto stmt = statement();
        // A failed statement is noted and the next one is tried, so one pass can report several.
        // The block then fails as a whole, even if the other statements are good.
        if (stmt.errored) {
            errored = true;
            continue;
        }
        // No statement starts here, normally because "}" follows; compound_statement() checks for
        // that brace.
        if (!stmt.matched) {
            break;
        }
        stmts.Push(stmt.value);
    }
    if (errored) {
        return ParseFailure::Errored;
    }
    return stmts;
}

}  // namespace vesk::reader::wgsl

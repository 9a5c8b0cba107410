// Copyright 2026 The vesk Authors

#include "vesk/reader/spirv/function_test_support.h"

namespace vesk::reader::spirv::test {

// Supplies the text side of the function emitter's tests: wrapping a body in a small module, and
// sending a module through the reader and the WGSL writer and back. FixtureModule joins its
// declarations, the body and any further functions, finds the highest numeric id, and replaces a
// fixed list of names with the numbers that follow it. ReadAndWrite works on a complete module
// text and uses WithoutOffsetComments when it compares the first WGSL text with the one written
// after re-reading.
std::string FixtureModule(const std::string& body, const std::string& extra_functions) {
    std::string text = R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
               OpName %c "c"
               OpName %d "d"
               OpName %s "s"
               OpName %x "x"
               OpName %y "y"
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
       %bool = OpTypeBool
        %int = OpTypeInt 32 1
   %ptr_bool = OpTypePointer Private %bool
    %ptr_int = OpTypePointer Private %int
 %ptr_fn_int = OpTypePointer Function %int
      %int_1 = OpConstant %int 1
      %int_2 = OpConstant %int 2
          %c = OpVariable %ptr_bool Private
          %d = OpVariable %ptr_bool Private
          %s = OpVariable %ptr_int Private
          %x = OpVariable %ptr_int Private
          %y = OpVariable %ptr_int Private
       %main = OpFunction %void None %voidfn
)" + body + "\nOpFunctionEnd\n" +
                       extra_functions;

    // Number the fixture's names above every numeric id of the text. The text is scanned by
    // hand: bodies of a hundred thousand blocks must stay quick.
    auto is_id_char = [](char ch) {
        return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
               ch == '_';
    };
    // Passes the range from the '%' to just past the last id character, and works in one sweep
    // over the text.
    auto for_each_id = [&](auto&& callback) {
        for (size_t i = 0; i < text.size(); i++) {
            if (text[i] != '%') {
                continue;
            }
            size_t end = i + 1;
            while (end < text.size() && is_id_char(text[end])) {
                end++;
            }
            callback(i, end);
            i = end - 1;
        }
    };
    uint64_t max_id = 0;
    for_each_id([&](size_t begin, size_t end) {
        const std::string token = text.substr(begin + 1, end - begin - 1);
        // A lone '%' gives an empty token, which would otherwise pass the digit test and make
        // std::stoull throw.
        if (!token.empty() && token.find_first_not_of("0123456789") == std::string::npos) {
            max_id = std::max<uint64_t>(max_id, std::stoull(token));
        }
    });
    // Every name declared by the text above is listed. A declaration added there needs an entry
    // here, or its number is left to the assembler.
    static const char* const kNames[] = {"void",    "voidfn",     "bool",  "int",   "ptr_bool",
                                         "ptr_int", "ptr_fn_int", "int_1", "int_2", "c",
                                         "d",       "s",          "x",     "y",     "main"};
    std::map<std::string, uint64_t> ids;
    for (const char* name : kNames) {
        // Numbers follow the list order, not the order in the text: with 20 as the highest numeric
        // id, void is 21, voidfn 22 and main 35.
        ids[name] = ++max_id;
    }
    std::string result;
    result.reserve(text.size() + text.size() / 4);
    size_t last = 0;
    for_each_id([&](size_t begin, size_t end) {
        auto found = ids.find(text.substr(begin + 1, end - begin - 1));
        if (found == ids.end()) {
            return;  // a numeric id, or a name of the test's own: the assembler numbers it
        }
        result.append(text, last, begin - last);
        result += "%" + std::to_string(found->second);
        last = end;
    });
    result.append(text, last, std::string::npos);
    return result;
}

// Drops whole lines, line break included, so the remaining lines join up as if the dropped ones
// had never been written.
std::string WithoutOffsetComments(const std::string& wgsl) {
    std::string result;
    size_t begin = 0;
    while (begin < wgsl.size()) {
        size_t end = wgsl.find('\n', begin);
        // Steps past the line break to keep it with its line. A last line without one ends at the
        // end of the text.
        end = end == std::string::npos ? wgsl.size() : end + 1;
        if (wgsl.substr(begin, end - begin).find("/* @offset(") == std::string::npos) {
            result.append(wgsl, begin, end - begin);
        }
        begin = end;
    }
    return result;
}

// Failures of the reader or the writer come back as marked text, which a test can compare like any
// other result. Failures of the round trip are recorded as test failures, and the first WGSL text
// is still returned.
std::string ReadAndWrite(const std::string& text) {
    const Program program = reader::spirv::Parse(Assemble(text), Options{});
    if (!program.IsValid()) {
        return "<invalid> " + program.Diagnostics().Str();
    }
    const auto written = writer::wgsl::Generate(&program, {});
    if (!written.success) {
        return "<writer error> " + written.error;
    }
    Source::File file("round_trip.wgsl", written.wgsl);
    const Program reread = reader::wgsl::Parse(&file);
    // An EXPECT is needed because an ASSERT cannot be used in a function that returns a value. The
    // check below keeps an invalid program from the writer.
    EXPECT_TRUE(reread.IsValid()) << reread.Diagnostics().Str() << "\n" << written.wgsl;
    if (reread.IsValid()) {
        const auto rewritten = writer::wgsl::Generate(&reread, {});
        // Only the first text is stripped, so the second one must come out without offset
        // comments.
        EXPECT_EQ(rewritten.wgsl, WithoutOffsetComments(written.wgsl));
    }
    return written.wgsl;
}

}  // namespace vesk::reader::spirv::test

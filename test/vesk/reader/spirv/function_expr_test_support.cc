// Copyright 2026 The vesk Authors

#include "vesk/reader/spirv/function_expr_test_support.h"

namespace vesk::reader::spirv::test {

// Builds the module text of the value-expression tests in two steps. ExprModule wraps a test's
// body and extra globals in a fixed set of declarations, then hands the joined text to
// NumberNamedIds. That function scans the text twice: the first pass finds the highest numeric id,
// and the second gives each distinct name the next free number above it, in order of first
// appearance. Numeric ids pass through unchanged, so a test can look up its own ids by the numbers
// it wrote.
std::string NumberNamedIds(const std::string& text) {
    auto is_id_char = [](char ch) {
        return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
               ch == '_';
    };
    // Calls back with the half-open range of each id, where begin is the '%' itself: in "%ab = "
    // the range is 0 to 3. A '%' counts wherever it stands, inside quoted strings too. Both passes
    // share this scan, so they agree on where an id ends.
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
            // The loop's own increment then lands on the character just after the id. Without the
            // -1, the second id of "%a%b" would be stepped over.
            i = end - 1;
        }
    };
    // The empty test matters: find_first_not_of also returns npos for an empty string, and
    // std::stoull throws when given no digits.
    auto is_number = [](const std::string& token) {
        return !token.empty() && token.find_first_not_of("0123456789") == std::string::npos;
    };
    // Stays 0 when the text holds no numeric id, so the first name becomes %1, the lowest id
    // SPIR-V allows.
    uint64_t max_id = 0;
    for_each_id([&](size_t begin, size_t end) {
        const std::string token = text.substr(begin + 1, end - begin - 1);
        if (is_number(token)) {
            max_id = std::max<uint64_t>(max_id, std::stoull(token));
        }
    });
    // Remembers the number given to each name, so that every later use of the name gets the same
    // one.
    std::map<std::string, uint64_t> ids;
    std::string result;
    result.reserve(text.size() + text.size() / 4);
    // End of the last replaced id. The text from here up to the next name is still to be copied.
    size_t last = 0;
    for_each_id([&](size_t begin, size_t end) {
        const std::string token = text.substr(begin + 1, end - begin - 1);
        // Leaves `last` alone, so the numeric id is copied along with the text around it at the
        // next replacement or at the end.
        if (is_number(token)) {
            return;
        }
        auto found = ids.find(token);
        if (found == ids.end()) {
            // The increment comes first, so the number is above everything used so far. With 5 as
            // the highest numeric id, "%5 = OpIAdd %int %ua %ua" taken alone becomes "%5 = OpIAdd
            // %6 %7 %7".
            found = ids.emplace(token, ++max_id).first;
        }
        result.append(text, last, begin - last);
        result += "%" + std::to_string(found->second);
        last = end;
    });
    // Copies what follows the last name, or the whole text when there was no name to replace.
    result.append(text, last, std::string::npos);
    return result;
}

// The pieces follow the section order that SPIR-V demands: debug names, decorations, types with
// constants and variables, then functions. `globals` comes after the fixture's declarations and
// can therefore use them, but it cannot add names or decorations. The function's opening and
// closing instructions are added here, so `body` holds only blocks.
std::string ExprModule(const std::string& body, const std::string& globals) {
    // The extension is declared because the import %ns has a name starting with "NonSemantic.",
    // which SPIR-V 1.3 accepts only with it.
    std::string text = R"(
               OpCapability Shader
               OpExtension "SPV_KHR_non_semantic_info"
       %glsl = OpExtInstImport "GLSL.std.450"
         %ns = OpExtInstImport "NonSemantic.Testing"
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
)";
    // These must match the OpVariable lines below: a variable added there needs an entry here to
    // carry a debug name.
    static const char* const kVars[] = {
        "ua",   "ub",   "ux",   "ia",   "ib",   "ix",   "fa",   "fb",   "fc",   "fx",
        "ba",   "bb",   "bx",   "v2ua", "v2ux", "v2ia", "v2ix", "v2fa", "v2fx", "v3fa",
        "v3fb", "v3fx", "v4fa", "v4fb", "v4fx", "v2ba", "m2a",  "m2x",  "m3a",  "m3x",
        "m4a",  "m4x",  "m32x", "arra", "arrx", "sa",   "sx",   "buf"};
    for (const char* name : kVars) {
        // Numbering later turns the id into a number, but the quoted copy has no '%' and so keeps
        // the name for the parser to read.
        text += std::string("OpName %") + name + " \"" + name + "\"\n";
    }
    // The decorations name ids that are declared further down, which SPIR-V permits for
    // annotations. The stride of 4 is the size of the 32-bit element of %rtarr.
    text += R"(
               OpMemberName %S 0 "a"
               OpMemberName %S 1 "b"
               OpMemberName %S 2 "c"
               OpMemberName %Buf 0 "data"
               OpDecorate %rtarr ArrayStride 4
               OpDecorate %Buf Block
               OpMemberDecorate %Buf 0 Offset 0
               OpDecorate %buf DescriptorSet 0
               OpDecorate %buf Binding 0
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
       %bool = OpTypeBool
        %int = OpTypeInt 32 1
       %uint = OpTypeInt 32 0
      %float = OpTypeFloat 32
     %v2bool = OpTypeVector %bool 2
      %v2int = OpTypeVector %int 2
     %v2uint = OpTypeVector %uint 2
     %v3uint = OpTypeVector %uint 3
    %v2float = OpTypeVector %float 2
    %v3float = OpTypeVector %float 3
    %v4float = OpTypeVector %float 4
       %mat2 = OpTypeMatrix %v2float 2
       %mat3 = OpTypeMatrix %v3float 3
       %mat4 = OpTypeMatrix %v4float 4
     %mat3x2 = OpTypeMatrix %v3float 2
      %int_0 = OpConstant %int 0
      %int_1 = OpConstant %int 1
      %int_2 = OpConstant %int 2
     %int_m1 = OpConstant %int -1
      %int_4 = OpConstant %int 4
     %uint_0 = OpConstant %uint 0
     %uint_1 = OpConstant %uint 1
     %uint_2 = OpConstant %uint 2
     %uint_3 = OpConstant %uint 3
     %uint_4 = OpConstant %uint 4
    %float_0 = OpConstant %float 0
    %float_1 = OpConstant %float 1
    %float_2 = OpConstant %float 2
%v2float_null = OpConstantNull %v2float
  %v4float_1 = OpConstantComposite %v4float %float_1 %float_1 %float_1 %float_1
       %arr4 = OpTypeArray %float %uint_4
      %rtarr = OpTypeRuntimeArray %uint
          %S = OpTypeStruct %int %v4float %arr4
        %Buf = OpTypeStruct %rtarr
   %ptr_bool = OpTypePointer Private %bool
    %ptr_int = OpTypePointer Private %int
   %ptr_uint = OpTypePointer Private %uint
  %ptr_float = OpTypePointer Private %float
 %ptr_v2uint = OpTypePointer Private %v2uint
  %ptr_v2int = OpTypePointer Private %v2int
%ptr_v2float = OpTypePointer Private %v2float
%ptr_v3float = OpTypePointer Private %v3float
%ptr_v4float = OpTypePointer Private %v4float
 %ptr_v2bool = OpTypePointer Private %v2bool
   %ptr_mat2 = OpTypePointer Private %mat2
   %ptr_mat3 = OpTypePointer Private %mat3
   %ptr_mat4 = OpTypePointer Private %mat4
 %ptr_mat3x2 = OpTypePointer Private %mat3x2
   %ptr_arr4 = OpTypePointer Private %arr4
      %ptr_S = OpTypePointer Private %S
 %ptr_sb_Buf = OpTypePointer StorageBuffer %Buf
%ptr_sb_uint = OpTypePointer StorageBuffer %uint
     %fn_int = OpTypePointer Function %int
 %fn_v4float = OpTypePointer Function %v4float
         %ua = OpVariable %ptr_uint Private
         %ub = OpVariable %ptr_uint Private
         %ux = OpVariable %ptr_uint Private
         %ia = OpVariable %ptr_int Private
         %ib = OpVariable %ptr_int Private
         %ix = OpVariable %ptr_int Private
         %fa = OpVariable %ptr_float Private
         %fb = OpVariable %ptr_float Private
         %fc = OpVariable %ptr_float Private
         %fx = OpVariable %ptr_float Private
         %ba = OpVariable %ptr_bool Private
         %bb = OpVariable %ptr_bool Private
         %bx = OpVariable %ptr_bool Private
       %v2ua = OpVariable %ptr_v2uint Private
       %v2ux = OpVariable %ptr_v2uint Private
       %v2ia = OpVariable %ptr_v2int Private
       %v2ix = OpVariable %ptr_v2int Private
       %v2fa = OpVariable %ptr_v2float Private
       %v2fx = OpVariable %ptr_v2float Private
       %v3fa = OpVariable %ptr_v3float Private
       %v3fb = OpVariable %ptr_v3float Private
       %v3fx = OpVariable %ptr_v3float Private
       %v4fa = OpVariable %ptr_v4float Private
       %v4fb = OpVariable %ptr_v4float Private
       %v4fx = OpVariable %ptr_v4float Private
       %v2ba = OpVariable %ptr_v2bool Private
        %m2a = OpVariable %ptr_mat2 Private
        %m2x = OpVariable %ptr_mat2 Private
        %m3a = OpVariable %ptr_mat3 Private
        %m3x = OpVariable %ptr_mat3 Private
        %m4a = OpVariable %ptr_mat4 Private
        %m4x = OpVariable %ptr_mat4 Private
       %m32x = OpVariable %ptr_mat3x2 Private
       %arra = OpVariable %ptr_arr4 Private
       %arrx = OpVariable %ptr_arr4 Private
         %sa = OpVariable %ptr_S Private
         %sx = OpVariable %ptr_S Private
        %buf = OpVariable %ptr_sb_Buf StorageBuffer
)";
    // Numbering has to run once over the joined text. Done piece by piece, the same name would get
    // different numbers in the fixture and in the body.
    return NumberNamedIds(text + globals + "\n%main = OpFunction %void None %voidfn\n" + body +
                          "\nOpFunctionEnd\n");
}

}  // namespace vesk::reader::spirv::test

// Copyright 2026 The vesk Authors
//
// The fixture of the value-expression tests. A test writes the body of the compute entry point
// "main" in SPIR-V assembly with numeric ids, using these names for the fixture's declarations:
//
//   types      %void %voidfn %bool %int %uint %float %v2bool %v2int %v2uint %v3uint %v2float
//              %v3float %v4float %mat2 %mat3 %mat4 %mat3x2 (2 columns of %v3float) %arr4 (4
//              floats) %rtarr (runtime array of %uint) %S {a: i32, b: vec4f, c: arr4} %Buf
//              {data: rtarr} %ptr_* pointer types to each of them (Private) and
//              %ptr_sb_Buf, %ptr_sb_uint (StorageBuffer), %fn_int, %fn_v4float (Function)
//   constants  %int_0 %int_1 %int_2 %int_m1 %int_4 %uint_0 %uint_1 %uint_2 %uint_3 %uint_4
//              %float_0 %float_1 %float_2 %v2float_null %v4float_1 (1, 1, 1, 1)
//   variables  private, named as written: ua ub ux (u32), ia ib ix (i32), fa fb fc fx (f32),
//              ba bb bx (bool), v2ua v2ux (vec2u), v2ia v2ix (vec2i), v2fa v2fx (vec2f),
//              v3fa v3fb v3fx (vec3f), v4fa v4fb v4fx (vec4f), v2ba (vec2<bool>), m2a m2x
//              (mat2x2f), m3a m3x (mat3x3f), m4a m4x (mat4x4f), m32x (mat2x3f), arra arrx
//              (arr4), sa sx (S); a storage buffer `buf` of %Buf
//   imports    %glsl ("GLSL.std.450"), %ns ("NonSemantic.Testing")
//
// The module is assembled with numeric ids kept; the fixture's names are numbered above every
// numeric id of the body. The parser runs the module-level steps without the validator and the
// test drives an emitter for "main" (FunctionEmitterTestBase).

#ifndef SRC_VESK_READER_SPIRV_FUNCTION_EXPR_TEST_SUPPORT_H_
#define SRC_VESK_READER_SPIRV_FUNCTION_EXPR_TEST_SUPPORT_H_

#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include "gtest/gtest.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/function.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/reader/spirv/function_test_support.h"
#include "vesk/writer/wgsl/generator_impl.h"

namespace vesk::reader::spirv::test {

/// @param text SPIR-V assembly with numeric ids and names
/// @returns the text with every name replaced by a fresh number above the numeric ids
std::string NumberNamedIds(const std::string& text);

/// @param body the blocks of "main"
/// @param globals further module-scope declarations, placed before "main"
/// @returns the fixture module around `body`
std::string ExprModule(const std::string& body, const std::string& globals = "");

/// The fixture of the value-expression tests.
class FunctionExprTestBase : public FunctionEmitterTestBase {
  public:
    /// Builds the module, translates the body of "main" as the function main_1 and writes it as
    /// WGSL.
    /// @param module the whole module
    /// @param function_id the function to translate; 0 for the first
    /// @returns the function's text, or "<failed> " and the parser's errors
    std::string EmitModule(const std::string& module, uint32_t function_id = 0) {
        if (!BuildModule(module)) {
            return "<module failed> " + error();
        }
        auto& fe = Emitter(function_id);
        if (function_id != 0) {
            FunctionDeclaration decl;  // declares the parameters
            if (!fe.ParseFunctionDeclaration(&decl)) {
                return "<failed> " + error();
            }
        }
        const ast::BlockStatement* block = fe.BuildFunctionBody();
        if (block == nullptr) {
            return "<failed> " + error();
        }
        ProgramBuilder& b = parser().builder();
        const ast::Function* func =
            b.create<ast::Function>(Source{}, b.Ident("main_1"), utils::Empty, ast::Type{}, block,
                                    utils::Empty, utils::Empty);
        b.SetResolveOnBuild(false);
        Program program(std::move(b));
        writer::wgsl::GeneratorImpl gen(&program);
        gen.EmitFunction(func);
        return gen.MainBuffer()->String();
    }

    /// @param body the blocks of "main"
    /// @param globals further module-scope declarations
    /// @returns EmitModule of the fixture module around `body`
    std::string Emit(const std::string& body, const std::string& globals = "") {
        return EmitModule(ExprModule(body, globals));
    }

    /// @param body the blocks of "main"
    /// @returns the body's translation, or null after a failure (see error())
    const ast::BlockStatement* BuildBody(const std::string& body) {
        if (!BuildModule(ExprModule(body))) {
            ADD_FAILURE() << "module-level steps failed: " << error();
            return nullptr;
        }
        return Emitter().BuildFunctionBody();
    }
};

}  // namespace vesk::reader::spirv::test

#endif  // SRC_VESK_READER_SPIRV_FUNCTION_EXPR_TEST_SUPPORT_H_

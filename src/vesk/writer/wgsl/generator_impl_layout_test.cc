// Copyright 2026 The vesk Authors
//
// The layout of structures read from SPIR-V survives the WGSL text: each GLSL program below is
// compiled by glslangValidator, read, written as WGSL and read again from that text, which
// must resolve and give every member of every structure the offset it had, in uniform and in
// storage memory.

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/ast/module.h"
#include "vesk/ast/struct.h"
#include "vesk/program.h"
#include "vesk/reader/spirv/parser.h"
#include "vesk/reader/spirv/producer_test_support.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/sem/struct.h"
#include "vesk/source.h"
#include "vesk/writer/spirv/vulkan_runner_test_support.h"
#include "vesk/writer/wgsl/generator.h"

namespace vesk::writer::wgsl {
namespace {

struct LayoutRow {
    const char* name;
    const char* glsl;
};

std::ostream& operator<<(std::ostream& out, const LayoutRow& row) {
    return out << row.name;
}

const LayoutRow kRows[] = {
    // A structure of 12 bytes, then a member at an explicit offset.
    {"TwelveBytesThenExplicitOffset", R"(#version 450
struct Foo { int a; int b; int c; };
layout(std140, binding = 0) uniform UBO { Foo foo; layout(offset = 32) int x; } ubo;
layout(std430, binding = 1) buffer SSBO { Foo foo; layout(offset = 32) int x; int r; } sb;
void main() { sb.r = ubo.foo.c + ubo.x + sb.foo.b + sb.x; }
)"},
    // A structure of 4 bytes, which std140 follows at the next 16 bytes.
    {"FourBytesThenNextMember", R"(#version 450
struct S4 { float f; };
layout(std140, binding = 0) uniform UBO { S4 s; int y; } ubo;
layout(std430, binding = 1) buffer SSBO { S4 s; layout(offset = 8) int y; float r; } sb;
void main() { sb.r = ubo.s.f + float(ubo.y) + sb.s.f + float(sb.y); }
)"},
    // A structure of 8 bytes before a vector far behind it.
    {"EightBytesThenVector", R"(#version 450
struct S8 { int a; int b; };
layout(std140, binding = 0) uniform UBO { S8 s; layout(offset = 48) vec4 v; } ubo;
layout(std430, binding = 1) buffer SSBO { S8 s; layout(offset = 48) vec4 v; float r; } sb;
void main() { sb.r = float(ubo.s.b) + ubo.v.w + float(sb.s.a) + sb.v.y; }
)"},
    // Structures inside structures; one of 16 bytes, which keeps its padding member.
    {"NestedAndSixteenBytes", R"(#version 450
struct Foo { int a; int b; int c; };
struct Outer { Foo f; int after; };
struct S16 { vec4 v; };
layout(std140, binding = 0) uniform UBO {
  Outer o;
  layout(offset = 64) int x;
  S16 s;
  layout(offset = 128) int y;
} ubo;
layout(std430, binding = 1) buffer SSBO { Outer o; layout(offset = 48) int x; int r; } sb;
void main() { sb.r = ubo.o.f.c + ubo.o.after + ubo.x + int(ubo.s.v.x) + ubo.y + sb.o.after + sb.x; }
)"},
};

class WgslLayoutRoundTripTest : public ::testing::TestWithParam<LayoutRow> {};

TEST_P(WgslLayoutRoundTripTest, WrittenTextKeepsTheOffsets) {
    if (!reader::spirv::test::HaveGlslang()) {
        if (spirv::test::RunningInCI()) {
            FAIL() << "glslangValidator missing in CI";
        }
        GTEST_SKIP() << "glslangValidator not found";
    }
    const LayoutRow& row = GetParam();
    std::string log;
    const std::vector<uint32_t> words = reader::spirv::test::CompileWithGlslang(
        std::string("layout_") + row.name, false, row.glsl, &log);
    ASSERT_FALSE(words.empty()) << log;
    Program read = reader::spirv::Parse(words, reader::spirv::Options{});
    ASSERT_TRUE(read.IsValid()) << read.Diagnostics().Str();
    Result written = Generate(&read, Options{});
    ASSERT_TRUE(written.success) << written.error;
    Source::File file("written.wgsl", written.wgsl);
    Program again = reader::wgsl::Parse(&file);
    ASSERT_TRUE(again.IsValid()) << again.Diagnostics().Str() << "\n" << written.wgsl;

    // The structures and members of the text, by name; the written padding members have no
    // counterpart.
    auto find = [](const Program& program, const std::string& name) -> const sem::Struct* {
        for (const ast::TypeDecl* decl : program.AST().TypeDecls()) {
            auto* str = decl->As<ast::Struct>();
            if (str && str->name->symbol.NameView() == name) {
                return program.Sem().Get(str);
            }
        }
        return nullptr;
    };
    size_t compared = 0;
    for (const ast::TypeDecl* decl : read.AST().TypeDecls()) {
        auto* str = decl->As<ast::Struct>();
        if (str == nullptr) {
            continue;
        }
        const std::string name(str->name->symbol.NameView());
        const sem::Struct* before = read.Sem().Get(str);
        const sem::Struct* after = find(again, name);
        ASSERT_NE(after, nullptr) << name << "\n" << written.wgsl;
        EXPECT_EQ(after->Size(), before->Size()) << name << "\n" << written.wgsl;
        for (const type::StructMember* member : before->Members()) {
            const type::StructMember* same = nullptr;
            for (const type::StructMember* m : after->Members()) {
                if (m->Name().Name() == member->Name().Name()) {
                    same = m;
                }
            }
            ASSERT_NE(same, nullptr) << name << "." << member->Name().Name();
            EXPECT_EQ(same->Offset(), member->Offset())
                << name << "." << member->Name().Name() << "\n"
                << written.wgsl;
            compared++;
        }
    }
    EXPECT_GT(compared, 0u);
}

INSTANTIATE_TEST_SUITE_P(Rows,
                         WgslLayoutRoundTripTest,
                         ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<LayoutRow>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vesk::writer::wgsl

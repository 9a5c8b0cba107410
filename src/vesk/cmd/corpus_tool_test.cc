// Copyright 2026 The vesk Authors
//
// The whole load of every shader of the shared WGSL corpus: through the vesk-cyclet executable,
// whose standard output, standard error and exit code are compared, and through the library,
// whose diagnostics and inspector results are compared.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/cmd/process_test_support.h"
#include "vesk/diag/formatter.h"
#include "vesk/inspector/inspector.h"
#include "vesk/ir/from_program.h"
#include "vesk/program.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/source.h"
#include "vesk/utils/corpus_files.h"
#include "vesk/utils/corpus_test_support.h"

namespace vesk::cmd {
namespace {

// Supplies the text for the library side of the comparison only. The tool gets the path and reads
// the file by itself.
std::string Slurp(const std::string& path) {
    return utils::ReadCorpusText(path);
}

/// @returns the names of the corpus files, sorted
std::vector<std::string> CorpusFiles() {
    // The names come without the directory. Load() puts it in front, and the tables of expected
    // results use the bare names as keys, so the two forms must not be mixed.
    return utils::CorpusFileNames(VESK_CORPUS_DIR, ".wgsl");
}

/// A corpus file read through the library, under the same path as the tool is given.
struct Loaded {
    // Parse() gets a raw pointer to this file, so the file has to live as long as the program.
    // Members are destroyed in reverse order, which makes the program go first; keep this field
    // above `program`.
    std::unique_ptr<Source::File> file;
    std::unique_ptr<Program> program;
};

// Builds the path once and stores it in the file, so that the diagnostics of the library name the
// shader exactly as those of the tool do when it is given `file->path`. The file is on the heap,
// so the pointer passed to Parse() stays valid when the result is moved out to the caller.
Loaded Load(const std::string& name) {
    Loaded loaded;
    const std::string path = std::string(VESK_CORPUS_DIR) + "/" + name;
    loaded.file = std::make_unique<Source::File>(path, Slurp(path));
    loaded.program = std::make_unique<Program>(reader::wgsl::Parse(loaded.file.get()));
    return loaded;
}

/// One expected diagnostic.
struct Expected {
    diag::Severity severity;
    // Line and column are compared with the beginning of the diagnostic's range; the end of the
    // range is not checked.
    size_t line;
    size_t column;
    // The bare message, without file name, position or severity. It is compared as a whole, so a
    // list of possible values after a line break belongs to it.
    std::string message;
};

/// The corpus files that the load rejects, with their diagnostics.
std::map<std::string, std::vector<Expected>> InvalidFiles() {
    // Six files are listed: one with a single error, and five that share the same pair of an error
    // and a note. A file that is not a key here is expected to load without any diagnostic, and
    // WholeCorpus counts it as valid.
    std::map<std::string, std::vector<Expected>> files;
    files["primitivePicking__fragmentForwardRendering.wgsl"] = {
        {diag::Severity::kError, 1, 8,
         "expected extension\nPossible values: 'quorvane_disable_uniformity_analysis', "
         "'quorvane_experimental_dp4a', 'quorvane_experimental_full_ptr_parameters', "
         "'quorvane_experimental_push_constant', 'quorvane_internal_relaxed_uniform_layout', "
         "'f16'"},
    };
    // Each file with the line on which 'either' is rejected. The column is not stored, because it
    // follows from the line in the loop below.
    const std::pair<const char*, size_t> either[] = {
        {"a-buffer__opaque.wgsl", 9},
        {"a-buffer__translucent.wgsl", 34},
        {"cornell__rasterizer.full.wgsl", 174},
        {"generateMipmap__generateMipmap.wgsl", 12},
        {"generateMipmap__texturedGeometry.wgsl", 10},
    };
    for (auto& [name, line] : either) {
        size_t column = line == 174 ? 22 : 35;
        // The order matters, since the test compares by index: the error comes first, then the
        // note with the suggestion. Both point at the same place.
        files[name] = {
            {diag::Severity::kError, line, column, "unresolved interpolation sampling 'either'"},
            {diag::Severity::kNote, line, column,
             "Did you mean 'center'?\nPossible values: 'center', 'centroid', 'sample'"},
        };
    }
    return files;
}

/// What the tool prints for a valid file whose IR it cannot build.
struct IrFailure {
    /// The first line of the printed diagnostics
    std::string first_line;
    /// The FNV-1a hash of the whole standard error text, with the corpus directory taken out of
    /// the file names
    uint64_t hash;
};

/// @returns the 64-bit FNV-1a hash of `text`
uint64_t Fnv1a(const std::string& text) {
    // The offset basis of 64-bit FNV-1a, which is also the result for an empty text.
    uint64_t hash = 0xcbf29ce484222325ull;
    // The bytes have to be unsigned. Where plain char is signed, a byte such as 0xE2 would be
    // widened to 0xffffffffffffffe2 and the exclusive or would change the upper bits too, so the
    // hash would depend on the platform.
    for (unsigned char c : text) {
        // FNV-1a mixes the byte in before it multiplies; the other order is FNV-1 and gives
        // different hashes. The product wraps modulo 2^64, which is well defined for an unsigned
        // type. For the text "a" the first step turns the lowest byte 0x25 into 0x44 and then
        // multiplies.
        hash = (hash ^ c) * 0x100000001b3ull;
    }
    return hash;
}

/// @returns `text` without the corpus directory in front of the file names
std::string WithoutCorpusDir(std::string text) {
    // The slash is part of what is removed, so "<dir>/cameras__cube.wgsl:19:32" becomes
    // "cameras__cube.wgsl:19:32". This makes the stored first lines and hashes independent of
    // where the corpus lies on the machine. It has to build the same prefix as Load().
    const std::string dir = std::string(VESK_CORPUS_DIR) + "/";
    // The search goes on at `at` and not behind it, because the erase moves the following text to
    // that position. Each round shortens the text by at least the slash, so the loop ends. A text
    // without the directory comes back unchanged.
    for (size_t at = text.find(dir); at != std::string::npos; at = text.find(dir, at)) {
        text.erase(at, dir.size());
    }
    return text;
}

/// The valid corpus files whose IR the tool cannot build, with what it prints: the IR lowering
/// covers a part of the language. Every other valid file builds its IR and the tool prints
/// nothing.
std::map<std::string, IrFailure> IrFailures() {
    // The first line is stored without the leading "Failed to build IR from program: ", which the
    // test adds. The hash, however, covers that prefix, every further line and the final line
    // break, with the corpus directory removed. When a message of the IR builder changes, the hash
    // has to be taken again over exactly that text, and the first line edited if it is affected.
    // An entry only has an effect if its key is a corpus file that loads without being listed in
    // InvalidFiles().
    return {
        {"a-buffer__composite.wgsl",
         {"a-buffer__composite.wgsl:43:23 error: unknown expression type: "
          "vesk::ast::IndexAccessorExpression",
          0xb51670dcede24d1bull}},
        {"animometer__animometer.wgsl",
         {"animometer__animometer.wgsl:26:24 error: unknown expression type: "
          "vesk::ast::MemberAccessorExpression",
          0x8707710b9f8839bfull}},
        {"bitonicSort__bitonicDisplay.frag.wgsl",
         {"bitonicSort__bitonicDisplay.frag.wgsl:27:18 error: unknown expression type: "
          "vesk::ast::MemberAccessorExpression",
          0xf4d4c5df4268fed2ull}},
        {"blending__texturedQuad.wgsl",
         {"blending__texturedQuad.wgsl:28:15 error: unknown expression type: "
          "vesk::ast::IndexAccessorExpression",
          0x428d92f638ab36ddull}},
        {"cameras__cube.wgsl",
         {"cameras__cube.wgsl:19:32 error: unknown expression type: "
          "vesk::ast::MemberAccessorExpression",
          0xc0dddc5e84389d83ull}},
        {"computeBoids__sprite.wgsl",
         {"computeBoids__sprite.wgsl:12:36 error: unknown expression type: "
          "vesk::ast::MemberAccessorExpression",
          0xe4d5365928d55570ull}},
        {"computeBoids__updateSprites.wgsl",
         {"computeBoids__updateSprites.wgsl:24:34 error: unknown expression type: "
          "vesk::ast::MemberAccessorExpression",
          0xe3ebc165ada6c2a4ull}},
        {"cornell__common.wgsl",
         {"cornell__common.wgsl:64:16 error: unknown expression type: "
          "vesk::ast::IndexAccessorExpression",
          0x450d80a3b1a70372ull}},
        {"cornell__radiosity.full.wgsl",
         {"cornell__radiosity.full.wgsl:64:16 error: unknown expression type: "
          "vesk::ast::IndexAccessorExpression",
          0xa98628eff7b9224aull}},
        {"cornell__raytracer.full.wgsl",
         {"cornell__raytracer.full.wgsl:64:16 error: unknown expression type: "
          "vesk::ast::IndexAccessorExpression",
          0x9c6ba48916495a62ull}},
        {"cornell__tonemapper.full.wgsl",
         {"cornell__tonemapper.full.wgsl:11:10 error: found an `Override` variable. The "
          "SubstituteOverrides transform must be run before converting to IR",
          0x7915d40043feb7dfull}},
        {"cubemap__sampleCubemap.wgsl",
         {"cubemap__sampleCubemap.wgsl:20:14 error: unknown expression type: "
          "vesk::ast::IndexAccessorExpression",
          0x2cd4df46f2012732ull}},
        {"deferredRendering__fragmentDeferredRendering.wgsl",
         {"deferredRendering__fragmentDeferredRendering.wgsl:27:28 error: unknown expression type: "
          "vesk::ast::MemberAccessorExpression",
          0xc2ce9f288126b9b9ull}},
        {"deferredRendering__fragmentGBuffersDebugView.wgsl",
         {"deferredRendering__fragmentGBuffersDebugView.wgsl:5:10 error: found an `Override` "
          "variable. The SubstituteOverrides transform must be run before converting to IR",
          0x688c23c23ca723fcull}},
        {"deferredRendering__fragmentWriteGBuffers.wgsl",
         {"deferredRendering__fragmentWriteGBuffers.wgsl:14:25 error: unresolved value for "
          "identifier 'fragUV'",
          0xe3af5e37e355721eull}},
        {"deferredRendering__lightUpdate.wgsl",
         {"deferredRendering__lightUpdate.wgsl:24:34 error: unknown expression type: "
          "vesk::ast::MemberAccessorExpression",
          0x53b3e49596c2e1ffull}},
        {"deferredRendering__vertexTextureQuad.wgsl",
         {"deferredRendering__vertexTextureQuad.wgsl:10:19 error: unknown expression type: "
          "vesk::ast::IndexAccessorExpression",
          0xabd4cf0560c06e1bull}},
        {"deferredRendering__vertexWriteGBuffers.wgsl",
         {"deferredRendering__vertexWriteGBuffers.wgsl:25:68 error: unknown expression type: "
          "vesk::ast::MemberAccessorExpression",
          0x9cb16f0d7415dc9cull}},
        {"fractalCube__sampleSelf.frag.wgsl",
         {"fractalCube__sampleSelf.frag.wgsl:9:54 error: unresolved value for identifier 'fragUV'",
          0x33f7bfd3025059bdull}},
        {"gameOfLife__compute.wgsl",
         {"gameOfLife__compute.wgsl:5:10 error: found an `Override` variable. The "
          "SubstituteOverrides transform must be run before converting to IR",
          0x361ce7224a125e24ull}},
        {"gameOfLife__frag.wgsl",
         {"gameOfLife__frag.wgsl:3:16 error: unresolved value for identifier 'cell'",
          0x22d6741438a5a72bull}},
        {"gameOfLife__vert.wgsl",
         {"gameOfLife__vert.wgsl:10:16 error: unknown expression type: "
          "vesk::ast::MemberAccessorExpression",
          0xdbebf99da6ac4708ull}},
        {"imageBlur__blur.wgsl",
         {"imageBlur__blur.wgsl:37:30 error: unknown expression type: "
          "vesk::ast::MemberAccessorExpression",
          0x3767622f07f1921cull}},
        {"instancedCube__instanced.vert.wgsl",
         {"instancedCube__instanced.vert.wgsl:20:10 error: unknown expression type: "
          "vesk::ast::MemberAccessorExpression",
          0x7d3f83bfaaa25ca4ull}},
        {"multipleCanvases__solidColorLit.wgsl",
         {"multipleCanvases__solidColorLit.wgsl:21:8 error: unknown expression type: "
          "vesk::ast::MemberAccessorExpression",
          0xd4c8826c2723f2fbull}},
        {"normalMap__normalMap.wgsl",
         {"normalMap__normalMap.wgsl:54:10 error: unknown expression type: "
          "vesk::ast::MemberAccessorExpression",
          0x667467c997c10451ull}},
        {"occlusionQuery__solidColorLit.wgsl",
         {"occlusionQuery__solidColorLit.wgsl:21:8 error: unknown expression type: "
          "vesk::ast::MemberAccessorExpression",
          0x96a06a00c2e04c76ull}},
        {"particles__particle.wgsl",
         {"particles__particle.wgsl:13:20 error: unresolved value for identifier 'invocation_id'",
          0xcf89e5fd72fc3308ull}},
        {"particles__probabilityMap.wgsl",
         {"particles__probabilityMap.wgsl:19:3 error: unknown expression type: "
          "vesk::ast::PhonyExpression",
          0x35ba25860afb61acull}},
        {"points__distance-sized-points.vert.wgsl",
         {"points__distance-sized-points.vert.wgsl:31:19 error: unknown expression type: "
          "vesk::ast::IndexAccessorExpression",
          0x8e000e4186b719f1ull}},
        {"points__fixed-size-points.vert.wgsl",
         {"points__fixed-size-points.vert.wgsl:31:19 error: unknown expression type: "
          "vesk::ast::IndexAccessorExpression",
          0x5df684f1dfd536e0ull}},
        {"points__textured.frag.wgsl",
         {"points__textured.frag.wgsl:9:41 error: unknown expression type: "
          "vesk::ast::MemberAccessorExpression",
          0x09fe60467c47b8d8ull}},
        {"primitivePicking__computePickPrimitive.wgsl",
         {"primitivePicking__computePickPrimitive.wgsl:14:27 error: unknown expression type: "
          "vesk::ast::MemberAccessorExpression",
          0xc873f21a1a82a3f8ull}},
        {"primitivePicking__fragmentPrimitivesDebugView.wgsl",
         {"primitivePicking__fragmentPrimitivesDebugView.wgsl:8:77 error: unknown expression type: "
          "vesk::ast::MemberAccessorExpression",
          0xe86dc6f27c6e47f1ull}},
        {"primitivePicking__vertexForwardRendering.wgsl",
         {"primitivePicking__vertexForwardRendering.wgsl:25:68 error: unknown expression type: "
          "vesk::ast::MemberAccessorExpression",
          0x54ac07271bf670a4ull}},
        {"primitivePicking__vertexTextureQuad.wgsl",
         {"primitivePicking__vertexTextureQuad.wgsl:10:19 error: unknown expression type: "
          "vesk::ast::IndexAccessorExpression",
          0xc5ccd9c69649b091ull}},
        {"renderBundles__mesh.wgsl",
         {"renderBundles__mesh.wgsl:23:10 error: unknown expression type: "
          "vesk::ast::MemberAccessorExpression",
          0xbb5c8f433e082634ull}},
        {"resizeObserverHDDPI__checker.wgsl",
         {"resizeObserverHDDPI__checker.wgsl:16:19 error: unknown expression type: "
          "vesk::ast::IndexAccessorExpression",
          0x61a9acf630b6ef14ull}},
        {"reversedZ__fragment.wgsl",
         {"reversedZ__fragment.wgsl:5:10 error: unresolved value for identifier 'fragColor'",
          0x9dff31d9ac949ffaull}},
        {"reversedZ__fragmentPrecisionErrorPass.wgsl",
         {"reversedZ__fragmentPrecisionErrorPass.wgsl:8:73 error: unknown expression type: "
          "vesk::ast::MemberAccessorExpression",
          0x4974079919ca754aull}},
        {"reversedZ__fragmentTextureQuad.wgsl",
         {"reversedZ__fragmentTextureQuad.wgsl:7:73 error: unknown expression type: "
          "vesk::ast::MemberAccessorExpression",
          0xbc66979fcba17a2bull}},
        {"reversedZ__vertex.wgsl",
         {"reversedZ__vertex.wgsl:23:10 error: unknown expression type: "
          "vesk::ast::MemberAccessorExpression",
          0xcce7611ba1509d68ull}},
        {"reversedZ__vertexDepthPrePass.wgsl",
         {"reversedZ__vertexDepthPrePass.wgsl:16:17 error: unknown expression type: "
          "vesk::ast::MemberAccessorExpression",
          0x08c3bc34d1043522ull}},
        {"reversedZ__vertexPrecisionErrorPass.wgsl",
         {"reversedZ__vertexPrecisionErrorPass.wgsl:22:10 error: unknown expression type: "
          "vesk::ast::MemberAccessorExpression",
          0x63065320fbfbf7b0ull}},
        {"reversedZ__vertexTextureQuad.wgsl",
         {"reversedZ__vertexTextureQuad.wgsl:10:18 error: unknown expression type: "
          "vesk::ast::IndexAccessorExpression",
          0x57113d3db0f8614bull}},
        {"samplerParameters__showTexture.wgsl",
         {"samplerParameters__showTexture.wgsl:21:18 error: unknown expression type: "
          "vesk::ast::IndexAccessorExpression",
          0x69f95ef4b15dc30eull}},
        {"samplerParameters__texturedSquare.wgsl",
         {"samplerParameters__texturedSquare.wgsl:17:10 error: found an `Override` variable. The "
          "SubstituteOverrides transform must be run before converting to IR",
          0xa862168225611ad6ull}},
        {"shaders__basic.vert.wgsl",
         {"shaders__basic.vert.wgsl:18:10 error: unknown expression type: "
          "vesk::ast::MemberAccessorExpression",
          0xf6077d6db93a83c6ull}},
        {"shaders__fullscreenTexturedQuad.wgsl",
         {"shaders__fullscreenTexturedQuad.wgsl:30:10 error: unknown expression type: "
          "vesk::ast::MemberAccessorExpression",
          0x0aa59671499efd44ull}},
        {"shaders__triangle.vert.wgsl",
         {"shaders__triangle.vert.wgsl:11:19 error: unknown expression type: "
          "vesk::ast::IndexAccessorExpression",
          0x058c9697280071ebull}},
        {"shaders__vertexPositionColor.frag.wgsl",
         {"shaders__vertexPositionColor.frag.wgsl:6:10 error: unresolved value for identifier "
          "'fragPosition'",
          0x2b8ac4adef11f3a1ull}},
        {"shadowMapping__fragment.wgsl",
         {"shadowMapping__fragment.wgsl:1:10 error: found an `Override` variable. The "
          "SubstituteOverrides transform must be run before converting to IR",
          0x91e6a6ad172a069bull}},
        {"shadowMapping__vertex.wgsl",
         {"shadowMapping__vertex.wgsl:30:28 error: unknown expression type: "
          "vesk::ast::MemberAccessorExpression",
          0x41509be39149f7a3ull}},
        {"shadowMapping__vertexShadow.wgsl",
         {"shadowMapping__vertexShadow.wgsl:18:16 error: unknown expression type: "
          "vesk::ast::MemberAccessorExpression",
          0xe39bc7128d52b555ull}},
        {"skinnedMesh__gltf.full.wgsl",
         {"skinnedMesh__gltf.full.wgsl:42:30 error: unknown expression type: "
          "vesk::ast::IndexAccessorExpression",
          0x19847010ce297c4aull}},
        {"skinnedMesh__grid.wgsl",
         {"skinnedMesh__grid.wgsl:34:39 error: unknown expression type: "
          "vesk::ast::MemberAccessorExpression",
          0x179673597e39f877ull}},
        {"stencilMask__simple-lighting.wgsl",
         {"stencilMask__simple-lighting.wgsl:29:9 error: unknown expression type: "
          "vesk::ast::MemberAccessorExpression",
          0x2fa44542e0c8055cull}},
        {"textRenderingMsdf__msdfText.wgsl",
         {"textRenderingMsdf__msdfText.wgsl:44:31 error: unknown expression type: "
          "vesk::ast::IndexAccessorExpression",
          0x93fb5854f26abaf5ull}},
        {"texturedCube__sampleTextureMixColor.frag.wgsl",
         {"texturedCube__sampleTextureMixColor.frag.wgsl:9:46 error: unresolved value for "
          "identifier 'fragUV'",
          0x76a7df295a2f39b4ull}},
        {"videoUploading__sampleExternalTexture.frag.wgsl",
         {"videoUploading__sampleExternalTexture.frag.wgsl:7:44 error: unknown expression type: "
          "vesk::ast::MemberAccessorExpression",
          0x7b23d4d3110d7727ull}},
        {"videoUploading__sampleExternalTextureAsPanorama.wgsl",
         {"videoUploading__sampleExternalTextureAsPanorama.wgsl:19:15 error: unknown expression "
          "type: vesk::ast::IndexAccessorExpression",
          0x385e171505394a61ull}},
        {"volumeRenderingTexture3D__volume.wgsl",
         {"volumeRenderingTexture3D__volume.wgsl:26:15 error: unknown expression type: "
          "vesk::ast::IndexAccessorExpression",
          0xfa0dbd8292aca18bull}},
        {"wireframe__solidColorLit.wgsl",
         {"wireframe__solidColorLit.wgsl:21:8 error: unknown expression type: "
          "vesk::ast::MemberAccessorExpression",
          0xe84838aede3ca3ddull}},
        {"wireframe__wireframe.wgsl",
         {"wireframe__wireframe.wgsl:25:16 error: unresolved value for identifier 'vNdx'",
          0xecb5e57b325be79dull}},
    };
}

class CorpusToolTest : public test::ProcessTest {
  protected:
    /// Runs `vesk-cyclet --format none --loop-count 1 <path>`.
    test::Outcome Run(const std::string& path) {
        // With the format "none" the tool is expected to write nothing to standard output, so what
        // it reports can be checked on standard error alone.
        return RunProgram(VESK_CYCLET_PATH, {"--format", "none", "--loop-count", "1", path});
    }
};

// Handles each file in two steps. The library loads it in this process, and its results are
// checked against the tables and turned into the expected standard error text. Then the tool runs
// on the same path and has to print that very text. The tables therefore pin down what the library
// says, while the comparison with the process shows that the tool passes it on unchanged.
TEST_F(CorpusToolTest, WholeCorpus) {
    VESK_REQUIRE_CORPUS();
    const auto names = CorpusFiles();
    // Stops the test here if the corpus has another size, as an empty list would otherwise skip
    // the loop. The 74 files are the 6 of InvalidFiles() and the 68 valid ones counted below, so
    // adding a shader means changing both numbers.
    ASSERT_EQ(names.size(), 74u);
    const auto invalid = InvalidFiles();
    const auto ir_failures = IrFailures();
    size_t valid_count = 0;
    size_t ir_failure_count = 0;
    for (auto& name : names) {
        // Adds the file name to each failure reported in this round; most of the checks below do
        // not print it themselves.
        SCOPED_TRACE(name);
        Loaded loaded = Load(name);
        const diag::List& list = loaded.program->Diagnostics();
        std::string expected_err;
        auto it = invalid.find(name);
        // The table decides which branch a file takes, not the result of the load. A listed file
        // that starts to load, or an unlisted one that stops loading, thus fails the checks of its
        // branch.
        if (it == invalid.end()) {
            valid_count++;
            // Stricter than asking whether the program is valid: a warning or a note would fail
            // here as well.
            EXPECT_TRUE(list.IsEmpty()) << diag::Formatter().FormatToString(list);
            // The IR stage runs after a successful load; its failure is the only output.
            auto ir = ir::FromProgram(loaded.program.get());
            if (!ir) {
                // Rebuilds the text the tool is expected to print, with the full path still in it,
                // because the tool is started with that path. It stays empty if the IR can be
                // built.
                expected_err = "Failed to build IR from program: " + ir.Failure() + "\n";
            }
            // Only this shortened copy is compared with the table. `expected_err` keeps the
            // directory for the comparison with the process further down.
            const std::string printed = WithoutCorpusDir(expected_err);
            const auto failure = ir_failures.find(name);
            if (failure == ir_failures.end()) {
                // A file without an entry has to build its IR, so a new failure shows up here with
                // its text.
                EXPECT_EQ(printed, "");
            } else {
                ir_failure_count++;
                // Checking the first line apart from the hash gives a readable difference when the
                // message or its position changes. If the IR of a listed file can now be built,
                // `printed` is empty, find() returns npos and substr() yields an empty string, so
                // the check fails in the ordinary way; the entry then has to be removed.
                EXPECT_EQ(printed.substr(0, printed.find('\n')),
                          "Failed to build IR from program: " + failure->second.first_line);
                // Covers the lines after the first, which the table does not spell out. A mismatch
                // prints the whole text, from which the new hash can be taken.
                EXPECT_EQ(Fnv1a(printed), failure->second.hash) << printed;
            }
        } else {
            EXPECT_FALSE(loaded.program->IsValid());
            const auto& expected = it->second;
            // Has to be an ASSERT, because the loop below indexes `list` up to the expected size.
            // It leaves the whole test, so the remaining files are not looked at after a wrong
            // count.
            ASSERT_EQ(list.Count(), expected.size()) << diag::Formatter().FormatToString(list);
            for (size_t i = 0; i < expected.size(); i++) {
                EXPECT_EQ(list[i].severity, expected[i].severity) << i;
                EXPECT_EQ(list[i].source.range.begin.line, expected[i].line) << i;
                EXPECT_EQ(list[i].source.range.begin.column, expected[i].column) << i;
                EXPECT_EQ(list[i].message, expected[i].message) << i;
            }
            // For a rejected file the tool is expected to print the formatted diagnostics and
            // nothing else, without the "Failed to build IR" prefix, since no IR is built from it.
            expected_err = diag::Formatter().FormatToString(list);
            // The formatted text names the file as typed on the command line.
            EXPECT_NE(expected_err.find(name + ":"), std::string::npos) << expected_err;
        }
        // Passes the path stored by Load(), not the bare name, so that both sides print the same
        // file name in front of each position.
        test::Outcome outcome = Run(loaded.file->path);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, expected_err);
        // The same code is expected for a rejected file, for a failed IR and for a file that
        // prints nothing. The exit code does not tell these cases apart; the text on standard
        // error does.
        EXPECT_EQ(outcome.exit_code, 1);
    }
    // The 74 files less the 6 that are listed as invalid.
    EXPECT_EQ(valid_count, 68u);
    // Finds entries that matched nothing. If a shader is renamed, or moves to the invalid files,
    // its old entry is never reached in the loop and the count stays below the size of the table.
    EXPECT_EQ(ir_failure_count, ir_failures.size());
}

// Uses the library alone and starts no process. It checks what the inspector reports for one
// compute shader: first the entry point, then the resources bound to it.
TEST(CorpusInspectorTest, ComputeBoidsUpdateSprites) {
    VESK_REQUIRE_CORPUS();
    Loaded loaded = Load("computeBoids__updateSprites.wgsl");
    ASSERT_TRUE(loaded.program->IsValid());
    // Works on a raw pointer to the program. `loaded` is declared earlier and so outlives the
    // inspector.
    inspector::Inspector inspector(loaded.program.get());

    auto entry_points = inspector.GetEntryPoints();
    // An ASSERT, since the next line takes the first element and would be undefined on an empty
    // list.
    ASSERT_EQ(entry_points.size(), 1u);
    const auto& ep = entry_points[0];
    EXPECT_EQ(ep.name, "main");
    EXPECT_EQ(ep.second_name, "main");
    EXPECT_EQ(ep.stage, inspector::PipelineStage::kCompute);
    // The size is optional, so its presence has to be established before the lines below
    // dereference it.
    ASSERT_TRUE(ep.workgroup_size.has_value());
    EXPECT_EQ(ep.workgroup_size->x, 64u);
    EXPECT_EQ(ep.workgroup_size->y, 1u);
    EXPECT_EQ(ep.workgroup_size->z, 1u);
    // From here on the test expects nothing: no stage inputs or outputs, no overrides, and none of
    // the flags for built-in values set. This catches an inspector that reports more than the
    // shader uses.
    EXPECT_TRUE(ep.input_variables.empty());
    EXPECT_TRUE(ep.output_variables.empty());
    EXPECT_TRUE(ep.overrides.empty());
    EXPECT_FALSE(ep.reads_sample_mask);
    EXPECT_FALSE(ep.writes_sample_mask);
    EXPECT_FALSE(ep.reads_position);
    EXPECT_FALSE(ep.reads_front_facing);
    EXPECT_FALSE(ep.reads_sample_index);
    EXPECT_FALSE(ep.reads_num_workgroups);
    EXPECT_FALSE(ep.writes_frag_depth);

    using RT = inspector::ResourceBinding::ResourceType;
    // The expected values of one binding. Both sizes are kept, because the inspector reports them
    // in separate fields; for this shader they are equal in each row.
    struct Row {
        RT type;
        uint32_t group;
        uint32_t binding;
        uint64_t size;
        uint64_t size_without_padding;
    };
    // The rows are in the order in which the inspector returns them, and the loop compares by
    // index. That order does not follow the binding numbers: the storage buffer at binding 2 comes
    // before the read-only one at binding 1.
    const Row expected[] = {
        {RT::kUniformBuffer, 0, 0, 28, 28},
        {RT::kStorageBuffer, 0, 2, 16, 16},
        {RT::kReadOnlyStorageBuffer, 0, 1, 16, 16},
    };
    auto bindings = inspector.GetResourceBindings("main");
    // Guards the loop below, which reads three elements of both lists.
    ASSERT_EQ(bindings.size(), 3u);
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(bindings[i].resource_type, expected[i].type) << i;
        EXPECT_EQ(bindings[i].group, expected[i].group) << i;
        EXPECT_EQ(bindings[i].binding, expected[i].binding) << i;
        EXPECT_EQ(bindings[i].size, expected[i].size) << i;
        EXPECT_EQ(bindings[i].size_without_padding, expected[i].size_without_padding) << i;
    }
    // Asked last, so that an error recorded by either of the two queries above would be seen.
    EXPECT_EQ(inspector.Error(), "");
}

}  // namespace
}  // namespace vesk::cmd

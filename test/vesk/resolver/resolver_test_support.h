// Copyright 2026 The vesk Authors
//
// The fixture of the resolver's tests: parses WGSL text into a builder (or takes a hand-made
// builder), runs the resolver over it and reads the results back.
#ifndef SRC_VESK_RESOLVER_RESOLVER_TEST_SUPPORT_H_
#define SRC_VESK_RESOLVER_RESOLVER_TEST_SUPPORT_H_

#include <memory>
#include <string>

#include "gtest/gtest.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/module.h"
#include "vesk/ast/type_decl.h"
#include "vesk/ast/variable.h"
#include "vesk/diag/diagnostic.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/reader/wgsl/parser_impl.h"
#include "vesk/resolver/resolver.h"
#include "vesk/sem/info.h"
#include "vesk/sem/variable.h"
#include "vesk/source.h"

namespace vesk::resolver {

/// Parses and resolves WGSL text.
class ResolverTest : public testing::Test {
  protected:
    /// Parses `wgsl` into a fresh builder and resolves it.
    /// @returns the result of Resolver::Resolve()
    bool Resolve(const std::string& wgsl) {
        file_ = std::make_unique<Source::File>("test.wgsl", wgsl);
        parser_ = std::make_unique<reader::wgsl::ParserImpl>(file_.get());
        parser_->Parse();
        builder_ = &parser_->builder();
        return Run(*builder_);
    }

    /// Resolves a builder made by the test.
    /// @returns the result of Resolver::Resolve()
    bool Run(ProgramBuilder& builder) {
        builder_ = &builder;
        Resolver resolver(&builder);
        return resolver.Resolve();
    }

    /// @returns the builder of the last resolution
    ProgramBuilder& Builder() { return *builder_; }

    /// @returns every diagnostic of the last resolution, one "line:column severity: message"
    /// line each
    std::string Diagnostics() const {
        std::string out;
        for (const diag::Diagnostic& d : builder_->Diagnostics()) {
            out += std::to_string(d.source.range.begin.line) + ":" +
                   std::to_string(d.source.range.begin.column) + " " +
                   diag::SeverityName(d.severity) + ": " + d.message + "\n";
        }
        return out;
    }

    /// @returns the module-scope variable declaration named `name`, or null
    const ast::Variable* FindVariable(const std::string& name) const {
        for (const ast::Variable* var : builder_->AST().GlobalVariables()) {
            if (var->name->symbol.Name() == name) {
                return var;
            }
        }
        return nullptr;
    }

    /// @returns the semantic node of the module-scope variable named `name`, or null
    const sem::GlobalVariable* Global(const std::string& name) const {
        return builder_->Sem().Get<sem::GlobalVariable>(FindVariable(name));
    }

    /// @returns the type declared by the module-scope type declaration named `name`, or null
    const type::Type* DeclaredType(const std::string& name) const {
        for (const ast::TypeDecl* decl : builder_->AST().TypeDecls()) {
            if (decl->name->symbol.Name() == name) {
                return builder_->Sem().Get(decl);
            }
        }
        return nullptr;
    }

  private:
    std::unique_ptr<Source::File> file_;
    std::unique_ptr<reader::wgsl::ParserImpl> parser_;
    ProgramBuilder* builder_ = nullptr;
};

/// Loads WGSL text into a Program with reader::wgsl::Parse, which resolves it.
class ResolverProgramTest : public testing::Test {
  protected:
    /// Parses and resolves `wgsl`.
    /// @returns the program
    const Program& Load(const std::string& wgsl) {
        program_.reset();
        file_ = std::make_unique<Source::File>("test.wgsl", wgsl);
        program_ = std::make_unique<Program>(reader::wgsl::Parse(file_.get()));
        return *program_;
    }

    /// @returns the program of the last Load()
    const Program& Prog() const { return *program_; }

    /// @returns every diagnostic of the last program, one "line:column severity: message" line
    /// each
    std::string Diagnostics() const {
        std::string out;
        for (const diag::Diagnostic& d : program_->Diagnostics()) {
            out += std::to_string(d.source.range.begin.line) + ":" +
                   std::to_string(d.source.range.begin.column) + " " +
                   diag::SeverityName(d.severity) + ": " + d.message + "\n";
        }
        return out;
    }

    /// @returns the function named `name`, or null
    const ast::Function* FindFunction(const std::string& name) const {
        for (const ast::Function* func : program_->AST().Functions()) {
            if (func->name->symbol.Name() == name) {
                return func;
            }
        }
        return nullptr;
    }

    /// @returns the semantic node of the module-scope variable named `name`, or null
    const sem::GlobalVariable* Global(const std::string& name) const {
        for (const ast::Variable* var : program_->AST().GlobalVariables()) {
            if (var->name->symbol.Name() == name) {
                return program_->Sem().Get<sem::GlobalVariable>(var);
            }
        }
        return nullptr;
    }

  private:
    std::unique_ptr<Source::File> file_;
    std::unique_ptr<Program> program_;
};

}  // namespace vesk::resolver

#endif  // SRC_VESK_RESOLVER_RESOLVER_TEST_SUPPORT_H_

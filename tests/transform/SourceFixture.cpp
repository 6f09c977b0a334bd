#include "SourceFixture.h"

#include <cstdio>
#include <stdexcept>

#include "frontend/ParseProgram.h"
#include "frontend/Parser.tab.h"
#include "frontend/SemanticAnalyzer.h"
#include "ir/InternalASTBuilder.h"

namespace TransformTest {

SourceFixture::SourceFixture(const std::string &text) {
    ParseProgram &parse = ParseProgram::instance();
    parse.reset();
    std::string buffer = text;
    FILE *input = fmemopen(&buffer[0], buffer.size(), "r");
    resetScanner(input);
    const int parsed = bpparse();
    fclose(input);
    resetScanner(nullptr);
    if (parsed != 0)
        throw std::runtime_error("parse failed");
    SemanticAnalyzer(parse).analyze();
    Internal::InternalASTBuilder builder(&parse);
    builder.build();
    program = builder.getProgram();
}

SourceFixture::~SourceFixture() {
    program.reset();
    ParseProgram::instance().reset();
}

Internal::InternalSymbolTable::ASTFunction &SourceFixture::function(const std::string &name) const {
    Internal::InternalSymbolTable::ASTFunction *found = program->findFunction(name);
    if (found == nullptr)
        throw std::runtime_error("no function " + name);
    return *found;
}

} // namespace TransformTest

// The symbol-table dump names linked nodes by creation number, never by
// address, so its text is the same in every run and after every reset.
#include "frontend/NodeFunction.h"
#include "frontend/NodeStatement.h"
#include "frontend/ParseProgram.h"

#include "ParseHelper.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

const char *const program = R"(
decl g;
bool<2> pair(a) begin
  decl r;
  r := !a;
  return r, a;
end
void main() begin
  decl x;
L1: x := g;
L2: x, _ := pair(g);
L3: skip;
end
)";

std::string dump() {
  std::ostringstream out;
  ParseProgram::instance().print(out);
  return out.str();
}

// Renders a serial the way the dump writes a link, as "0x" followed by lowercase hex, so serial 26
// becomes "0x1a".
static std::string link(uint32_t serial) {
  std::ostringstream out;
  out << "0x" << std::hex << serial;
  return out.str();
}

TEST(SymbolTableDumpTest, LinksAreCreationNumbersAndRepeatAcrossParses) {
  ASSERT_EQ("", checkText(program));
  std::string first = dump();
  ParseProgram &parse = ParseProgram::instance();
  NodeStatement *call = parse.lookupLabel("L2");
  NodeStatement *skip = parse.lookupLabel("L3");
  const ParseVariable *x = parse.findFunction("main")->lookupVariable("x");

  // The assignment at L1 must name its successor, the call at L2, by that statement's serial
  // rather than by an address.
  EXPECT_NE(std::string::npos, first.find("'|assign,next=" + link(call->serial) + "]\n")) << first;
  EXPECT_NE(std::string::npos, first.find("'|call <pair>,next=" + link(skip->serial) + "]\n")) << first;
  // The call's targets list x by its serial and the discarded second value as "_".
  EXPECT_NE(std::string::npos, first.find("    (" + link(x->serial) + ", _)\n")) << first;
  // The last statement, skip at L3, has no successor, which prints as next=0.
  EXPECT_NE(std::string::npos, first.find("[0,'{L3, }'|skip,next=0]\n")) << first;

  ASSERT_EQ("", checkText(program));
  // A second parse of the same text must print a byte-identical dump.
  EXPECT_EQ(first, dump());
  ParseProgram::instance().reset();
}

} // namespace

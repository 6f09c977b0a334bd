/*
 * Drives the generated scanner bplex over in-memory text and turns the token stream into a
 * readable string for comparison. scan points the scanner at a fmemopen stream with resetScanner,
 * pulls tokens until bplex returns 0, and detaches the scanner again. Identifier names arrive in
 * bplval.name and are freed after copying; integers arrive in bplval.number. tokenName gives
 * keywords and multi-character operators their spelling and prints any other token as its own
 * character. The tables pin down operator splitting, keyword matching, integer clamping, brace
 * names, skipped bytes, comments and line counting.
 */
#include "frontend/Parser.tab.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

std::string tokenName(int token) {
  // Built once on first call. Each named token code maps to the spelling the expected streams use.
  static const std::map<int, std::string> names = {{STAR, "*"},
                                                   {ASSIGNMENT, ":="},
                                                   {EQ, "="},
                                                   {NE, "!="},
                                                   {IMPLICATION, "=>"},
                                                   {AND, "&"},
                                                   {OR, "|"},
                                                   {QUESTION, "?"},
                                                   {DECL, "decl"},
                                                   {ENFORCE, "enforce"},
                                                   {IF, "if"},
                                                   {THEN, "then"},
                                                   {ELSE, "else"},
                                                   {ELSIF, "elsif"},
                                                   {FI, "fi"},
                                                   {WHILE, "while"},
                                                   {DO, "do"},
                                                   {OD, "od"},
                                                   {RETURN, "return"},
                                                   {SKIP, "skip"},
                                                   {GOTO, "goto"},
                                                   {BEGIN_KEYWORD, "begin"},
                                                   {END_KEYWORD, "end"},
                                                   {BOOL, "bool"},
                                                   {VOID, "void"},
                                                   {ASSERT, "assert"},
                                                   {ASSUME, "assume"},
                                                   {PRINT, "print"},
                                                   {SCHOOSE, "schoose"},
                                                   {CONSTRAIN, "constrain"},
                                                   {DEAD, "dead"},
                                                   {ABORTIF, "abortif"},
                                                   {DFS, "dfs"},
                                                   {START_THREAD, "start_thread"},
                                                   {END_THREAD, "end_thread"},
                                                   {SYNC, "sync"},
                                                   {ATOMIC_BEGIN, "atomic_begin"},
                                                   {ATOMIC_END, "atomic_end"}};
  auto found = names.find(token);
  if (found != names.end())
    return found->second;
  // Unnamed tokens are single characters whose token value is the character code itself, so '('
  // prints as "(".
  return std::string(1, static_cast<char>(token));
}

// The token stream of text, blank-separated: identifiers as id:TEXT, integers
// as int:VALUE, everything else by its spelling; with lines, each token is
// followed by @ and the line counter after it was matched.
std::string scan(const std::string &text, bool withLines = false) {
  // fmemopen needs a writable buffer that outlives the stream, so the text is copied. Empty text
  // passes nullptr with size 0.
  std::string buffer = text;
  FILE *input = fmemopen(buffer.empty() ? nullptr : &buffer[0], buffer.size(), "r");
  resetScanner(input);
  std::string tokens;
  // bplex returns 0 at end of input, which ends the loop.
  for (int token = bplex(); token != 0; token = bplex()) {
    if (!tokens.empty())
      tokens += " ";
    if (token == IDENTIFIER) {
      tokens += "id:" + std::string(bplval.name);
      // The scanner hands the name over as an allocation released with free. It is freed right
      // after copying, so each identifier is released once.
      free(bplval.name);
    } else if (token == INTEGER) {
      tokens += "int:" + std::to_string(bplval.number);
    } else {
      tokens += tokenName(token);
    }
    // bplineno is read after the match, so a token preceded by newlines reports its own line.
    if (withLines)
      tokens += "@" + std::to_string(bplineno);
  }
  fclose(input);
  // Detaches the scanner from the closed stream so the next scan or parse starts from a fresh
  // input.
  resetScanner(nullptr);
  return tokens;
}

struct ScanCase {
  const char *input;
  const char *tokens;
};

// Longest operator wins, so := and => are one token while == and && split into single characters.
// "choose" and "schoose" give the same token. Integers split at the first letter, leading zeros
// drop, and oversized values clamp to 2147483647. A brace name keeps its braces and inner tabs but
// breaks at a space. Unknown bytes vanish, and an unterminated block comment swallows the rest.
TEST(ScannerTest, TokenTable) {
  const ScanCase cases[] = {
      // Operators: <> is two tokens, != is the inequality, -> is a skipped minus.
      {"a<>b", "id:a < > id:b"},
      {"a!=b", "id:a != id:b"},
      {"a->b", "id:a > id:b"},
      {"x==y", "id:x = = id:y"},
      {"a=>b", "id:a => id:b"},
      {"x:=y", "id:x := id:y"},
      {"a&&b&c", "id:a & id:b & id:c"},
      {"a||b|c", "id:a | id:b | id:c"},
      {"!~^?*;,:()[]'<>", "! ~ ^ ? * ; , : ( ) [ ] ' < >"},
      // Keywords versus identifiers.
      {"choose schoose", "schoose schoose"},
      {"returnx enforce1 Begin DFS dfs", "id:returnx id:enforce1 id:Begin id:DFS dfs"},
      {"decl enforce if then else elsif fi while do od return skip goto begin end",
       "decl enforce if then else elsif fi while do od return skip goto begin end"},
      {"bool void assert assume print constrain dead abortif", "bool void assert assume print constrain dead abortif"},
      {"start_thread end_thread sync atomic_begin atomic_end", "start_thread end_thread sync atomic_begin atomic_end"},
      {"_ _a $ x$$", "id:_ id:_a id:$ id:x$$"},
      // Integers followed by letters split.
      {"1_a", "int:1 id:_a"},
      {"0x1", "int:0 id:x1"},
      {"12ab", "int:12 id:ab"},
      {"01 99999999999999999999", "int:1 int:2147483647"},
      // Brace names.
      {"{x>0}", "id:{x>0}"},
      {"{a b}", "id:a id:b"},
      {"{}", ""},
      {"{{a}", "id:{{a}"},
      {"{a}}", "id:{a}"},
      {"{a\tb}", "id:{a\tb}"},
      // Skipped bytes.
      {"#@-+.\"%\\`\r", ""},
      // Comments.
      {"a /* b */ c", "id:a id:c"},
      {"a /**/ b /***/ c /* * */ d /*/ */ e", "id:a id:b id:c id:d id:e"},
      {"a /* /* b */ c", "id:a id:c"},
      {"a // b */ c\nd", "id:a id:d"},
      {"a // b", "id:a"},
      {"a /* unterminated", "id:a"},
      {"/*{a*b}*/ c", "id:c"},
      {"/* x // y */ z", "id:z"},
      {"/*\n// a */ b", "id:b"},
  };
  for (const ScanCase &c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(c.tokens, scan(c.input));
  }
}

// The length argument keeps the embedded NUL, which a plain C string would cut off.
TEST(ScannerTest, NulByteIsSkipped) { EXPECT_EQ("id:a id:b", scan(std::string("a\0 b", 4))); }

TEST(ScannerTest, LineCounting) {
  const ScanCase cases[] = {
      {"a\nb\r\nc", "id:a@1 id:b@2 id:c@3"}, {"a /* x\n y */ b", "id:a@1 id:b@2"}, {"a // c\nb", "id:a@1 id:b@2"},
      {"a\n\n\n\fb", "id:a@1 id:b@4"},       {"/*\n\n*/\n{x}", "id:{x}@4"},
  };
  for (const ScanCase &c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(c.tokens, scan(c.input, /*withLines=*/true));
  }
}

} // namespace

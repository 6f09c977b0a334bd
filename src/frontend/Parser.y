/* Grammar of Boolean programs. Every action only builds parse-tree nodes and
   registers variables, functions and labels in the process-wide parse
   program. Failed checks made while parsing (assignment arity, return arity,
   Boolean constants, unknown assignment targets) are reported through bperror
   and end the parse; failures of the parse program (unknown names in
   expressions, duplicate names) leave bpparse as exceptions. */

%define api.prefix {bp}
%define parse.error custom
%expect 75

%code top {
// The tables' own entry point; bpparse (below) wraps it so that an exception
// from an action leaves the parser only after its stack has been released.
#define bpparse bpparseTables
}

%code requires {
#include "frontend/NodeExpr.h"
#include "frontend/NodeStatement.h"
#include "frontend/ParseVariable.h"

#include <cstdio>
#include <string>
#include <vector>
}

%code provides {
extern FILE *bpin;
extern int bplineno;
extern char *bptext;

// Parses the whole input of bpin into ParseProgram::instance(): 0 on
// success, 1 after a reported syntax or action error, 2 when the parse stack
// is exhausted. Unknown names in expressions, duplicate functions, variables
// or labels, and "sync" are thrown as std::runtime_error-derived exceptions.
int bpparse(void);
int bplex(void);
// Prints "line N: <message> before `<token text>'" on standard error.
void bperror(const char *message);
void bperror(const std::string &message);
// Prepares the scanner for a fresh parse of input (line 1, normal text).
void resetScanner(FILE *input);
}

%code {
#include "frontend/NodeFunction.h"
#include "frontend/ParseProgram.h"

#include <exception>
#include <iostream>
#include <memory>
#include <stdexcept>

int bpparseTables(void);

// An exception raised inside an action, held until the tables have released
// their stack.
static std::exception_ptr actionFailure;

static ParseProgram &program() { return ParseProgram::instance(); }

template <class Statement> static Statement *located(Statement *statement) {
  statement->line = bplineno;
  return statement;
}

static std::string takeName(char *text) {
  std::string name(text);
  free(text);
  return name;
}

// Registers freshly declared variables; the list and every variable not yet
// registered are released even when a registration throws.
template <class Register>
static void registerVariables(std::vector<ParseVariable *> *list, int32_t kind, Register registerOne) {
  std::unique_ptr<std::vector<ParseVariable *>> owner(list);
  std::vector<std::unique_ptr<ParseVariable>> variables;
  for (ParseVariable *variable : *list)
    variables.emplace_back(variable);
  for (auto &variable : variables) {
    ParseVariable *registered = variable.get();
    registerOne(std::move(variable));
    registered->kind = kind;
  }
}

static StatementList takeStatements(StatementList *list) {
  std::unique_ptr<StatementList> owner(list);
  return std::move(*list);
}

static ExprList takeExpressions(ExprList *list) {
  std::unique_ptr<ExprList> owner(list);
  return std::move(*list);
}

// left & right (or |): a conjunction on the left takes the right operand
// itself, so a chain of n operands costs n appends, not n copies of its list.
template <class Junction> static NodeExpr *extendJunction(NodeExpr *left, NodeExpr *right) {
  if (auto *junction = dynamic_cast<Junction *>(left)) {
    junction->appendOperand(std::unique_ptr<NodeExpr>(right));
    return junction;
  }
  return new Junction(std::unique_ptr<NodeExpr>(left), std::unique_ptr<NodeExpr>(right));
}

#define ACTION_FAILS()                                                                             \
  do {                                                                                             \
    actionFailure = std::current_exception();                                                      \
    YYABORT;                                                                                       \
  } while (0)
}

%union {
  char *name;
  long number;
  int count;
  ParseVariable *newVariable;
  ParseVariable *variable;
  std::vector<ParseVariable *> *newVariables;
  std::vector<ParseVariable *> *variables;
  std::vector<std::string> *labels;
  StatementList *statements;
  NodeStatement *statement;
  NodeExpr *expression;
  ExprList *expressions;
}

%token <name> IDENTIFIER "identifier"
%token ESCAPED_IDENTIFIER "escaped identifier"
%token <number> INTEGER "integer"
%token STAR "*"
%token ASSIGNMENT "assignment"
%token EQ "="
%token NE "<>"
%token IMPLICATION "implication"
%token DECL "decl"
%token ENFORCE "enforce"
%token AND "&"
%token OR "|"
%token QUESTION "?"
%token IF "if"
%token THEN "then"
%token ELSE "else"
%token ELSIF "elsif"
%token FI "fi"
%token WHILE "while"
%token DO "do"
%token OD "od"
%token RETURN "return"
%token SKIP "skip"
%token GOTO "goto"
%token BEGIN_KEYWORD "begin"
%token END_KEYWORD "end"
%token BOOL "bool"
%token VOID "void"
%token ASSERT "assert"
%token ASSUME "assume"
%token PRINT "print"
%token SCHOOSE "schoose"
%token CONSTRAIN "constrain"
%token DEAD "dead"
%token ABORTIF "abortif"
%token DFS "dfs"
%token START_THREAD "start_thread"
%token END_THREAD "end_thread"
%token SYNC "sync"
%token ATOMIC_BEGIN "atomic_begin"
%token ATOMIC_END "atomic_end"
%token ';' ',' '<' '>' '(' ')' ':' '[' ']' '\'' '~' '!' '^'

%type <count> fun_type
%type <newVariable> g_decl_id decl_id
%type <newVariables> g_identifier_list identifier_list parameter_list
%type <variables> assign_id_list
%type <variable> asgn_id
%type <labels> label_list target_label_list
%type <statements> statement_list elsif_list
%type <statement> labelled_statement concurrent_statement statement
%type <statement> start_thread_statement end_thread_statement sync_statement
%type <statement> atomic_begin_statement atomic_end_statement
%type <statement> dead_statement parallel_assign assert assume print call
%type <statement> selection_statement iteration_statement jump_statement
%type <expression> enforce abortif assign_constrain_opt
%type <expression> primary_expression unary_expression equality_expression and_expression
%type <expression> exclusive_or_expression or_expression expression choose_expression
%type <expressions> assign_expression_list expression_list

%destructor { free($$); } <name>
%destructor { delete $$; } <newVariable> <variables> <labels> <statements> <statement> <expression> <expressions>
%destructor { for (ParseVariable *variable : *$$) delete variable; delete $$; } <newVariables>

%%

program: pstart g_decl_list fun_list pend
  ;

pstart: %empty
  ;

pend: %empty
  ;

g_decl_list: "decl" g_identifier_list ';' g_decl_list
    {
      try {
        registerVariables($2, ParseVariable::GLOBAL,
                          [](std::unique_ptr<ParseVariable> v) { program().globals.addVariable(std::move(v)); });
      } catch (const std::runtime_error &) {
        ACTION_FAILS();
      }
    }
  | %empty
  ;

g_identifier_list: g_decl_id { $$ = new std::vector<ParseVariable *>{$1}; }
  | g_identifier_list ',' g_decl_id { $$ = $1; $$->push_back($3); }
  ;

g_decl_id: "identifier" { $$ = new ParseVariable(takeName($1), ParseVariable::GLOBAL); }
  ;

decl_list: "decl" identifier_list ';' decl_list
    {
      try {
        registerVariables($2, ParseVariable::LOCAL,
                          [](std::unique_ptr<ParseVariable> v) { program().current->addVariable(std::move(v)); });
      } catch (const std::runtime_error &) {
        ACTION_FAILS();
      }
    }
  | %empty
  ;

identifier_list: decl_id { $$ = new std::vector<ParseVariable *>{$1}; }
  | identifier_list ',' decl_id { $$ = $1; $$->push_back($3); }
  ;

decl_id: "identifier" { $$ = new ParseVariable(takeName($1), ParseVariable::LOCAL); }
  ;

fun_list: function_definition
  | function_definition fun_list
  ;

function_definition: function_heading parms "begin" decl_list enforce abortif statement_list "end"
    {
      NodeFunction *function = program().current;
      StatementList statements = takeStatements($7);
      function->addStatements(statements);
      if ($5)
        function->enforce.reset($5);
      if ($6)
        function->abortif.reset($6);
      program().endFunction();
    }
  ;

function_heading: fun_type "identifier"
    {
      try {
        program().addFunction(std::make_unique<NodeFunction>(&program(), takeName($2), $1));
      } catch (const std::runtime_error &) {
        ACTION_FAILS();
      }
    }
  ;

fun_type: fun_search_order "bool" { $$ = 1; }
  | fun_search_order "bool" '<' "integer" '>' { $$ = static_cast<int>($4); }
  | fun_search_order "void" { $$ = 0; }
  ;

fun_search_order: "dfs"
  | %empty
  ;

enforce: "enforce" expression ';' { $$ = $2; }
  | %empty { $$ = nullptr; }
  ;

abortif: "abortif" expression ';' { $$ = $2; }
  | %empty { $$ = nullptr; }
  ;

parms: '(' parameter_list ')'
    {
      try {
        registerVariables($2, ParseVariable::FORMAL,
                          [](std::unique_ptr<ParseVariable> v) { program().current->addParameter(std::move(v)); });
      } catch (const std::runtime_error &) {
        ACTION_FAILS();
      }
    }
  ;

parameter_list: identifier_list
  | %empty { $$ = new std::vector<ParseVariable *>(); }
  ;

statement_list: labelled_statement { $$ = new StatementList(); $$->emplace_back($1); }
  | statement_list labelled_statement { $$ = $1; $$->emplace_back($2); }
  | statement_list ';' { $$ = $1; }
  | %empty { $$ = new StatementList(); $$->emplace_back(located(new NodeSkip(program().current))); }
  ;

labelled_statement: label_list concurrent_statement
    {
      std::unique_ptr<std::vector<std::string>> labels($1);
      $$ = $2;
      $$->labels = std::move(*labels);
      try {
        program().addLabels($$);
      } catch (const std::runtime_error &) {
        delete $$;
        ACTION_FAILS();
      }
    }
  | concurrent_statement
  ;

label_list: label_list "identifier" ':' { $$ = $1; $$->push_back(takeName($2)); }
  | "identifier" ':' { $$ = new std::vector<std::string>{takeName($1)}; }
  ;

target_label_list: target_label_list ',' "identifier" { $$ = $1; $$->push_back(takeName($3)); }
  | "identifier" { $$ = new std::vector<std::string>{takeName($1)}; }
  ;

concurrent_statement: statement
  | start_thread_statement ';'
  | end_thread_statement ';'
  | sync_statement ';'
  | atomic_begin_statement ';'
  | atomic_end_statement ';'
  ;

statement: dead_statement ';'
  | parallel_assign ';'
  | assert ';'
  | assume ';'
  | print ';'
  | call ';'
  | selection_statement
  | iteration_statement
  | jump_statement ';'
  ;

dead_statement: "dead" assign_id_list
    {
      std::unique_ptr<std::vector<ParseVariable *>> variables($2);
      $$ = located(new NodeDead(program().current, std::move(*variables)));
    }
  ;

parallel_assign: assign_id_list "assignment" assign_expression_list assign_constrain_opt
    {
      std::unique_ptr<std::vector<ParseVariable *>> targets($1);
      ExprList values = takeExpressions($3);
      std::unique_ptr<NodeExpr> constrain($4);
      if (targets->size() != values.size()) {
        bperror("for assignment #variables (" + std::to_string(targets->size()) +
                ") must be equal #expressions (" + std::to_string(values.size()) + ")!\n");
        YYABORT;
      }
      if (!constrain)
        constrain = std::make_unique<NodeExprConst>(true);
      auto *assign = located(new NodeAssign(program().current, std::move(constrain)));
      for (size_t k = 0; k < values.size(); ++k)
        assign->assignments.push_back(AssignmentPair{(*targets)[k], std::move(values[k])});
      $$ = assign;
    }
  | assign_id_list "assignment" call
    {
      std::unique_ptr<std::vector<ParseVariable *>> targets($1);
      auto *call = static_cast<NodeCall *>($3);
      for (ParseVariable *target : *targets)
        call->returnTargets.push_back(AssignmentPair{target, nullptr});
      $$ = call;
    }
  ;

assign_constrain_opt: %empty { $$ = nullptr; }
  | "constrain" expression { $$ = $2; }
  ;

assign_expression_list: choose_expression { $$ = new ExprList(); $$->emplace_back($1); }
  | assign_expression_list ',' choose_expression { $$ = $1; $$->emplace_back($3); }
  ;

assign_id_list: asgn_id { $$ = new std::vector<ParseVariable *>{$1}; }
  | assign_id_list ',' asgn_id { $$ = $1; $$->push_back($3); }
  ;

asgn_id: "identifier"
    {
      std::string name = takeName($1);
      if (name == "_") {
        $$ = nullptr;
      } else {
        try {
          $$ = program().lookupSymbol(name);
        } catch (const std::runtime_error &missing) {
          bperror(missing.what());
          YYABORT;
        }
      }
    }
  ;

assert: "assert" expression
    { $$ = located(new NodeAssert(program().current, std::unique_ptr<NodeExpr>($2))); }
  ;

assume: "assume" expression
    { $$ = located(new NodeAssume(program().current, std::unique_ptr<NodeExpr>($2))); }
  ;

print: "print" '(' expression_list ')'
    { $$ = located(new NodePrint(program().current, takeExpressions($3))); }
  ;

call: "identifier" '(' expression_list ')'
    { $$ = located(new NodeCall(program().current, takeName($1), takeExpressions($3))); }
  | "identifier" '(' ')'
    { $$ = located(new NodeCall(program().current, takeName($1))); }
  ;

selection_statement: "if" choose_expression "then" statement_list elsif_list
    {
      std::unique_ptr<NodeExpr> condition($2);
      $$ = located(new NodeIf(program().current, std::move(condition), takeStatements($4), takeStatements($5)));
    }
  ;

elsif_list: "fi" { $$ = new StatementList(); }
  | "else" statement_list "fi" { $$ = $2; }
  | "elsif" choose_expression "then" statement_list elsif_list
    {
      std::unique_ptr<NodeExpr> condition($2);
      StatementList thenStatements = takeStatements($4);
      StatementList elseStatements = takeStatements($5);
      $$ = new StatementList();
      $$->emplace_back(located(new NodeIf(program().current, std::move(condition), std::move(thenStatements),
                                          std::move(elseStatements))));
    }
  ;

iteration_statement: "while" expression "do" statement_list "od"
    {
      std::unique_ptr<NodeExpr> condition($2);
      $$ = located(new NodeWhile(program().current, std::move(condition), takeStatements($4)));
    }
  ;

jump_statement: "return"
    {
      if (program().currentReturnCount() != 0) {
        bperror("Number of return values must match function declaration!\n");
        YYABORT;
      }
      $$ = located(new NodeReturn(program().current, ExprList()));
    }
  | "return" expression_list
    {
      ExprList values = takeExpressions($2);
      if (static_cast<int64_t>(values.size()) != program().currentReturnCount()) {
        bperror("Number of return values must match function declaration!\n");
        YYABORT;
      }
      $$ = located(new NodeReturn(program().current, std::move(values)));
    }
  | "skip" { $$ = located(new NodeSkip(program().current)); }
  | "goto" target_label_list
    {
      std::unique_ptr<std::vector<std::string>> labels($2);
      $$ = located(new NodeGoto(program().current, *labels));
    }
  ;

start_thread_statement: "start_thread" "goto" "identifier"
    {
      auto gotoNode = std::make_unique<NodeGoto>(program().current, std::vector<std::string>{takeName($3)});
      $$ = located(new NodeStartThread(program().current, nullptr, std::move(gotoNode)));
    }
  | "start_thread" "identifier" '(' ')'
    {
      auto callNode = std::make_unique<NodeCall>(program().current, takeName($2));
      $$ = located(new NodeStartThread(program().current, std::move(callNode), nullptr));
    }
  ;

end_thread_statement: "end_thread" { $$ = located(new NodeEndThread(program().current)); }
  ;

sync_statement: "sync" "identifier"
    {
      free($2);
      $$ = nullptr;
      try {
        throw std::runtime_error("sync unsupported");
      } catch (const std::runtime_error &) {
        ACTION_FAILS();
      }
    }
  ;

atomic_begin_statement: "atomic_begin" { $$ = located(new NodeAtomicBegin(program().current)); }
  ;

atomic_end_statement: "atomic_end" { $$ = located(new NodeAtomicEnd(program().current)); }
  ;

primary_expression: '(' expression ')' { $$ = $2; }
  | "*" { $$ = new NodeExprNondet(); }
  | "schoose" '[' expression ',' expression ']'
    { $$ = new NodeExprChoose(std::unique_ptr<NodeExpr>($3), std::unique_ptr<NodeExpr>($5)); }
  | "identifier"
    {
      std::string name = takeName($1);
      if (name == "T" || name == "F") {
        $$ = new NodeExprConst(name == "T");
      } else {
        try {
          $$ = new NodeExprVar(program().lookupSymbol(name), /*primed=*/false);
        } catch (const std::runtime_error &) {
          ACTION_FAILS();
        }
      }
    }
  | '\'' "identifier"
    {
      std::string name = takeName($2);
      try {
        $$ = new NodeExprVar(program().lookupSymbol(name), /*primed=*/true);
      } catch (const std::runtime_error &) {
        ACTION_FAILS();
      }
    }
  | "integer"
    {
      if ($1 != 0 && $1 != 1) {
        bperror("Boolean constants are 0 and 1\n");
        YYABORT;
      }
      $$ = new NodeExprConst($1 == 1);
    }
  ;

unary_expression: primary_expression
  | unary_operator primary_expression { $$ = new NodeExprNot(std::unique_ptr<NodeExpr>($2)); }
  ;

unary_operator: '~'
  | '!'
  ;

equality_expression: unary_expression
  | equality_expression "=" unary_expression
    { $$ = new NodeExprEq(std::unique_ptr<NodeExpr>($1), std::unique_ptr<NodeExpr>($3)); }
  | equality_expression "<>" unary_expression
    { $$ = new NodeExprNe(std::unique_ptr<NodeExpr>($1), std::unique_ptr<NodeExpr>($3)); }
  ;

and_expression: equality_expression
  | and_expression "&" equality_expression { $$ = extendJunction<NodeExprAnd>($1, $3); }
  ;

exclusive_or_expression: and_expression
  | exclusive_or_expression '^' and_expression
    { $$ = new NodeExprNe(std::unique_ptr<NodeExpr>($1), std::unique_ptr<NodeExpr>($3)); }
  ;

or_expression: exclusive_or_expression
  | or_expression "|" exclusive_or_expression { $$ = extendJunction<NodeExprOr>($1, $3); }
  | or_expression "implication" exclusive_or_expression
    { $$ = new NodeExprImplies(std::unique_ptr<NodeExpr>($1), std::unique_ptr<NodeExpr>($3)); }
  ;

expression: or_expression
  | expression "?" expression ':' or_expression
    {
      $$ = new NodeExprTernary(std::unique_ptr<NodeExpr>($1), std::unique_ptr<NodeExpr>($3),
                               std::unique_ptr<NodeExpr>($5));
    }
  ;

choose_expression: expression
  ;

expression_list: choose_expression { $$ = new ExprList(); $$->emplace_back($1); }
  | expression_list ',' choose_expression { $$ = $1; $$->emplace_back($3); }
  ;

%%

// Display names of the tokens in syntax-error messages.
static std::string displayName(yysymbol_kind_t symbol) {
  if (symbol == YYSYMBOL_YYEOF)
    return "$end";
  std::string name = yysymbol_name(symbol);
  if (name == "'\\''")
    return "'''";
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
    return name.substr(1, name.size() - 2);
  return name;
}

static int yyreport_syntax_error(const yypcontext_t *context) {
  yysymbol_kind_t lookahead = yypcontext_token(context);
  if (lookahead == YYSYMBOL_YYEMPTY) {
    bperror("syntax error");
    return 0;
  }
  std::string message = "syntax error, unexpected " + displayName(lookahead);
  enum { MAX_EXPECTED = 4 };
  yysymbol_kind_t expected[MAX_EXPECTED];
  int count = yypcontext_expected_tokens(context, expected, MAX_EXPECTED);
  for (int k = 0; k < count; ++k)
    message += (k == 0 ? ", expecting " : " or ") + displayName(expected[k]);
  bperror(message);
  return 0;
}

void bperror(const char *message) {
  std::cerr << "line " << bplineno << ": " << message << " before `" << bptext << "'\n";
}

void bperror(const std::string &message) { bperror(message.c_str()); }

#undef bpparse

int bpparse(void) {
  actionFailure = nullptr;
  int result = bpparseTables();
  if (actionFailure) {
    std::exception_ptr failure = actionFailure;
    actionFailure = nullptr;
    std::rethrow_exception(failure);
  }
  return result;
}

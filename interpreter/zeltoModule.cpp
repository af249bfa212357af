/*
 * Parses a module source file with exprParser, using the grammar and tokens below, and builds the
 * module's units from the numbered actions the parser triggers. Actions fire in text order and
 * share the cursor state: the current unit, the statement the next one links after, the open apply
 * statement, and stacks of open if and while statements. Each stack entry pairs the statement with
 * a placeholder head that collects its branch. Handlers, rules, used modules and units of other
 * modules are looked up through zeltoGlobalEnvironment. A failed parse deletes unfinished branches
 * and reports where it stopped.
 */
#include "zeltoModule.h"

#include "Cache.h"
#include "escapedText.h"
#include "exprFileContext.h"
#include "lxRule.h"
#include "messageStream.h"
#include "zeltoApplyStatement.h"
#include "zeltoCallStatement.h"
#include "zeltoEnvironment.h"
#include "zeltoException.h"
#include "zeltoGraphClassExpression.h"
#include "zeltoHandlerInterface.h"
#include "zeltoIfStatement.h"
#include "zeltoLibrary.h"
#include "zeltoUnit.h"
#include "zeltoWhileStatement.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

// The grammar and the token specification of the module language.
const char* const zeltoModuleGrammar =
    "MOD = $LXMODULE $IDENTIFIER <1> TYPE [USES] EXPORTS IMPLEMENTATION $LXEND \".\"."
    "TYPE = $LXGRAPHCLASS \":\" $IDENTIFIER <10>."
    "USES = $LXUSES $IDENTIFIER <2> {\",\" $IDENTIFIER <2>} \";\"."
    "EXPORTS = $LXEXPORTS EUNIT {\";\" EUNIT }."
    "EUNIT = $LXUNIT $IDENTIFIER <3>."
    "IMPLEMENTATION = $LXIMPLEMENTATION UNIT {\";\" UNIT }."
    "UNIT = $LXUNIT $IDENTIFIER <4> INITIAL TRANSFORMATION TERMINAL $LXEND."
    "TRANSFORMATION = $LXTRANSFORMATION \":\" STATEMENTS."
    "STATEMENTS = STATEMENT {\";\" STATEMENT }."
    "STATEMENT = CALL | APPLY | IF | WHILE."
    "CALL = $LXCALL $IDENTIFIER <5>."
    "IF = $LXIF $LXCONDITION <11> $LXTHEN STATEMENTS <12> [$LXELSE STATEMENTS <13>] $LXEND <14>."
    "WHILE = $LXWHILE $LXCONDITION <16> $LXDO STATEMENTS $LXEND <17>."
    "APPLY = $LXAPPLY ($LXONCE | $LXALAP | ($NUMBER $LXTIMES)) <6> $IDENTIFIER <7> [{($LXOR | $LXSEQ) <18> $IDENTIFIER <7>}]."
    "INITIAL = $LXINITIAL \":\" <8> [$LXCONDITION <9>]."
    "TERMINAL = $LXTERMINAL \":\" <8> [$LXCONDITION <9>].#MOD..";

const char* const zeltoModuleTokens =
    "$COMMENT : 0     = \"%\" {\"$CHAR$\"}."
    "$LXMODULE : 1      = \"module\"."
    "$LXEND : 3         = \"end\"."
    "$LXUSES : 4        = \"uses\"."
    "$LXUNIT : 5        = \"transformation unit\"."
    "$LXCALL : 7        = \"call\"."
    "$LXAPPLY : 8       = \"apply\"."
    "$LXEXPORTS : 9     = \"exports\"."
    "$LXINITIAL : 10    = \"initial\"."
    "$LXTERMINAL : 11   = \"terminal\"."
    "$LXONCE : 12       = \"once\"."
    "$LXALAP : 13       = \"as long as possible\"."
    "$LXIMPLEMENTATION : 15 = \"realized by\"."
    "$LXTRANSFORMATION : 23 = \"body\"."
    "$LXOR : 24         = \"|\"."
    "$LXTIMES : 27      = \"times\"."
    "$LXSEQ : 28        = \"<\"."
    "$LXGRAPHCLASS : 29 = \"graph class\"."
    "$LXIF : 31         = \"if\"."
    "$LXTHEN : 32       = \"then\"."
    "$LXELSE : 33       = \"else\"."
    "$LXWHILE : 34      = \"while\"."
    "$LXDO : 35         = \"do\"."
    "$LXCONDITION : 30  = \"(\" {(INTERNAL | \"#)\")} \")\"."
    "$NUMBER : 1000     = [\"\\-\"] DIGITS09 {DIGITS09} [\".\" DIGITS09 {DIGITS09}]."
    "$IDENTIFIER : 1001 = CHARS [{\".\" CHARS}]."
    "$STRING : 1002     = \"\\\"\" {(INTERNAL | \"#\"\")} \"\\\"\"."
    "$INTERNAL : 1003   = \"\\\\\" \"$CHAR$\"."
    "CHARS              = LETTER {LETTER | DIGITS09 | \"_\"}."
    "DIGITS09           = \"0-9\"."
    "DIGITS19           = \"1-9\"."
    "LETTER             = \"a-z\"|\"A-Z\"..";

namespace {

// Token codes the actions look at.
constexpr int initialCode = 10;
// Like initialCode, each value equals the number given to its token in zeltoModuleTokens: 12
// "once", 13 "as long as possible", 27 "times", 24 "|" and 28 "<".
constexpr int onceCode = 12;
constexpr int asLongAsPossibleCode = 13;
constexpr int timesCode = 27;
constexpr int randomChoiceCode = 24;
constexpr int priorityOrderCode = 28;

// How much of the source a syntax error shows before and after the place
// where the parse stopped.
constexpr int contextBefore = 6;
constexpr int contextAfter = 16;

// The pass count before "times", read as a decimal integer the way atoi
// reads it (a leading "-" counts, reading stops at the "."), but without
// overflowing: a number beyond the range of int is taken as its limit.
std::int32_t passCount(const std::string& text) {
  // strtol stops at the first non-digit. So "3.5" gives 3, "-2" gives -2, and a value too large
  // for int32 is clamped to INT32_MAX.
  long value = std::strtol(text.c_str(), nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

}  // namespace

zeltoModule::zeltoModule()
    : exprParser(&m_scanner),
      m_currentStatement(nullptr),
      m_currentUnit(nullptr),
      m_initialMode(0),
      m_terminalMode(0),
      m_firstOperator(0),
      m_currentApply(nullptr),
      m_lineOffset(0),
      m_line(1) {
  // The grammar is compiled only here; every later parseModuleFile on this object reuses it.
  compileGrammar(zeltoModuleGrammar, zeltoModuleTokens);
  // A statement or declaration that has begun must complete ("call
  // applyonce r" is no apply statement).
  requireWholeClauses(true);
}

zeltoModule::~zeltoModule() { discard(); }

// Only the head chains are deleted. Each branch's if or while statement was already linked into
// its enclosing chain by openBranch and is freed with that chain.
void zeltoModule::closeBranches(lxList<zeltoOpenBranch>& stack) {
  // The statements read after a head are owned by nobody else yet.
  for (zeltoOpenBranch* branch = stack.first(); branch; branch = stack.next()) {
    zeltoStatement::deleteChain(branch->head);
  }
  stack.clear();
}

// Open branches go first, then both unit lists.
void zeltoModule::discard() {
  closeBranches(m_ifStack);
  closeBranches(m_whileStack);
  for (zeltoUnit** unit = m_exportedUnits.first(); unit;
       unit = m_exportedUnits.next()) {
    delete *unit;
  }
  m_exportedUnits.clear();
  for (zeltoUnit** unit = m_localUnits.first(); unit;
       unit = m_localUnits.next()) {
    delete *unit;
  }
  m_localUnits.clear();
  // The cursors are cleared so no later action links to, or adds targets to, a deleted statement.
  m_currentStatement = nullptr;
  m_currentUnit = nullptr;
  m_currentApply = nullptr;
}

int zeltoModule::parseModuleFile(const textString& fileName) {
  m_fileName = fileName;
  // A reused module object starts empty, so it holds only the units of the new file.
  discard();
  m_exportList.clear();
  m_initialMode = m_terminalMode = m_firstOperator = 0;
  m_lineOffset = 0;
  m_line = 1;

  // The report reads the text around the stop from the file itself.
  int stop = 0;
  const char* name = fileName.text() ? fileName.text() : "";
  // A nonzero result keeps every unit built; the stop position is only read on failure.
  if (parseFile(name, 0, 0, nullptr, &stop)) return 1;

  // Whatever a stopped parse left open is not part of any unit.
  closeBranches(m_ifStack);
  closeBranches(m_whileStack);
  m_currentStatement = nullptr;
  m_currentApply = nullptr;

  // A negative stop gives no position, so only the short message is written.
  if (stop < 0) {
    *zeltoMessages << "Module '" << escapedText(fileName) << "' contains errors!!!"
                   << '\n';
    return 0;
  }
  std::string dump;
  // exprFileContext fills dump with up to 6 bytes before the stop and 16 after it, and returns the
  // stop's line.
  const int line = exprFileContext(name, stop, contextBefore, contextAfter, dump);
  *zeltoMessages << "Module '" << escapedText(fileName)
                 << "' contains errors near position " << stop << " in line "
                 << line << '\n';
  *zeltoMessages << "Dump '" << dump.c_str() << "' !!!" << '\n';
  return 0;
}

zeltoUnit* zeltoModule::findExportedUnit(const textString& name) {
  for (zeltoUnit** unit = m_exportedUnits.first(); unit;
       unit = m_exportedUnits.next()) {
    if ((*unit)->name() == name) return *unit;
  }
  return nullptr;
}

// Exported units are searched before local ones, so an exported unit hides a local unit of the
// same name.
zeltoUnit* zeltoModule::findUnit(const textString& name) {
  if (zeltoUnit* unit = findExportedUnit(name)) return unit;
  for (zeltoUnit** unit = m_localUnits.first(); unit;
       unit = m_localUnits.next()) {
    if ((*unit)->name() == name) return *unit;
  }
  return nullptr;
}

// token(0) is the most recently read token; actionApply reads the number before "times" as
// token(1).
textString zeltoModule::lastToken() const {
  const exprToken* t = token(0);
  return t ? textString(t->text.c_str()) : textString();
}

int zeltoModule::lastTokenCode() const {
  const exprToken* t = token(0);
  return t ? t->code : -1;
}

int zeltoModule::lineAt(int offset) {
  Cache* source = getSource();
  if (offset < m_lineOffset) {
    m_lineOffset = 0;
    m_line = 1;
  }
  if (offset > m_lineOffset) {
    source->setPosition(m_lineOffset);
    for (int i = m_lineOffset; i < offset; ++i) {
      if (source->nextChar() == '\n') ++m_line;
    }
    m_lineOffset = offset;
  }
  return m_line;
}

// The source position lies past the token. This steps back to the last byte above 32 and takes it
// as the token's last byte. In "call foo  x" with position 10, n passes 9 and 8 and stops at 7, so
// the extent is 5 to 8.
zeltoModule::extent zeltoModule::tokenExtent(int tokenLength) {
  Cache* source = getSource();
  const int position = source->getPosition();
  // Step back over the blanks (and bytes above 127) after the token.
  int n = position;
  for (;;) {
    --n;
    // Reaching offset 0 stops the scan without reading a byte, so the end can be no earlier than
    // 1.
    if (n <= 0) break;
    source->setPosition(n);
    const signed char c = static_cast<signed char>(source->nextChar());
    if (c > 32) break;
  }
  extent e;
  e.end = n + 1;
  e.start = e.end - tokenLength;
  e.line = lineAt(position);
  source->setPosition(position);
  return e;
}

void zeltoModule::record(zeltoStatement* statement, const textString& name,
                         int code, bool isCondition) {
  const exprToken* t = token(0);
  const int length = t ? static_cast<int>(t->text.size()) : 0;
  extent e = tokenExtent(length);
  // A condition's token has lost its parentheses.
  if (isCondition) e.start -= 2;
  statement->addDebugInfo(name, code, e.line, e.start, e.end, m_fileName);
}

void zeltoModule::link(zeltoStatement* statement) {
  // With no current statement, the new statement becomes the start of nothing and only takes over
  // as the cursor.
  if (m_currentStatement) m_currentStatement->setNext(statement);
  m_currentStatement = statement;
}

// Returns null when there is no handler, when it lacks the export, or when it rejects the text.
// The last two cases also write a message.
zeltoGraphClassExpression* zeltoModule::compileCondition(
    const textString& text) {
  zeltoLibrary* handler =
      zeltoGlobalEnvironment.findGraphClassHandler(m_graphClassName);
  if (!handler) return nullptr;
  gcGraphClassExpressionFunction compile;
  try {
    compile = reinterpret_cast<gcGraphClassExpressionFunction>(
        handler->resolveFunction(ZELTO_GC_GRAPH_CLASS_EXPRESSION));
  } catch (const zeltoException&) {
    *zeltoMessages << "Could not find the function '"
                   << ZELTO_GC_GRAPH_CLASS_EXPRESSION
                   << "' of the graph class handler for '"
                   << escapedText(m_graphClassName) << "' !!!" << '\n';
    return nullptr;
  }
  zeltoGraphClassExpression* condition =
      compile(this, &text, &zeltoGlobalEnvironment);
  if (!condition) {
    *zeltoMessages << "Expression '" << escapedText(text) << "' contains errors!!!"
                   << '\n';
  }
  return condition;
}

// Each case number is a <n> marker in zeltoModuleGrammar; a 0 result tells the parser the action
// failed.
int zeltoModule::action(int n) {
  switch (n) {
    case 1:
      m_moduleName = lastToken();
      return 1;
    case 10:
      m_graphClassName = lastToken();
      // Rejecting an unknown graph class here means later actions can count on a handler for
      // conditions and rules.
      return zeltoGlobalEnvironment.findGraphClassHandler(m_graphClassName) ? 1
                                                                             : 0;
    case 2:
      // Every module named after "uses" must already be known to the environment.
      return zeltoGlobalEnvironment.findModule(lastToken()) ? 1 : 0;
    case 3:
      // A name missing from the list would leave its unit unexported.
      if (!m_exportList.push(lastToken())) throw std::bad_alloc();
      return 1;
    case 4:
      return actionUnit();
    case 8:
      // Case 9 reads these modes to choose whether a condition is the unit's initial or terminal
      // one.
      if (lastTokenCode() == initialCode) {
        m_initialMode = 1;
        m_terminalMode = 0;
      } else {
        m_initialMode = 0;
        m_terminalMode = 1;
      }
      return 1;
    case 9: {
      // A condition arriving outside any unit fails the parse.
      if (!m_currentUnit) return 0;
      zeltoGraphClassExpression* condition = compileCondition(lastToken());
      if (!condition) return 0;
      if (m_initialMode) {
        m_currentUnit->setInitialCondition(condition);
        record(m_currentUnit, "INITIAL", 4005, true);
      } else {
        m_currentUnit->setTerminalCondition(condition);
        record(m_currentUnit, "TERMINAL", 4006, true);
      }
      return 1;
    }
    case 5:
      return actionCall();
    case 6:
      return actionApply();
    case 7:
      return addTarget(lastToken());
    case 18:
      return actionOperator();
    case 11:
      return actionIf();
    case 12:
    case 13: {
      // Statements read since the head of the innermost open if hang after that head. They become
      // the THEN or ELSE chain, and the emptied head becomes current again so ELSE statements
      // collect after it. In "if (c) then call a; call b else call d end", marker 12 takes a and
      // b, and marker 13 takes d.
      zeltoOpenBranch* top = m_ifStack.first();
      if (!top) return 0;
      auto* statement = static_cast<zeltoIfStatement*>(top->statement);
      if (n == 12) {
        statement->setThen(top->head->next());
      } else {
        statement->setElse(top->head->next());
      }
      top->head->setNext(nullptr);
      m_currentStatement = top->head;
      return 1;
    }
    case 14: {
      zeltoOpenBranch branch = m_ifStack.pop();
      // A null statement means the if stack was empty.
      if (!branch.statement) return 0;
      m_currentStatement = branch.statement;
      // Markers 12 or 13 have already detached the head's chain, so this frees only the head, and
      // the if statement becomes the link point for whatever follows it.
      zeltoStatement::deleteChain(branch.head);
      return 1;
    }
    case 16:
      return actionWhile();
    case 17: {
      zeltoOpenBranch branch = m_whileStack.pop();
      if (!branch.statement) return 0;
      // Everything read between "do" and "end" becomes the body; the head is detached before it is
      // freed so the body survives.
      static_cast<zeltoWhileStatement*>(branch.statement)
          ->setBody(branch.head->next());
      branch.head->setNext(nullptr);
      m_currentStatement = branch.statement;
      delete branch.head;
      return 1;
    }
    default:
      return 0;
  }
}

int zeltoModule::actionUnit() {
  const textString name = lastToken();
  // The unit stays under unique_ptr until a list holds it, so a failed insert frees it.
  auto made = std::make_unique<zeltoUnit>(name);
  bool exported = false;
  // A unit is exported only if its name appeared in the exports clause, which is parsed before any
  // unit.
  for (textString* listed = m_exportList.first(); listed;
       listed = m_exportList.next()) {
    if (*listed == name) {
      exported = true;
      break;
    }
  }
  // A unit that cannot join its list would be missing from the module.
  lxList<zeltoUnit*>& units = exported ? m_exportedUnits : m_localUnits;
  if (!units.insertFront(made.get())) throw std::bad_alloc();
  zeltoUnit* unit = made.release();
  // The unit becomes the link point, so the first statement of its body is linked as the unit's
  // next.
  m_initialMode = 0;
  m_terminalMode = 0;
  m_currentStatement = unit;
  m_currentUnit = unit;
  record(unit, "UNIT", 4004, false);
  return 1;
}

int zeltoModule::actionCall() {
  zeltoCallStatement* call;
  try {
    // The call statement's constructor may throw; the error is written out and the parse fails
    // instead of passing the exception on.
    call = new zeltoCallStatement(lastToken());
  } catch (const zeltoException& e) {
    *zeltoMessages << "caugh't: " << escapedText(e.message()) << '\n';
    *zeltoMessages << "from class: " << escapedText(e.className()) << '\n';
    return 0;
  }
  link(call);
  record(call, "CALL", 4007, false);
  return 1;
}

int zeltoModule::actionApply() {
  std::int32_t mode;
  std::int32_t count = 1;
  // The last token is the keyword after "apply"; for "times" the number is the token read before
  // it.
  switch (lastTokenCode()) {
    case onceCode:
      mode = zeltoApplyStatement::once;
      break;
    case asLongAsPossibleCode:
      mode = zeltoApplyStatement::asLongAsPossible;
      break;
    case timesCode: {
      const exprToken* number = token(1);
      count = number ? passCount(number->text) : 0;
      // "2 times" is accepted, while "1 times", "0 times" and "-3 times" are rejected.
      if (count <= 1) {
        *zeltoMessages << "The number of times must be greater than one!"
                       << '\n';
        return 0;
      }
      mode = zeltoApplyStatement::times;
      break;
    }
    default:
      return 0;
  }
  // Random choice is the selection until the first operator sets one.
  auto* apply = new zeltoApplyStatement(mode, count,
                                        zeltoApplyStatement::randomChoice);
  link(apply);
  m_currentApply = apply;
  // The apply stays current for the targets and operators that follow; m_firstOperator lets the
  // first operator choose the selection freely.
  m_firstOperator = 1;
  record(apply, "APPLY", 4001, false);
  return 1;
}

int zeltoModule::addTarget(const textString& target) {
  if (!m_currentApply) return 0;
  // Rules are looked up first, so a rule hides a unit of the same name.
  if (lxRule* rule =
          zeltoGlobalEnvironment.findGraphRule(target, m_graphClassName)) {
    m_currentApply->addRule(rule);
    record(m_currentApply, rule->getName(), 4002, false);
    return 1;
  }
  // A unit of this module declared so far, the one being declared included.
  zeltoUnit* unit = findUnit(target);
  // Otherwise a unit of another module of the same graph class.
  if (!unit) unit = zeltoGlobalEnvironment.findUnit(target, m_graphClassName);
  if (!unit) {
    *zeltoMessages << "Unit or rule '" << escapedText(target) << "' not found!!!"
                   << '\n';
    return 0;
  }
  m_currentApply->addUnit(unit);
  record(m_currentApply, unit->name(), 4003, false);
  return 1;
}

int zeltoModule::actionOperator() {
  if (!m_currentApply) return 0;
  const textString op = lastToken();
  if (lastTokenCode() == randomChoiceCode) {
    // The first operator sets the selection and later ones must agree with it. In "apply once a |
    // b < c", "|" sets random choice and "<" then fails with "Expected '|'". The m_firstOperator
    // check is needed because random choice is already the default.
    if (m_firstOperator == 1 ||
        m_currentApply->selection() == zeltoApplyStatement::randomChoice) {
      m_currentApply->setSelection(zeltoApplyStatement::randomChoice);
      m_firstOperator = 0;
      return 1;
    }
    *zeltoMessages << "Expected '<' but got '" << op << "'!!!" << '\n';
    return 0;
  }
  if (lastTokenCode() == priorityOrderCode) {
    if (m_firstOperator == 1 ||
        m_currentApply->selection() == zeltoApplyStatement::priorityOrder) {
      m_currentApply->setSelection(zeltoApplyStatement::priorityOrder);
      m_firstOperator = 0;
      return 1;
    }
    *zeltoMessages << "Expected '|' but got '" << op << "'!!!" << '\n';
    return 0;
  }
  return 0;
}

// Shared by "if" and "while". It compiles the condition, pushes the open branch, links the
// statement into the current chain and makes the head current. Its closing action (14 or 17) later
// moves the head's chain into the statement.
template <class Statement>
int zeltoModule::openBranch(lxList<zeltoOpenBranch>& stack, int headKind,
                            const char* name, int code) {
  std::unique_ptr<zeltoGraphClassExpression> condition(
      compileCondition(lastToken()));
  if (!condition) return 0;
  auto statement = std::make_unique<Statement>();
  // The head is a bare placeholder of headKind whose next link collects the branch's statements;
  // it is freed at the branch's end.
  auto head = std::make_unique<zeltoStatement>(headKind);
  // Everything is had before the statement joins the chain: a branch
  // missing from the stack would fail the module at its "end" as if the
  // text were wrong.
  if (!stack.push(zeltoOpenBranch{statement.get(), head.get()}))
    throw std::bad_alloc();
  statement->setCondition(condition.release());
  // From here the chain owns the statement and the stack the head, before
  // anything else can fail (the trace record needs memory): the module
  // deletes them when it goes, whatever became of the parse.
  Statement* linked = statement.release();
  link(linked);
  // From here, statements read inside the branch link after the head and not after the if or while
  // itself.
  m_currentStatement = head.release();
  record(linked, name, code, true);
  return 1;
}

int zeltoModule::actionIf() {
  // An if head uses conditionalKind, the same kind as the if statement itself.
  return openBranch<zeltoIfStatement>(m_ifStack, zeltoStatement::conditionalKind,
                                      "IF", 4008);
}

int zeltoModule::actionWhile() {
  // A while head uses whileHeadKind, unlike the if head.
  return openBranch<zeltoWhileStatement>(m_whileStack, zeltoStatement::whileHeadKind,
                                         "WHILE", 4009);
}

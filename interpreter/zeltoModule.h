#ifndef ZELTO_MODULE_H
#define ZELTO_MODULE_H

#include "exprParser.h"
#include "lxList.h"
#include "textString.h"
#include "zeltoModuleScanner.h"

#include <cstdint>

class zeltoApplyStatement;
class zeltoGraphClassExpression;
class zeltoStatement;
class zeltoUnit;

// The grammar and the token specification of the module language, as the
// module parser compiles them.
extern const char* const zeltoModuleGrammar;
extern const char* const zeltoModuleTokens;

// An if or a while statement whose "end" has not been read yet, with the
// branch head after which the statements of its current branch are linked.
// The head is a plain statement that never runs; the chain after it moves to
// the if or while statement when the branch ends.
struct zeltoOpenBranch {
  zeltoStatement* statement;
  zeltoStatement* head;
};

// A module of the module language, and the parser that reads it:
//
//   module <name>
//   graph class : <class>
//   [uses <module>, ... ;]
//   exports transformation unit <name>; ...
//   realized by
//   transformation unit <name>
//     initial : [(<condition>)]
//     body : <statement>; ...
//     terminal : [(<condition>)]
//   end; ...
//   end.
//
// with the statements "call" <library>.<function>, "apply" ("once" | "as
// long as possible" | <number> "times") <target> {("|" | "<") <target>},
// "if" (<condition>) "then" ... ["else" ...] "end" and "while" (<condition>)
// "do" ... "end". Everything a module refers to is bound while it is parsed,
// through this deliverable's zeltoGlobalEnvironment: the graph-class handler,
// the used modules, the conditions (compiled by the handler), the "call"
// libraries and the apply targets (a graph rule of the module's class, else
// a unit of this module declared so far, else a unit of another module by
// its dotted name). A parsed module does not change any more; running its
// units reads it only.
//
// Modules are made and parsed by the environment, which owns them. The
// module owns its units, and through them their conditions and statements.
class zeltoModule : public exprParser {
public:
  // Compiles the module language (once per process; later modules share it).
  zeltoModule();
  // Deletes every unit, and what a stopped parse left open.
  ~zeltoModule() override;

  zeltoModule(const zeltoModule&) = delete;
  zeltoModule& operator=(const zeltoModule&) = delete;

  // Parses the module file: 1 when the whole module was read and everything
  // it names was bound, else 0 after message lines on zeltoMessages.
  int parseModuleFile(const textString& fileName);

  textString moduleName() const { return m_moduleName; }
  textString graphClassName() const { return m_graphClassName; }
  // The path given to parseModuleFile.
  textString fileName() const { return m_fileName; }
  // A copy of the list of exported units, newest first; the units stay with
  // the module.
  lxList<zeltoUnit*> exportedUnits() const { return m_exportedUnits; }
  // The units that are not exported, newest first.
  lxList<zeltoUnit*> localUnits() const { return m_localUnits; }

  // The newest exported unit of that name, or null.
  zeltoUnit* findExportedUnit(const textString& name);
  // findExportedUnit, then the same among the local units.
  zeltoUnit* findUnit(const textString& name);

  // The semantic actions of the module grammar: 1 goes on, 0 stops the
  // parse (after the action's own message, if any).
  int action(int n) override;

private:
  // Where a token ends in the source (the reading position less the blanks
  // after it), where it starts, and the line of the reading position. The
  // reading position is left as it was.
  struct extent {
    int line;
    int start;
    int end;
  };
  extent tokenExtent(int tokenLength);
  // The line of the source offset: 1 plus the line feeds before it.
  int lineAt(int offset);

  // Adds a trace record of the most recent token to the statement; a
  // condition's record also covers its two parentheses.
  void record(zeltoStatement* statement, const textString& name, int code,
              bool isCondition);
  // Links the statement after the current statement and makes it current.
  void link(zeltoStatement* statement);
  // Compiles a condition text through the handler of the graph class; null
  // after a message when it cannot.
  zeltoGraphClassExpression* compileCondition(const textString& text);
  // Resolves one apply target and appends it to the current apply.
  int addTarget(const textString& target);
  // The text of the most recent token.
  textString lastToken() const;
  int lastTokenCode() const;
  // Deletes the units and what a stopped parse left on the stacks.
  void discard();
  static void closeBranches(lxList<zeltoOpenBranch>& stack);

  int actionUnit();
  int actionCall();
  int actionApply();
  int actionOperator();
  // An if or while statement with the condition just read, linked as the
  // current statement, its branch open on the stack and its head current.
  template <class Statement>
  int openBranch(lxList<zeltoOpenBranch>& stack, int headKind, const char* name,
                 int code);
  int actionIf();
  int actionWhile();

  textString m_fileName;
  zeltoModuleScanner m_scanner;
  lxList<textString> m_exportList;
  lxList<zeltoOpenBranch> m_ifStack;
  lxList<zeltoOpenBranch> m_whileStack;
  zeltoStatement* m_currentStatement;
  zeltoUnit* m_currentUnit;
  std::int32_t m_initialMode;
  std::int32_t m_terminalMode;
  std::int32_t m_firstOperator;
  textString m_moduleName;
  textString m_graphClassName;
  lxList<zeltoUnit*> m_exportedUnits;
  lxList<zeltoUnit*> m_localUnits;
  // The apply statement whose targets are being read.
  zeltoApplyStatement* m_currentApply;
  // The last offset whose line was counted, and that line.
  int m_lineOffset;
  int m_line;
};

#endif

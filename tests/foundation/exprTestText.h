#ifndef EXPR_TEST_TEXT_H
#define EXPR_TEST_TEXT_H

// Shared by the expression tests: the outcome of evaluating a text as one
// short string, so that tables of texts and outcomes read at a glance.

#include "exprException.h"
#include "exprExpressionParser.h"
#include "exprValue.h"

#include <cstdio>
#include <memory>
#include <string>

// "i:7", "r:3.5", "b:1", "s:text", "null", or "E3" for exprException 3.
inline std::string describe(exprValue* value) {
  std::unique_ptr<exprValue> owned(value);
  if (!value) return "null";
  char buffer[64];
  switch (value->type()) {
    case exprValue::typeInteger:
      return "i:" + std::to_string(static_cast<exprInteger*>(value)->value());
    case exprValue::typeReal:
      std::snprintf(buffer, sizeof buffer, "r:%g", static_cast<exprReal*>(value)->value());
      return buffer;
    case exprValue::typeBoolean:
      return "b:" + std::to_string(static_cast<exprBoolean*>(value)->value());
    case exprValue::typeString: {
      const textString& s = static_cast<exprString*>(value)->text();
      return "s:" + std::string(s.text() ? s.text() : "");
    }
  }
  return "type " + std::to_string(value->type());
}

// The outcome of evaluateText of the text against the parser's own table.
inline std::string outcome(exprExpressionParser& parser, const char* text) {
  try {
    return describe(parser.evaluateText(text));
  } catch (const exprException& e) {
    return "E" + std::to_string(e.code());
  }
}

// The outcome of compiling the text and evaluating the kept tree.
inline std::string compiledOutcome(exprExpressionParser& parser, const char* text) {
  try {
    parser.compile(text);
    return describe(parser.evaluate());
  } catch (const exprException& e) {
    return "E" + std::to_string(e.code());
  }
}

struct exprCase {
  const char* text;
  const char* expected;
};

#endif

#ifndef EXPR_VALUE_H
#define EXPR_VALUE_H

#include "exprNode.h"
#include "textString.h"

#include <cstdint>

// A value of the expression language: what evaluation produces, what a
// variable holds, what a literal is inside a tree and what library functions
// take and return. The language converts nothing between the types.
class exprValue : public exprNode {
public:
  // The type numbers of the language.
  enum : std::int32_t { typeInteger = 1, typeReal = 2, typeBoolean = 3, typeString = 4 };

  // A value of the given type with no contents of its own; the four classes
  // below are the values the language makes. Evaluating or cloning a plain
  // value gives null.
  explicit exprValue(std::int32_t type) : exprNode(kindValue), m_type(type) {}
  ~exprValue() override = default;

  // A fresh copy of the value; the context is not looked at, so a literal in
  // a tree evaluates to a copy of itself.
  exprValue* evaluate(exprVariables* context) override;
  // A new value of the same class and contents, owned by the caller. The
  // base gives null.
  virtual exprValue* clone() const;

  std::int32_t type() const { return m_type; }
  int isType(int t) const { return m_type == t ? 1 : 0; }

protected:
  exprValue(const exprValue&) = default;
  exprValue& operator=(const exprValue&) = default;

private:
  std::int32_t m_type;
};

// A signed 32-bit integer.
class exprInteger : public exprValue {
public:
  explicit exprInteger(int value) : exprValue(typeInteger), m_value(value) {}
  exprValue* clone() const override;
  std::int32_t value() const { return m_value; }
  void setValue(std::int32_t value) { m_value = value; }

private:
  std::int32_t m_value;
};

// An IEEE double.
class exprReal : public exprValue {
public:
  explicit exprReal(double value) : exprValue(typeReal), m_value(value) {}
  exprValue* clone() const override;
  double value() const { return m_value; }
  void setValue(double value) { m_value = value; }

private:
  double m_value;
};

// A boolean, stored as the number it was made from: 0 is false, every other
// number true. The language itself makes only 0 and 1.
class exprBoolean : public exprValue {
public:
  explicit exprBoolean(int value) : exprValue(typeBoolean), m_value(value) {}
  exprValue* clone() const override;
  std::int32_t value() const { return m_value; }
  void setValue(std::int32_t value) { m_value = value; }

private:
  std::int32_t m_value;
};

// A string; the value holds its own copy of the text.
class exprString : public exprValue {
public:
  explicit exprString(const textString& value) : exprValue(typeString), m_value(value) {}
  explicit exprString(textString&& value) : exprValue(typeString), m_value(static_cast<textString&&>(value)) {}
  exprValue* clone() const override;
  // A copy of the text.
  textString value() const { return m_value; }
  // The text itself, without a copy.
  const textString& text() const { return m_value; }
  void setValue(const textString& value) { m_value = value; }

private:
  textString m_value;
};

#endif

#ifndef LX_ATTRIBUTE_H
#define LX_ATTRIBUTE_H

// Typed attributes of graph elements, and the set of registered attribute
// names.
//
// An attribute has a name, a type code that never changes after construction
// (0 boolean, 1 integer, 2 real, 3 string, 4 vector of reals) and an optional
// expression text of the expression language. In host graphs the value is
// what counts; in the graphs of rules an attribute may carry an expression
// instead, which rule application evaluates into the value it writes into the
// host element.
//
// Names of the form "__*__" are internal ("__ID__", "__var__",
// "__displacement__") and are never written to files.
//
// The classes cross deliverable boundaries (a layout adds attributes to a
// graph made elsewhere), so the virtual operations keep their order: the
// destructor, clone, equals.

#include "lxTree.h"
#include "textString.h"
#include "vector.h"

#include <cstdint>
#include <typeinfo>

// Type codes of the five kinds.
enum : std::int32_t {
  lxBooleanType = 0,
  lxIntegerType = 1,
  lxRealType = 2,
  lxStringType = 3,
  lxVectorType = 4
};

class lxAttribute {
 public:
  // An attribute of no kind: the name copied, the given type code, no
  // expression. The five kinds below are what the system makes.
  lxAttribute(const textString& name, std::int32_t type);
  lxAttribute(const lxAttribute& other) = default;
  // The type code never changes, so attributes are not assigned to each other.
  lxAttribute& operator=(const lxAttribute&) = delete;

  virtual ~lxAttribute();
  // A new attribute of the same kind, owned by the caller. The base clones to
  // a base attribute with the same name and type code and no expression.
  virtual lxAttribute* clone() const;
  // 1 when other has the same name, the same kind and an equal value, else 0.
  // Expression texts never take part. The base compares the names only. A
  // null other gives 0.
  virtual int equals(const lxAttribute* other) const;

  textString getName() const { return m_name; }
  const textString& name() const { return m_name; }
  std::int32_t getType() const { return m_type; }
  int hasType(std::int32_t code) const { return m_type == code ? 1 : 0; }
  void setExpression(const textString& text) { m_expression = text; }
  textString getExpression() const { return m_expression; }
  const textString& expression() const { return m_expression; }
  int hasExpression() const { return m_expression.length() > 0 ? 1 : 0; }

 protected:
  textString m_name;
  std::int32_t m_type;
  textString m_expression;  // empty: no expression
};

// Boolean: the raw 32-bit integer is kept and compared; 0 is false.
class lxBooleanAttribute : public lxAttribute {
 public:
  lxBooleanAttribute(const textString& name, std::int32_t value);
  lxBooleanAttribute(const lxBooleanAttribute& other) = default;
  ~lxBooleanAttribute() override;
  lxAttribute* clone() const override;
  int equals(const lxAttribute* other) const override;
  std::int32_t& value() { return m_value; }
  std::int32_t value() const { return m_value; }

 private:
  std::int32_t m_value;
};

class lxIntegerAttribute : public lxAttribute {
 public:
  lxIntegerAttribute(const textString& name, std::int32_t value);
  lxIntegerAttribute(const lxIntegerAttribute& other) = default;
  ~lxIntegerAttribute() override;
  lxAttribute* clone() const override;
  int equals(const lxAttribute* other) const override;
  std::int32_t& value() { return m_value; }
  std::int32_t value() const { return m_value; }

 private:
  std::int32_t m_value;
};

class lxRealAttribute : public lxAttribute {
 public:
  lxRealAttribute(const textString& name, double value);
  lxRealAttribute(const lxRealAttribute& other) = default;
  ~lxRealAttribute() override;
  lxAttribute* clone() const override;
  int equals(const lxAttribute* other) const override;
  double& value() { return m_value; }
  double value() const { return m_value; }

 private:
  double m_value;
};

class lxStringAttribute : public lxAttribute {
 public:
  lxStringAttribute(const textString& name, const textString& value);
  lxStringAttribute(const lxStringAttribute& other) = default;
  ~lxStringAttribute() override;
  lxAttribute* clone() const override;
  int equals(const lxAttribute* other) const override;
  textString& value() { return m_value; }
  const textString& value() const { return m_value; }

 private:
  textString m_value;
};

// A vector of reals, such as a vertex's "position" (x, y, z). The attribute
// keeps its own copy of the vector.
class lxVectorAttribute : public lxAttribute {
 public:
  lxVectorAttribute(const textString& name, const vector<double>& value);
  lxVectorAttribute(const lxVectorAttribute& other) = default;
  ~lxVectorAttribute() override;
  // Always the same name and a copy of the value; the expression is not
  // copied.
  lxAttribute* clone() const override;
  int equals(const lxAttribute* other) const override;
  vector<double>& value() { return m_value; }
  const vector<double>& value() const { return m_value; }

 private:
  vector<double> m_value;
};

// The attribute (not null) as the kind K, or null. An attribute is nearly
// always of a kind itself rather than of a class derived from one, which a
// comparison of its dynamic type settles without the search of a
// dynamic_cast.
template <class K, class A>
K* lxAsKind(A* a) {
  if (typeid(*a) == typeid(K)) return static_cast<K*>(a);
  return dynamic_cast<K*>(a);
}

// 1 when a and b have the same type code, that code is one of 0 to 4, and
// a->equals(b) gives 1; else 0 (also when either is null).
int lxAttributesEqual(const lxAttribute* a, const lxAttribute* b);

// Copies the source's value into the target when both have the same type
// code (one of 0 to 4) and returns 1; otherwise returns 0 and changes
// nothing. The target's name and expression stay as they were.
int lxCopyAttributeValue(lxAttribute* target, const lxAttribute* source);
// The same, but the source's value is moved into the target, which needs no
// memory: a string or vector source is left empty. For a caller that must
// not fail once it has begun to change a graph.
int lxMoveAttributeValue(lxAttribute* target, lxAttribute* source);

// The registered attribute names of this deliverable. Rule application never
// copies an attribute of a registered name from a rule element that gives no
// expression for it. Built empty by static initialisation, before any other
// static object of the deliverable, so a load-time registration always finds
// it constructed.
extern lxTree<textString> lxAttributeNames;

// 1 when the name was new and is now registered, 0 when it was there already.
int lxRegisterAttributeName(const textString& name);
// Removes every registered name.
void lxClearAttributeNames();

#endif

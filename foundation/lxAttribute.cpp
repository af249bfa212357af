/*
 * Implements cloning and comparison for the five attribute kinds, free functions that compare,
 * copy or move a value between two attributes of one known type code, and the registry of
 * attribute names. Comparison goes through sameKind, which needs the same name, type code and
 * dynamic class. Copy and move switch on the shared code and resolve both sides with lxAsKind,
 * refusing when either is not of that kind.
 */
#include "lxAttribute.h"

#include <cmath>
#include <typeinfo>
#include <utility>

namespace {

// Reals compare by value, except that a value that is not a number equals
// another value that is not a number: an attribute then still equals its own
// copy, and a graph that holds one still matches itself.
bool sameReal(double a, double b) {
  // NaN against 1.0 gives false and NaN against NaN gives true; everything else uses ==, so -0.0
  // equals 0.0.
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b;
}

bool isKnownType(std::int32_t code) {
  // Codes 0 to 4 are the five kinds; a base attribute made with code 7 fails this test.
  return code >= lxBooleanType && code <= lxVectorType;
}

// other as an attribute of the kind K when it has this attribute's name and
// K's type code, else null. The code alone does not prove the kind (a base
// attribute may carry any code), so the object's class is checked as well.
template <class K>
const K* sameKind(const lxAttribute& self, const lxAttribute* other) {
  if (!other || !(self.name() == other->name()) ||
      other->getType() != self.getType())
    return nullptr;
  // A base attribute that carries K's code passes the checks above yet gives null here.
  return dynamic_cast<const K*>(other);
}

template <class K>
bool copyValue(lxAttribute* target, const lxAttribute* source) {
  K* t = lxAsKind<K>(target);
  const K* s = lxAsKind<const K>(source);
  // Nothing is written unless both sides resolve to K.
  if (!t || !s) return false;
  t->value() = s->value();
  return true;
}

template <class K>
bool moveValue(lxAttribute* target, lxAttribute* source) {
  K* t = lxAsKind<K>(target);
  K* s = lxAsKind<K>(source);
  if (!t || !s) return false;
  t->value() = std::move(s->value());
  return true;
}

}  // namespace

// Constructed before every other static object of the deliverable (the
// registration of a graph-class handler's names included) and so destroyed
// after them.
__attribute__((init_priority(101))) lxTree<textString> lxAttributeNames;

// ---------------------------------------------------------------- base

lxAttribute::lxAttribute(const textString& name, std::int32_t type)
    : m_name(name), m_type(type) {}

lxAttribute::~lxAttribute() = default;

lxAttribute* lxAttribute::clone() const {
  return new lxAttribute(m_name, m_type);
}

int lxAttribute::equals(const lxAttribute* other) const {
  if (!other) return 0;
  // A base attribute therefore equals an attribute of any kind with the same name, whatever its
  // type code.
  return m_name == other->m_name;
}

// ---------------------------------------------------------------- boolean

lxBooleanAttribute::lxBooleanAttribute(const textString& name,
                                       std::int32_t value)
    : lxAttribute(name, lxBooleanType), m_value(value) {}

lxBooleanAttribute::~lxBooleanAttribute() = default;

lxAttribute* lxBooleanAttribute::clone() const {
  lxBooleanAttribute* copy =
      new lxBooleanAttribute(m_name, hasExpression() ? 0 : m_value);
  copy->m_expression = m_expression;
  return copy;
}

int lxBooleanAttribute::equals(const lxAttribute* other) const {
  const lxBooleanAttribute* o = sameKind<lxBooleanAttribute>(*this, other);
  // Raw integers are compared, so booleans made from 1 and from 2 are unequal even though both are
  // true.
  return o && m_value == o->m_value ? 1 : 0;
}

// ---------------------------------------------------------------- integer

lxIntegerAttribute::lxIntegerAttribute(const textString& name,
                                       std::int32_t value)
    : lxAttribute(name, lxIntegerType), m_value(value) {}

lxIntegerAttribute::~lxIntegerAttribute() = default;

lxAttribute* lxIntegerAttribute::clone() const {
  lxIntegerAttribute* copy =
      new lxIntegerAttribute(m_name, hasExpression() ? 0 : m_value);
  copy->m_expression = m_expression;
  return copy;
}

int lxIntegerAttribute::equals(const lxAttribute* other) const {
  const lxIntegerAttribute* o = sameKind<lxIntegerAttribute>(*this, other);
  return o && m_value == o->m_value ? 1 : 0;
}

// ---------------------------------------------------------------- real

lxRealAttribute::lxRealAttribute(const textString& name, double value)
    : lxAttribute(name, lxRealType), m_value(value) {}

lxRealAttribute::~lxRealAttribute() = default;

lxAttribute* lxRealAttribute::clone() const {
  lxRealAttribute* copy =
      new lxRealAttribute(m_name, hasExpression() ? 0.0 : m_value);
  copy->m_expression = m_expression;
  return copy;
}

int lxRealAttribute::equals(const lxAttribute* other) const {
  const lxRealAttribute* o = sameKind<lxRealAttribute>(*this, other);
  // sameReal makes NaN equal NaN, so an attribute holding NaN equals its own clone.
  return o && sameReal(m_value, o->m_value) ? 1 : 0;
}

// ---------------------------------------------------------------- string

lxStringAttribute::lxStringAttribute(const textString& name,
                                     const textString& value)
    : lxAttribute(name, lxStringType), m_value(value) {}

lxStringAttribute::~lxStringAttribute() = default;

lxAttribute* lxStringAttribute::clone() const {
  lxStringAttribute* copy =
      new lxStringAttribute(m_name, hasExpression() ? textString() : m_value);
  copy->m_expression = m_expression;
  return copy;
}

int lxStringAttribute::equals(const lxAttribute* other) const {
  const lxStringAttribute* o = sameKind<lxStringAttribute>(*this, other);
  return o && m_value == o->m_value ? 1 : 0;
}

// ---------------------------------------------------------------- vector

lxVectorAttribute::lxVectorAttribute(const textString& name,
                                     const vector<double>& value)
    : lxAttribute(name, lxVectorType), m_value(value) {}

lxVectorAttribute::~lxVectorAttribute() = default;

lxAttribute* lxVectorAttribute::clone() const {
  // The value is copied even when an expression is held, unlike the four scalar kinds.
  return new lxVectorAttribute(m_name, m_value);
}

int lxVectorAttribute::equals(const lxAttribute* other) const {
  const lxVectorAttribute* o = sameKind<lxVectorAttribute>(*this, other);
  if (!o) return 0;
  const vector<double>& v = o->m_value;
  // Different lengths are unequal before any element is read: (1, 2) against (1, 2, 3) gives 0.
  if (m_value.size() != v.size()) return 0;
  for (int i = 0; i < m_value.size(); ++i)
    if (!sameReal(m_value[i], v[i])) return 0;
  return 1;
}

// ---------------------------------------------------------------- free functions

int lxAttributesEqual(const lxAttribute* a, const lxAttribute* b) {
  if (!a || !b) return 0;
  // Unknown codes are turned away before the virtual equals is called.
  if (a->getType() != b->getType() || !isKnownType(a->getType())) return 0;
  return a->equals(b) ? 1 : 0;
}

int lxCopyAttributeValue(lxAttribute* target, const lxAttribute* source) {
  if (!target || !source) return 0;
  const std::int32_t type = target->getType();
  // Both codes must match and be known, so the default case below stands for code 4 only.
  if (type != source->getType() || !isKnownType(type)) return 0;
  bool copied;
  switch (type) {
    case lxBooleanType: copied = copyValue<lxBooleanAttribute>(target, source); break;
    case lxIntegerType: copied = copyValue<lxIntegerAttribute>(target, source); break;
    case lxRealType: copied = copyValue<lxRealAttribute>(target, source); break;
    case lxStringType: copied = copyValue<lxStringAttribute>(target, source); break;
    default: copied = copyValue<lxVectorAttribute>(target, source); break;
  }
  // 0 also when either side cannot be resolved to the kind, such as a base attribute with a known
  // code; the target is then untouched.
  return copied ? 1 : 0;
}

int lxMoveAttributeValue(lxAttribute* target, lxAttribute* source) {
  if (!target || !source) return 0;
  const std::int32_t type = target->getType();
  // Same checks and dispatch as the copy; source is not const because its contents are taken.
  if (type != source->getType() || !isKnownType(type)) return 0;
  bool moved;
  switch (type) {
    case lxBooleanType: moved = moveValue<lxBooleanAttribute>(target, source); break;
    case lxIntegerType: moved = moveValue<lxIntegerAttribute>(target, source); break;
    case lxRealType: moved = moveValue<lxRealAttribute>(target, source); break;
    case lxStringType: moved = moveValue<lxStringAttribute>(target, source); break;
    default: moved = moveValue<lxVectorAttribute>(target, source); break;
  }
  return moved ? 1 : 0;
}

int lxRegisterAttributeName(const textString& name) {
  // A repeated name returns 0 here, so the tree holds each name once.
  if (lxAttributeNames.find(name)) return 0;
  lxAttributeNames.insert(name, 1);
  return 1;
}

// Later registrations start again from an empty set.
void lxClearAttributeNames() { lxAttributeNames.clear(); }

// Passing a rule element's attributes on when memory runs out. This
// program's allocator fails the allocation it is told to; for each n, the
// n-th allocation of one call fails. The call then throws std::bad_alloc and
// leaves the target as it was: memory that runs out is not an attribute that
// could not be passed on (0), and no value is lost on the way.

#include "failingAllocator.h"
#include "lxAttributeEvaluation.h"

#include "exprValue.h"
#include "exprVariables.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

using namespace failingAllocator;

namespace {

lxAttribute* withExpression(lxAttribute* a, const char* text) {
  a->setExpression(text);
  return a;
}

// The attributes of an element, name and value, in order.
std::string shown(lxElement& e) {
  std::string out;
  for (lxAttribute** a = e.attributes().first(); a; a = e.attributes().next()) {
    out += (*a)->getName().text();
    out += '=';
    if (auto* i = dynamic_cast<lxIntegerAttribute*>(*a)) out += std::to_string(i->value());
    if (auto* r = dynamic_cast<lxRealAttribute*>(*a)) out += std::to_string(r->value());
    if (auto* s = dynamic_cast<lxStringAttribute*>(*a))
      out += s->value().length() > 0 ? s->value().text() : "";
    out += ' ';
  }
  return out;
}

TEST(lxEvaluateAttributesMemory, MemoryRunningOutIsNoFailedAttribute) {
  exprVariables context;
  context.setVariable("x.k", new exprInteger(4));
  context.setVariable("x.name", new exprString(textString("first")));
  lxVertex rule{"V"};
  rule.addAttribute(withExpression(new lxIntegerAttribute("n", 0), "x.k * 3 + 1"));
  rule.addAttribute(withExpression(new lxRealAttribute("q", 0), "2.5 * 2.0"));
  rule.addAttribute(withExpression(new lxStringAttribute("note", ""), "\"from \" + x.name"));
  rule.addAttribute(new lxIntegerAttribute("plain", 7));
  // Into a target that has some of the names and lacks the others, and
  // into one without attributes.
  for (const bool empty : {false, true}) {
    lxVertex whole{"V"};
    if (!empty) whole.addAttribute(new lxIntegerAttribute("n", 1));
    ASSERT_EQ(lxEvaluateAttributes(&whole, &rule, &context), 1);
    const std::string expected = shown(whole);
    ASSERT_EQ(expected, "n=13 q=5.000000 note=from first plain=7 ");
    bool failed = true;
    for (long n = 0; failed; ++n) {
      SCOPED_TRACE((empty ? "empty target, allocation " : "allocation ") + std::to_string(n));
      lxVertex target{"V"};
      if (!empty) target.addAttribute(new lxIntegerAttribute("n", 1));
      const std::string before = shown(target);
      int result = -1;
      toFail = n;
      hasFailed = false;
      try {
        result = lxEvaluateAttributes(&target, &rule, &context);
      } catch (const std::bad_alloc&) {
      }
      toFail = -1;
      failed = hasFailed;
      if (failed && result == -1) {
        EXPECT_EQ(shown(target), before);
      } else {
        EXPECT_EQ(result, 1);
        EXPECT_EQ(shown(target), expected);
      }
    }
  }
}

// When memory runs out, the call throws std::bad_alloc and values is as it
// was: a spare that cannot take its text stays among the spares, and one
// taken before memory ran out goes with the values made (a leak or a second
// deletion would show under the sanitizers).
TEST(lxEvaluateAttributesMemory, ASpareThatCannotTakeItsTextStaysASpare) {
  exprVariables context;
  context.setVariable("x.name", new exprString(textString("a text longer than before")));
  lxVertex rule{"V"};
  rule.addAttribute(withExpression(new lxStringAttribute("note", ""), "x.name"));
  bool failed = true;
  for (long n = 0; failed; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    lxAttribute* spare = new lxStringAttribute("note", "short");
    std::vector<lxAttribute*> spares{spare};
    std::vector<lxAttribute*> values;
    int result = -1;
    toFail = n;
    hasFailed = false;
    try {
      result = lxEvaluateAttributeValues(&rule, &context, nullptr, values, &spares);
    } catch (const std::bad_alloc&) {
    }
    toFail = -1;
    failed = hasFailed;
    if (failed && result == -1) {
      EXPECT_TRUE(values.empty());
      ASSERT_LE(spares.size(), 1u);
      if (!spares.empty()) EXPECT_EQ(spares[0], spare);
    } else {
      EXPECT_EQ(result, 1);
      EXPECT_TRUE(spares.empty());
      ASSERT_EQ(values.size(), 1u);
      EXPECT_EQ(values[0], spare);
      EXPECT_TRUE(static_cast<lxStringAttribute*>(spare)->value() ==
                  textString("a text longer than before"));
    }
    for (lxAttribute* a : values) delete a;
    for (lxAttribute* a : spares) delete a;
  }
}

}  // namespace

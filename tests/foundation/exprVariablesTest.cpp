/*
 * Tests the variable table, value clones and exception operands, mostly by ownership: setVariable
 * returns 1 when the table takes the value and 0 when it refuses, leaving the caller to delete it.
 * An exception deletes its value operands and clones them when copied, but only points at tree
 * nodes. countedInteger makes each deletion visible, so the tests check that every value dies
 * exactly once.
 */
#include "exprException.h"
#include "exprIdentifier.h"
#include "exprOperator.h"
#include "exprValue.h"
#include "exprVariables.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace {

// A value that counts its destructions, to see each value die exactly once.
struct countedInteger : exprInteger {
  // Shared by every test, so each test that reads it first sets it to zero.
  static int destroyed;
  explicit countedInteger(int v) : exprInteger(v) {}
  ~countedInteger() override { ++destroyed; }
};
int countedInteger::destroyed = 0;

// Casts without checking the type, so it is only called on values known to be integers.
std::int32_t integerOf(exprValue* v) { return static_cast<exprInteger*>(v)->value(); }

TEST(ExprVariables, RebindingReplacesTheValueAndKeepsOneEntry) {
  countedInteger::destroyed = 0;
  {
    exprVariables table;
    // A return of 1 means the table now owns the value and will delete it.
    EXPECT_EQ(table.setVariable("x.label", new countedInteger(1)), 1);
    EXPECT_EQ(table.setVariable("y", new exprInteger(7)), 1);
    EXPECT_EQ(table.setVariable("x.label", new countedInteger(2)), 1);
    EXPECT_EQ(countedInteger::destroyed, 1);  // the first value, at rebinding
    EXPECT_EQ(table.entries().count(), 2);
    EXPECT_EQ(integerOf(table.getVariable("x.label")), 2);
    table.clearVariables();
    // Clearing deleted the second counted value; the exprInteger for "y" is not counted, so the
    // count moves from 1 to 2.
    EXPECT_EQ(countedInteger::destroyed, 2);
    EXPECT_EQ(table.getVariable("x.label"), nullptr);
    EXPECT_EQ(table.entries().count(), 0);
    // The table stays usable after clearing, and this value is the third to die, when the table
    // goes out of scope.
    EXPECT_EQ(table.setVariable("z", new countedInteger(3)), 1);
  }
  EXPECT_EQ(countedInteger::destroyed, 3);  // the table's destructor
}

TEST(ExprVariables, ATypeClashIsRefusedAndTheCallerKeepsTheValue) {
  exprVariables table;
  ASSERT_EQ(table.setVariable("n", new exprInteger(4)), 1);
  std::unique_ptr<exprValue> real(new exprReal(1.5));
  // The refusal leaves ownership with the unique_ptr, which deletes the real once; had the table
  // kept it, it would be deleted twice.
  EXPECT_EQ(table.setVariable("n", real.get()), 0);
  EXPECT_EQ(integerOf(table.getVariable("n")), 4);
  EXPECT_EQ(table.setVariable("m", nullptr), 0);
}

TEST(ExprVariables, NamesAreComparedWholeAndExactly) {
  exprVariables table;
  table.setVariable("x.label", new exprString("a"));
  // The empty string is accepted as an ordinary name.
  table.setVariable("", new exprInteger(0));
  EXPECT_EQ(table.getVariable("x.Label"), nullptr);
  EXPECT_EQ(table.getVariable("x"), nullptr);
  EXPECT_EQ(table.getVariable("x.label.org"), nullptr);
  EXPECT_NE(table.getVariable("x.label"), nullptr);
  EXPECT_NE(table.getVariable(""), nullptr);
}

TEST(ExprVariables, ALookupKeepsAnIterationOverTheEntriesGoing) {
  exprVariables table;
  table.setVariable("a", new exprInteger(1));
  table.setVariable("b", new exprInteger(2));
  table.setVariable("c", new exprInteger(3));
  int seen = 0;
  // entries() walks with one cursor through first and next, so seen reaches 3 only if the lookups
  // inside the loop leave that cursor where it was.
  for (exprVariableEntry* e = table.entries().first(); e; e = table.entries().next()) {
    ++seen;
    EXPECT_NE(table.getVariable("a"), nullptr);
  }
  EXPECT_EQ(seen, 3);
}

TEST(ExprValues, ClonesAreIndependentCopies) {
  exprString s("abc");
  std::unique_ptr<exprValue> copy(s.clone());
  static_cast<exprString*>(copy.get())->setValue("xyz");
  EXPECT_TRUE(s.value() == textString("abc"));
  // Evaluating a value gives a new object rather than the value itself, so the caller can own the
  // result.
  std::unique_ptr<exprValue> fromTree(s.evaluate(nullptr));
  EXPECT_NE(fromTree.get(), &s);
  EXPECT_EQ(fromTree->type(), exprValue::typeString);

  // The boolean keeps 5 as given rather than 1, and the clone copies it unchanged.
  exprBoolean b(5);
  std::unique_ptr<exprValue> bc(b.clone());
  EXPECT_EQ(static_cast<exprBoolean*>(bc.get())->value(), 5);
  EXPECT_EQ(b.kind(), exprNode::kindValue);
  EXPECT_EQ(exprReal(0.5).type(), exprValue::typeReal);
}

TEST(ExprException, OwnsItsValuesButNotTheNodesOfATree) {
  countedInteger::destroyed = 0;
  exprOperator tree(exprOperator::opAdd, new exprInteger(1), new exprInteger(2));
  {
    // The first operand is a tree node and the second a value; only the value is deleted with the
    // exception.
    exprException e(exprException::missingOperand, &tree, new countedInteger(9));
    EXPECT_EQ(e.first(), &tree);
  }
  EXPECT_EQ(countedInteger::destroyed, 1);
  EXPECT_EQ(tree.code(), exprOperator::opAdd);  // the operator node lives on
  exprException empty(exprException::notAnExpression, nullptr, nullptr);
  EXPECT_EQ(empty.code(), 0);
}

TEST(ExprException, CopiesAndMovesDeleteEachValueExactlyOnce) {
  countedInteger::destroyed = 0;
  exprIdentifier node("u");
  {
    exprException original(exprException::typesDiffer, new countedInteger(1), new exprReal(2.0));
    exprException copy(original);
    ASSERT_NE(copy.first(), original.first());
    EXPECT_EQ(integerOf(static_cast<exprValue*>(copy.first())), 1);
    exprException moved(std::move(copy));
    // A moved-from exception holds no operands, so its destruction deletes nothing.
    EXPECT_EQ(copy.first(), nullptr);
    exprException assigned(exprException::unboundIdentifier, &node, nullptr);
    assigned = moved;
    EXPECT_EQ(assigned.code(), exprException::typesDiffer);
    EXPECT_NE(assigned.first(), moved.first());
    // Node operands are held as the same pointer, not cloned.
    assigned = exprException(exprException::unboundIdentifier, &node, nullptr);
    EXPECT_EQ(assigned.first(), &node);
  }
  // Only the original held the counted value; the others held clones of it.
  EXPECT_EQ(countedInteger::destroyed, 1);
}

TEST(ExprException, ACaughtCopyKeepsItsOperands) {
  // Code 0 with no operands serves only as a target for the assignment in the catch.
  exprException caught(0, nullptr, nullptr);
  try {
    throw exprException(exprException::undefinedForType, new exprInteger(7), nullptr);
  } catch (const exprException& e) {
    // Assigning clones the value, so it outlives the thrown exception, which is destroyed when the
    // catch ends.
    caught = e;
  }
  ASSERT_NE(caught.first(), nullptr);
  EXPECT_EQ(integerOf(static_cast<exprValue*>(caught.first())), 7);
}

}  // namespace

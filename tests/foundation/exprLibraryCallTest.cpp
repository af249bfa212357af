#include "exprTestText.h"

#include "exprDynamicLibrary.h"
#include "exprException.h"
#include "exprIdentifier.h"
#include "exprLibraryCall.h"
#include "exprValue.h"
#include "exprVariables.h"
#include "temporaryDirectory.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

namespace {

using valuePtr = std::unique_ptr<exprValue>;

// 1 when the library file is loaded in the process right now.
bool isLoaded(const char* file) {
  void* handle = dlopen(file, RTLD_NOW | RTLD_NOLOAD);
  if (!handle) return false;
  dlclose(handle);
  return true;
}

int codeOf(const textString& name) {
  try {
    exprLibraryCall call(name);
  } catch (const exprException& e) {
    return e.code();
  }
  return -1;
}

TEST(ExprDynamicLibrary, BareNamesTryNameDotSoThenLibNameDotSo) {
  exprDynamicLibrary plain, prefixed, missing;
  EXPECT_EQ(plain.loadByName("exprplainlib"), 1);
  EXPECT_EQ(prefixed.loadByName("exprtestlib"), 1);
  EXPECT_NE(prefixed.symbol("sum"), nullptr);
  EXPECT_EQ(prefixed.symbol("hidden"), nullptr);
  EXPECT_EQ(missing.loadByName("noSuchLibrary"), 0);
  EXPECT_EQ(missing.symbol("sum"), nullptr);
  EXPECT_EQ(missing.loadByName(""), 0);

  prefixed.release();
  prefixed.release();  // a second release does nothing
  EXPECT_EQ(prefixed.isLoaded(), 0);
  EXPECT_EQ(prefixed.symbol("sum"), nullptr);
  exprDynamicLibrary taken(std::move(plain));
  EXPECT_EQ(plain.isLoaded(), 0);
  EXPECT_EQ(taken.isLoaded(), 1);
}

TEST(ExprDynamicLibrary, TheCurrentDirectoryIsNotSearched) {
  namespace fs = std::filesystem;
  const temporaryDirectory scratch("exprcwd");
  const fs::path dir = scratch.path();
  fs::copy_file(fs::path(ZELTO_USERLIB_DIR) / "libexprtestlib.so", dir / "libcwdonly.so",
                fs::copy_options::overwrite_existing);
  const fs::path before = fs::current_path();
  fs::current_path(dir);
  exprDynamicLibrary bare, path;
  EXPECT_EQ(bare.loadByName("cwdonly"), 0);
  EXPECT_EQ(path.load("./libcwdonly.so"), 1);  // an explicit path is used as given
  fs::current_path(before);
  path.release();
}

TEST(ExprLibraryCall, ConstructionFailuresGiveSevenAndSix) {
  EXPECT_EQ(codeOf("noSuchLibrary.f"), exprException::libraryNotLoaded);
  EXPECT_EQ(codeOf("exprtestlib.noSuchFunction"), exprException::functionNotFound);
  EXPECT_EQ(codeOf("exprtestlib.hidden"), exprException::functionNotFound);
  // The library taken for the failed resolution is released again.
  EXPECT_FALSE(isLoaded("libexprtestlib.so"));
}

TEST(ExprLibraryCall, EachNodeHoldsItsOwnReference) {
  {
    exprLibraryCall a("exprtestlib.sum");
    {
      exprLibraryCall b("exprtestlib.sum");
      EXPECT_TRUE(isLoaded("libexprtestlib.so"));
    }
    EXPECT_TRUE(isLoaded("libexprtestlib.so"));
  }
  EXPECT_FALSE(isLoaded("libexprtestlib.so"));
}

TEST(ExprLibraryCall, ArgumentsInWrittenOrderAndTheResultIsTheCallersOwn) {
  exprVariables table;
  table.setVariable("x", new exprString("b"));
  valuePtr result;
  {
    exprLibraryCall call("exprtestlib.concat");
    call.addArgument(new exprString("a"));
    call.addArgument(new exprIdentifier("x"));
    call.addArgument(new exprString("c"));
    result.reset(call.evaluate(&table));
  }
  // The library is gone; the value is read and deleted by this program's code.
  EXPECT_FALSE(isLoaded("libexprtestlib.so"));
  ASSERT_NE(result, nullptr);
  ASSERT_EQ(result->type(), exprValue::typeString);
  EXPECT_STREQ(static_cast<exprString*>(result.get())->text().text(), "abc");
}

TEST(ExprLibraryCall, NullResultsAndFailingArguments) {
  exprVariables table;
  exprLibraryCall nothing("exprtestlib.nothing");
  EXPECT_EQ(nothing.evaluate(&table), nullptr);

  exprLibraryCall counter("exprtestlib.calls");
  counter.addArgument(new exprIdentifier("u"));  // not bound
  try {
    counter.evaluate(&table);
    FAIL();
  } catch (const exprException& e) {
    EXPECT_EQ(e.code(), exprException::unboundIdentifier);
  }
  exprLibraryCall nullArgument("exprtestlib.calls");
  nullArgument.addArgument(new exprLibraryCall("exprtestlib.nothing"));
  try {
    nullArgument.evaluate(&table);
    FAIL();
  } catch (const exprException& e) {
    EXPECT_EQ(e.code(), exprException::missingOperand);
    EXPECT_EQ(e.first(), &nullArgument);
  }
  // Neither failed call reached the function.
  exprLibraryCall count("exprtestlib.calls");
  valuePtr calls(count.evaluate(&table));
  EXPECT_EQ(static_cast<exprInteger*>(calls.get())->value(), 1);
}

class ExprLibraryCallText : public ::testing::Test {
protected:
  void SetUp() override {
    parser.setVariable("x.weight", new exprInteger(3));
    parser.setVariable("flag", new exprBoolean(1));
  }
  exprExpressionParser parser;
};

TEST_F(ExprLibraryCallText, CallsFromExpressions) {
  const exprCase cases[] = {
      {"$(exprtestlib.sum)(1, 2, 3)", "i:6"},
      {"$(exprtestlib.sum)", "i:0"},  // no argument list: an empty list
      {"$(exprtestlib.sum)()", "E0"},
      {"$(exprtestlib.types)(1, 2.5, true, \"s\")", "s:irbs"},
      {"$(exprtestlib.concat)(\"a\", \"b\", \"c\")", "s:abc"},
      {"$(exprplainlib.concat)(\"plain\")", "s:plain"},
      {"$(exprtestlib.sum)($(exprtestlib.sum)(1, 2), x.weight)", "i:6"},
      {"$(exprtestlib.concat)($(exprtestlib.types)(1), \"-\", \"z\")", "s:i-z"},
      {"$(exprtestlib.lookup)(\"x.weight\") * 2", "i:6"},
      {"$(exprtestlib.lookup)(\"unbound\")", "null"},
      {"-$(exprtestlib.sum)(1, 2) * 2", "i:-6"},
      {"-$(exprtestlib.sum)(-1, -(2))", "i:3"},
      {"$(exprtestlib.sum)(2147483647, 1)", "i:-2147483648"},
      // A null result passes as the whole expression or a chosen branch;
      // an operator or an argument refuses it.
      {"$(exprtestlib.nothing)", "null"},
      {"true ? $(exprtestlib.nothing) : 1", "null"},
      {"1 + $(exprtestlib.nothing)", "E1"},
      {"$(exprtestlib.nothing) ? 1 : 2", "E1"},
      {"$(exprtestlib.sum)($(exprtestlib.nothing))", "E1"},
      {"$(exprtestlib.sum)(u)", "E5"},
      // A boolean holding 5 is true, but not equal to true.
      {"$(exprtestlib.boolean)(5) ? 1 : 2", "i:1"},
      {"$(exprtestlib.boolean)(5) && true", "b:1"},
      {"!$(exprtestlib.boolean)(5)", "b:0"},
      {"$(exprtestlib.boolean)(5) == true", "b:0"},
      {"$(exprtestlib.boolean)(5)", "b:5"},
      // A library or function that cannot be had fails the compilation.
      {"$(noSuchLibrary.f)", "E0"},
      {"$(exprtestlib.noSuchFunction)(1)", "E0"},
      {"$(exprtestlib.hidden)", "E0"},
      {"1 + $(exprtestlib.noSuchFunction)", "E0"},
  };
  for (const exprCase& c : cases) {
    EXPECT_EQ(outcome(parser, c.text), c.expected) << c.text;
    EXPECT_EQ(compiledOutcome(parser, c.text), c.expected) << c.text << " (compiled)";
  }
  parser.compile("1");
  EXPECT_FALSE(isLoaded("libexprtestlib.so"));
  EXPECT_FALSE(isLoaded("exprplainlib.so"));
}

TEST_F(ExprLibraryCallText, ANullOperandIsReportedWithTheOtherValue) {
  try {
    parser.evaluateText("x.weight + $(exprtestlib.nothing)");
    FAIL();
  } catch (const exprException& e) {
    EXPECT_EQ(e.code(), exprException::missingOperand);
    ASSERT_NE(e.first(), nullptr);
    EXPECT_EQ(describe(static_cast<exprValue*>(e.first())->clone()), "i:3");
    EXPECT_EQ(e.second(), nullptr);
  }
}

TEST_F(ExprLibraryCallText, AValueOutlivesItsLibrary) {
  // evaluateText releases the library before the caller reads the value.
  valuePtr value(parser.evaluateText("$(exprtestlib.concat)(\"left\", \"right\")"));
  EXPECT_FALSE(isLoaded("libexprtestlib.so"));
  EXPECT_EQ(describe(value->clone()), "s:leftright");
  value.reset();  // this program's destructor, not the library's
}

TEST_F(ExprLibraryCallText, LibrariesLiveAsLongAsTheirTree) {
  parser.compile("$(exprtestlib.sum)(1) + $(exprtestlib.sum)(2)");
  EXPECT_TRUE(isLoaded("libexprtestlib.so"));
  EXPECT_EQ(describe(parser.evaluate()), "i:3");
  parser.compile("2");
  EXPECT_FALSE(isLoaded("libexprtestlib.so"));
  // A compile that fails after a call was read lets the library go at once.
  EXPECT_EQ(compiledOutcome(parser, "$(exprtestlib.sum)(1) +"), "E0");
  EXPECT_FALSE(isLoaded("libexprtestlib.so"));
  // Without a table the text is not even compiled.
  EXPECT_EQ(parser.evaluateText("$(exprtestlib.sum)", nullptr), nullptr);
  EXPECT_EQ(parser.evaluateText("$(noSuchLibrary.f)", nullptr), nullptr);
}

TEST_F(ExprLibraryCallText, OneCallPerEvaluationAndNoneWhenAnArgumentFails) {
  // Both references share one loaded copy of the library and its counter.
  parser.compile("flag ? $(exprtestlib.calls) : $(exprtestlib.calls)(u)");
  EXPECT_EQ(describe(parser.evaluate()), "i:1");
  EXPECT_EQ(describe(parser.evaluate()), "i:2");
  parser.setVariable("flag", new exprBoolean(0));
  EXPECT_THROW(parser.evaluate(), exprException);  // u is not bound
  parser.setVariable("flag", new exprBoolean(1));
  EXPECT_EQ(describe(parser.evaluate()), "i:3");
}

}  // namespace

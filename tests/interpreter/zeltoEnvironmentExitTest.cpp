// The global environment at process end: modules (with the conditions that
// the handler library made for them) and rules are still registered when the
// program ends. They must be deleted while the handler library is loaded and
// before its static objects are destroyed (which happens before this
// program's own at process end); the Fake handler ends the process with an
// error when one of its objects is deleted later.

#include "environmentTestSupport.h"

#include "zeltoModule.h"

TEST(environmentAtExit, LeavesModulesAndRulesForTheEndOfTheProcess) {
  const std::string data = ZELTO_TEST_DATA_DIR;
  setenv("zeltoGraphClasses", ZELTO_TEST_GC_DIR, 1);
  setenv("zeltoModules", (data + "/modules").c_str(), 1);
  setenv("zeltoGraphRules", (data + "/rules").c_str(), 1);
  setenv("FakeEXTRULE", "frule", 1);
  ASSERT_NE(zeltoGlobalEnvironment.findExportedUnit("counter.Main", ""), nullptr);
  EXPECT_EQ(zeltoGlobalEnvironment.modules().count(), 2);
  EXPECT_GT(zeltoGlobalEnvironment.rules().count(), 0);
}

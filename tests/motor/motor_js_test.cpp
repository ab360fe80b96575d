// The web engine's JavaScript context, created and torn down inside a test
// binary built like the program (sanitizers on): its teardown releases the
// engine's own shared pointers through our instrumented copy of libstdc++'s
// release function. Nothing may be reported (a report ends this binary).
#include <jsc/jsc.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

TEST(MotorJs, ContextoCriadoEDesfeitoSemRelatorio) {
  // Our own shared pointers go through the same functions.
  auto nosso = std::make_shared<std::string>("velunda");
  std::weak_ptr<std::string> fraco = nosso;
  for (int i = 0; i < 3; ++i) {
    JSCContext* c = jsc_context_new();
    ASSERT_NE(c, nullptr);
    JSCValue* v = jsc_context_evaluate(c, "[1, 2, 3].map((x) => x * 2).join(',')", -1);
    gchar* t = jsc_value_to_string(v);
    EXPECT_STREQ(t, "2,4,6");
    g_free(t);
    g_object_unref(v);
    g_object_unref(c);  // the engine's VM goes away here
  }
  nosso.reset();
  EXPECT_TRUE(fraco.expired());
}

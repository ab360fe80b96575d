// Linked into every C++ test binary of a sanitizer build: an UndefinedBehavior
// report ends the test with a failure (AddressSanitizer already does), whoever
// runs it (ctest, ./dev test, by hand). The program's one suppression applies
// here too (ferramentas/ubsan-supressoes.txt).
extern "C" const char* __ubsan_default_options() {
  return "halt_on_error=1:print_stacktrace=1:suppressions=" VELUNDA_UBSAN_SUPRESSOES;
}

// Built into the program only in a sanitizer build: UndefinedBehaviorSanitizer
// reads its suppression file (VELUNDA_UBSAN_SUPRESSOES, see that file for the
// one report it silences). UBSAN_OPTIONS from the environment still applies
// on top, e.g. halt_on_error=1 in the tests.
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:suppressions=" VELUNDA_UBSAN_SUPRESSOES; }

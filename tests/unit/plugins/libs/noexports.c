/* Test plug-in: a valid shared library that exports none of the plug-in functions. */
__attribute__((visibility("default"))) int lumo_test_unrelated_function(void) { return 42; }

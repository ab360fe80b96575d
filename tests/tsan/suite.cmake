# The concurrent host code (gateway, session store, worker pool, HTTP client)
# under ThreadSanitizer: its own preset and build folder, built and run by this
# one test so that `./dev test` covers it.
add_test(NAME tsan COMMAND ${CMAKE_CURRENT_LIST_DIR}/rodar.sh)
# A build of its own, like fuzz_construir and instalacao.preparar.
set_tests_properties(tsan PROPERTIES LABELS tsan TIMEOUT 1800 PROCESSORS 2 RESOURCE_LOCK velunda-compilacao)

# The web engine's JavaScript context torn down inside a sanitizer build, with
# the program's suppression file and every other report fatal.
if(VELUNDA_SANITIZERS)
  pkg_check_modules(JSC IMPORTED_TARGET javascriptcoregtk-4.1)
  if(JSC_FOUND)
    add_executable(motor_js_test ${CMAKE_CURRENT_LIST_DIR}/motor_js_test.cpp)
    target_link_libraries(motor_js_test PRIVATE velunda_host PkgConfig::JSC GTest::gtest_main opcoes_sanitizadores)
    gtest_discover_tests(motor_js_test DISCOVERY_TIMEOUT 60 PROPERTIES LABELS host)
  endif()
endif()

# End-to-end tests of the real window under Xvfb, driven by WebKitWebDriver.
# The window renders in software: each such test takes two of ctest's slots.
if(TARGET velunda)
  find_program(NODE_BIN node)
  add_test(NAME e2e_janela
    COMMAND ${NODE_BIN} --test --test-reporter=spec ${CMAKE_CURRENT_LIST_DIR}/janela.test.mjs)
  set_tests_properties(e2e_janela PROPERTIES
    LABELS e2e TIMEOUT 900 PROCESSORS 2
    ENVIRONMENT "VELUNDA_BIN=$<TARGET_FILE:velunda>;VELUNDA_SAIDA=${CMAKE_BINARY_DIR}/saida/e2e")

  # The same program built with an invalid service origin: only main.cpp is
  # compiled again, against build settings that differ in that one origin.
  set(_gerado_invalido ${CMAKE_BINARY_DIR}/gerado-origem-invalida)
  set(_origem_invalida "http://velunda.exemplo.com/")
  block(SCOPE_FOR VARIABLES)
    set(VELUNDA_ORIGEM_SERVICO ${_origem_invalida})
    configure_file(${PROJECT_SOURCE_DIR}/cmake/configuracao.hpp.in ${_gerado_invalido}/velunda/configuracao.hpp @ONLY)
  endblock()
  add_executable(velunda-origem-invalida ${PROJECT_SOURCE_DIR}/src/main.cpp)
  target_include_directories(velunda-origem-invalida BEFORE PRIVATE ${_gerado_invalido})
  target_link_libraries(velunda-origem-invalida PRIVATE vorta_gtk velunda_host)
  add_test(NAME e2e_origem_invalida
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/origem_invalida.sh $<TARGET_FILE:velunda-origem-invalida>
            "[velunda] Endereço inválido para a Velunda: ${_origem_invalida}")
  set_tests_properties(e2e_origem_invalida PROPERTIES LABELS e2e TIMEOUT 60)
endif()

if(TARGET velunda-ponte)
  find_program(NODE_BIN node)
  add_test(NAME ponte_linhas
    COMMAND ${NODE_BIN} --test --test-reporter=spec ${CMAKE_CURRENT_LIST_DIR}/ponte.test.mjs)
  set_tests_properties(ponte_linhas PROPERTIES
    LABELS e2e TIMEOUT 120 ENVIRONMENT "VELUNDA_PONTE=$<TARGET_FILE:velunda-ponte>")
endif()

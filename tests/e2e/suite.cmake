# End-to-end tests of the real window under Xvfb, driven by WebKitWebDriver.
# The window renders in software: each such test takes two of ctest's slots.
if(TARGET velunda)
  find_program(NODE_BIN node)
  find_program(VELUNDA_DBUS_JANELA dbus-run-session)
  # A session bus of its own: the program is unique per bus, so a window of
  # another test on a shared bus would take this one's launch over.
  add_test(NAME e2e_janela
    COMMAND ${VELUNDA_DBUS_JANELA} -- ${NODE_BIN} --test --test-reporter=spec ${CMAKE_CURRENT_LIST_DIR}/janela.test.mjs)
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

# The desktop around the window (one program per bus, request addresses,
# desktop notifications through notification-daemon, the launcher badge, the
# window's place) on a private session bus, against velunda-servico --dev on
# the build's service origin.
if(TARGET velunda AND TARGET velunda-ponte AND TARGET velunda-servico AND VELUNDA_DEBUG AND VELUNDA_CA_DEV)
  find_program(VELUNDA_DBUS_AREA dbus-run-session)
  if(VELUNDA_DBUS_AREA)
    get_filename_component(_area_dados "${VELUNDA_CA_DEV}" DIRECTORY)
    set(_area_porta 443)
    if(VELUNDA_ORIGEM_SERVICO MATCHES ":([0-9]+)/?$")
      set(_area_porta ${CMAKE_MATCH_1})
    endif()
    add_test(NAME e2e_area_de_trabalho
      COMMAND ${VELUNDA_DBUS_AREA} -- ${NODE_BIN} --test --test-reporter=spec
              ${CMAKE_CURRENT_LIST_DIR}/area_de_trabalho.test.mjs
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
    set_tests_properties(e2e_area_de_trabalho PROPERTIES
      LABELS e2e TIMEOUT 600 PROCESSORS 2 RESOURCE_LOCK velunda-servico-porta
      ENVIRONMENT "VELUNDA_BIN=$<TARGET_FILE:velunda>;VELUNDA_PONTE=$<TARGET_FILE:velunda-ponte>;VELUNDA_SERVICO_BIN=$<TARGET_FILE:velunda-servico>;VELUNDA_SERVICO_DADOS=${_area_dados};VELUNDA_SERVICO_PORTA=${_area_porta};VELUNDA_SAIDA=${CMAKE_BINARY_DIR}/saida/e2e")
  endif()
endif()

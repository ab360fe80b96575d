# End-to-end tests: the real window under Xvfb driven by WebKitWebDriver, the
# bridge program, and the development service, each test file a node test.

find_program(VELUNDA_NODE_E2E node)
find_program(VELUNDA_DBUS_E2E dbus-run-session)

# The port of the build's service origin: the tests that start the service
# listen there, since it is the origin the build trusts.
set(_e2e_porta 443)
if(VELUNDA_ORIGEM_SERVICO MATCHES ":([0-9]+)/?$")
  set(_e2e_porta ${CMAKE_MATCH_1})
endif()

# velunda_e2e(<name> <file> TIMEOUT <seconds> [WINDOW] [SERVICE] [ENVIRONMENT <var=value>...])
#   WINDOW   drives the window: a session bus of its own, because the program
#            is unique per bus and a window of another test on a shared bus
#            would take this one's launch over; the window renders in
#            software, so it takes two of ctest's slots.
#   SERVICE  starts velunda-servico --dev on the build's service origin with
#            its CA where the build trusts it: one such test at a time holds
#            that port; run from the source tree.
function(velunda_e2e nome arquivo)
  cmake_parse_arguments(PARSE_ARGV 2 E2E "WINDOW;SERVICE" "TIMEOUT" "ENVIRONMENT")
  if(NOT VELUNDA_NODE_E2E OR (E2E_WINDOW AND NOT VELUNDA_DBUS_E2E))
    message(STATUS "${nome} not registered: node or dbus-run-session not found")
    return()
  endif()
  set(comando ${VELUNDA_NODE_E2E} --test --test-reporter=spec ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${arquivo})
  set(ambiente)
  set(propriedades LABELS e2e TIMEOUT ${E2E_TIMEOUT})
  if(E2E_WINDOW)
    set(comando ${VELUNDA_DBUS_E2E} -- ${comando})
    list(APPEND ambiente "VELUNDA_BIN=$<TARGET_FILE:velunda>")
    list(APPEND propriedades PROCESSORS 2)
  endif()
  if(E2E_SERVICE)
    get_filename_component(dados "${VELUNDA_CA_DEV}" DIRECTORY)
    list(APPEND ambiente "VELUNDA_SERVICO_BIN=$<TARGET_FILE:velunda-servico>"
      "VELUNDA_SERVICO_DADOS=${dados}" "VELUNDA_SERVICO_PORTA=${_e2e_porta}")
    list(APPEND propriedades RESOURCE_LOCK velunda-servico-porta)
    add_test(NAME ${nome} COMMAND ${comando} WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  else()
    add_test(NAME ${nome} COMMAND ${comando})
  endif()
  list(APPEND ambiente ${E2E_ENVIRONMENT})
  set_tests_properties(${nome} PROPERTIES ${propriedades} ENVIRONMENT "${ambiente}")
endfunction()

set(_e2e_servico FALSE)
if(TARGET velunda AND TARGET velunda-servico AND VELUNDA_DEBUG AND VELUNDA_CA_DEV)
  set(_e2e_servico TRUE)
endif()

# Through the sign-in screen, with the Secret Service of the test's own bus.
if(_e2e_servico)
  velunda_e2e(e2e_entrada entrada.test.mjs TIMEOUT 900 WINDOW SERVICE
    ENVIRONMENT "VELUNDA_SAIDA=${CMAKE_SOURCE_DIR}/saida/e2e")
endif()

# Hostile pages in the signed-in window; the file drop is spoken in Xdnd by
# arrastar.py (python3-xlib).
option(VELUNDA_E2E_HOSTIL "Register the hostile-page end-to-end test" ON)
if(_e2e_servico AND VELUNDA_E2E_HOSTIL)
  velunda_e2e(e2e_hostil hostil.test.mjs TIMEOUT 900 WINDOW SERVICE
    ENVIRONMENT "VELUNDA_SAIDA=${CMAKE_SOURCE_DIR}/saida/e2e")
endif()

if(TARGET velunda)
  velunda_e2e(e2e_janela janela.test.mjs TIMEOUT 900 WINDOW
    ENVIRONMENT "VELUNDA_SAIDA=${CMAKE_BINARY_DIR}/saida/e2e")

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
  velunda_e2e(ponte_linhas ponte.test.mjs TIMEOUT 120
    ENVIRONMENT "VELUNDA_PONTE=$<TARGET_FILE:velunda-ponte>")
endif()

# The desktop around the window (one program per bus, request addresses,
# desktop notifications through notification-daemon, the launcher badge, the
# window's place).
if(_e2e_servico AND TARGET velunda-ponte)
  velunda_e2e(e2e_area_de_trabalho area_de_trabalho.test.mjs TIMEOUT 600 WINDOW SERVICE
    ENVIRONMENT "VELUNDA_PONTE=$<TARGET_FILE:velunda-ponte>" "VELUNDA_SAIDA=${CMAKE_BINARY_DIR}/saida/e2e")
endif()

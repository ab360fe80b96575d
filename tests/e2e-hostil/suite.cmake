# Hostile pages in the real window: the development build under Xvfb
# (WebKitWebDriver) against velunda-servico --dev and the Secret Service of a
# private D-Bus session. Same service port and data folder as the sign-in test,
# so the same lock. The file drop is spoken in Xdnd by arrastar.py (python3-xlib).
option(VELUNDA_E2E_HOSTIL "Register the hostile-page end-to-end test" ON)
if(VELUNDA_E2E_HOSTIL AND TARGET velunda AND TARGET velunda-servico AND VELUNDA_DEBUG AND VELUNDA_CA_DEV)
  find_program(VELUNDA_NODE_HOSTIL node)
  find_program(VELUNDA_DBUS_HOSTIL dbus-run-session)
  if(VELUNDA_NODE_HOSTIL AND VELUNDA_DBUS_HOSTIL)
    get_filename_component(_hostil_dados "${VELUNDA_CA_DEV}" DIRECTORY)
    set(_hostil_porta 443)
    if(VELUNDA_ORIGEM_SERVICO MATCHES ":([0-9]+)/?$")
      set(_hostil_porta ${CMAKE_MATCH_1})
    endif()
    add_test(NAME e2e_hostil
      COMMAND ${VELUNDA_DBUS_HOSTIL} -- ${VELUNDA_NODE_HOSTIL} --test --test-reporter=spec
              ${CMAKE_CURRENT_LIST_DIR}/hostil.test.mjs
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
    set_tests_properties(e2e_hostil PROPERTIES
      LABELS e2e TIMEOUT 900 PROCESSORS 2 RESOURCE_LOCK velunda-servico-porta
      ENVIRONMENT "VELUNDA_BIN=$<TARGET_FILE:velunda>;VELUNDA_SERVICO_BIN=$<TARGET_FILE:velunda-servico>;VELUNDA_SERVICO_DADOS=${_hostil_dados};VELUNDA_SERVICO_PORTA=${_hostil_porta};VELUNDA_SAIDA=${CMAKE_SOURCE_DIR}/saida/e2e")
  endif()
endif()

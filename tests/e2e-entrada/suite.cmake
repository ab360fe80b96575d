# End to end through the sign-in screen: the development window (WebKitWebDriver, Xvfb)
# against velunda-servico --dev, with the Secret Service of a private D-Bus session.
# The service listens on the build's service origin and keeps its CA where the build
# trusts it, so the test holds a lock on that port.
if(TARGET velunda AND TARGET velunda-servico AND VELUNDA_DEBUG AND VELUNDA_CA_DEV)
  find_program(VELUNDA_NODE_E2E node)
  find_program(VELUNDA_DBUS_RUN dbus-run-session)
  if(VELUNDA_NODE_E2E AND VELUNDA_DBUS_RUN)
    get_filename_component(_entrada_dados "${VELUNDA_CA_DEV}" DIRECTORY)
    set(_entrada_porta 443)
    if(VELUNDA_ORIGEM_SERVICO MATCHES ":([0-9]+)/?$")
      set(_entrada_porta ${CMAKE_MATCH_1})
    endif()
    add_test(NAME e2e_entrada
      COMMAND ${VELUNDA_DBUS_RUN} -- ${VELUNDA_NODE_E2E} --test --test-reporter=spec
              ${CMAKE_CURRENT_LIST_DIR}/entrada.test.mjs
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
    set_tests_properties(e2e_entrada PROPERTIES
      LABELS e2e TIMEOUT 900 PROCESSORS 2 RESOURCE_LOCK velunda-servico-porta
      ENVIRONMENT "VELUNDA_BIN=$<TARGET_FILE:velunda>;VELUNDA_SERVICO_BIN=$<TARGET_FILE:velunda-servico>;VELUNDA_SERVICO_DADOS=${_entrada_dados};VELUNDA_SERVICO_PORTA=${_entrada_porta};VELUNDA_SAIDA=${CMAKE_SOURCE_DIR}/saida/e2e")
  endif()
endif()

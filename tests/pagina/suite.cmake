# Page tests: the real frontend/ files in Debian's Chromium (node --test).
# Live files (*.vivo.test.js) also start velunda-servico --dev on the build's
# service port with its data in the folder of the CA the build trusts, so they
# hold the same lock as the end-to-end sign-in test.
find_program(VELUNDA_NODE node)
if(NOT VELUNDA_NODE)
  message(WARNING "node not found: page tests not registered")
  return()
endif()

set(_pagina_porta 443)
if(VELUNDA_ORIGEM_SERVICO MATCHES ":([0-9]+)/?$")
  set(_pagina_porta ${CMAKE_MATCH_1})
endif()

file(GLOB TESTES_PAGINA CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.test.js)
foreach(f ${TESTES_PAGINA})
  get_filename_component(nome ${f} NAME)
  string(REGEX REPLACE "\\.test\\.js$" "" nome "${nome}")
  string(REPLACE "." "_" nome "${nome}")
  set(teste pagina_${nome})
  add_test(NAME ${teste}
    COMMAND ${VELUNDA_NODE} --test --test-reporter=spec ${f}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set(amb "VELUNDA_SAIDA=${CMAKE_SOURCE_DIR}/saida")
  if(TARGET velunda-ponte)
    list(APPEND amb "VELUNDA_PONTE=$<TARGET_FILE:velunda-ponte>")
  endif()
  set_tests_properties(${teste} PROPERTIES LABELS pagina TIMEOUT 600)
  if(f MATCHES "\\.vivo\\.test\\.js$")
    if(TARGET velunda-servico AND VELUNDA_DEBUG AND VELUNDA_CA_DEV)
      get_filename_component(_pagina_dados "${VELUNDA_CA_DEV}" DIRECTORY)
      list(APPEND amb "VELUNDA_SERVICO_BIN=$<TARGET_FILE:velunda-servico>"
                      "VELUNDA_SERVICO_DADOS=${_pagina_dados}"
                      "VELUNDA_SERVICO_PORTA=${_pagina_porta}")
    endif()
    set_tests_properties(${teste} PROPERTIES LABELS "pagina;vivo" TIMEOUT 1500
      RESOURCE_LOCK velunda-servico-porta)
  endif()
  set_tests_properties(${teste} PROPERTIES ENVIRONMENT "${amb}")
endforeach()

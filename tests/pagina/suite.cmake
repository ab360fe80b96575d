# Page tests: the real frontend/ files in Debian's Chromium (node --test).
# Live files (*.vivo.test.js) also start velunda-servico --dev, each on a free
# port with a data folder of its own holding a copy of the CA the build trusts
# (the folder of VELUNDA_CA_DEV), so they run side by side. The CA is made once
# before them, under the lock of the tests that use that folder itself.
find_program(VELUNDA_NODE node)
if(NOT VELUNDA_NODE)
  message(WARNING "node not found: page tests not registered")
  return()
endif()

if(TARGET velunda-servico AND VELUNDA_DEBUG AND VELUNDA_CA_DEV)
  get_filename_component(_pagina_dados "${VELUNDA_CA_DEV}" DIRECTORY)
  add_test(NAME pagina_ca_dev
    COMMAND velunda-servico resetar --dados ${_pagina_dados})
  set_tests_properties(pagina_ca_dev PROPERTIES LABELS "pagina;vivo" TIMEOUT 60
    FIXTURES_SETUP velunda_ca_dev RESOURCE_LOCK velunda-servico-porta)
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
      list(APPEND amb "VELUNDA_SERVICO_BIN=$<TARGET_FILE:velunda-servico>"
                      "VELUNDA_SERVICO_DADOS=${_pagina_dados}")
      set_tests_properties(${teste} PROPERTIES FIXTURES_REQUIRED velunda_ca_dev)
    endif()
    set_tests_properties(${teste} PROPERTIES LABELS "pagina;vivo" TIMEOUT 1500)
  endif()
  set_tests_properties(${teste} PROPERTIES ENVIRONMENT "${amb}")
endforeach()

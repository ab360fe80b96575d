# Page tests: the real frontend/ files in Debian's Chromium (node --test).
find_program(VELUNDA_NODE node)
if(NOT VELUNDA_NODE)
  message(WARNING "node not found: page tests not registered")
  return()
endif()

file(GLOB TESTES_PAGINA CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.test.js)
foreach(f ${TESTES_PAGINA})
  get_filename_component(nome ${f} NAME)
  string(REGEX REPLACE "\\.test\\.js$" "" nome "${nome}")
  set(teste pagina_${nome})
  add_test(NAME ${teste}
    COMMAND ${VELUNDA_NODE} --test --test-reporter=spec ${f}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set(amb "VELUNDA_SAIDA=${CMAKE_SOURCE_DIR}/saida")
  if(TARGET velunda-ponte)
    list(APPEND amb "VELUNDA_PONTE=$<TARGET_FILE:velunda-ponte>")
  endif()
  set_tests_properties(${teste} PROPERTIES LABELS pagina TIMEOUT 300 ENVIRONMENT "${amb}")
endforeach()

# Page core benchmark in Chromium: cached navigation and an equal-data refresh
# against a bare innerHTML assignment (run: cmake --build <dir> --target bench_pagina).
find_program(VELUNDA_NODE_BENCH node)
# The home (console face with its charts) and the month dashboard: navigation
# from memory against a bare innerHTML (run: --target bench_pagina_inicio).
if(VELUNDA_NODE_BENCH)
  add_custom_target(bench_pagina_inicio
    COMMAND ${VELUNDA_NODE_BENCH} ${CMAKE_CURRENT_LIST_DIR}/inicio.js
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    USES_TERMINAL)
endif()
if(VELUNDA_NODE_BENCH)
  add_custom_target(bench_pagina
    COMMAND ${VELUNDA_NODE_BENCH} ${CMAKE_CURRENT_LIST_DIR}/pagina.js
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    USES_TERMINAL)
endif()
# The queue console with 200 requests: first draw, navigation from memory, a
# filter keystroke, tab and layout switches (run: --target bench_pagina_fila).
if(VELUNDA_NODE_BENCH)
  add_custom_target(bench_pagina_fila
    COMMAND ${VELUNDA_NODE_BENCH} ${CMAKE_CURRENT_LIST_DIR}/fila.js
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    USES_TERMINAL)
endif()
# Over the service's seed, through the real host command layer (in a
# development build): every page from memory, the queue at 200 and 1,000 rows
# (--target bench_pagina_todas); typing in the form, the composer and a
# settings field (--target bench_pagina_digitar); a working day of navigations
# and idle refreshes (--target bench_pagina_jornada).
if(VELUNDA_NODE_BENCH AND TARGET velunda-servico AND TARGET velunda-ponte AND VELUNDA_DEBUG AND VELUNDA_CA_DEV)
  get_filename_component(_bench_dados "${VELUNDA_CA_DEV}" DIRECTORY)
  foreach(_b todas digitar jornada)
    add_custom_target(bench_pagina_${_b}
      COMMAND ${CMAKE_COMMAND} -E env VELUNDA_PONTE=$<TARGET_FILE:velunda-ponte>
        VELUNDA_SERVICO_BIN=$<TARGET_FILE:velunda-servico> VELUNDA_SERVICO_DADOS=${_bench_dados}
        ${VELUNDA_NODE_BENCH} ${CMAKE_CURRENT_LIST_DIR}/${_b}.js
      DEPENDS velunda-ponte velunda-servico
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
      USES_TERMINAL)
  endforeach()
endif()

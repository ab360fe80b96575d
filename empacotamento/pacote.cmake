# Packaging. `cmake --install` puts the program, its desktop entry, icons and
# AppStream metainfo under the prefix; CPack turns that into a Debian package
# (cmake --build --preset release --target package). The per-user archive the
# program updates itself from is made by ferramentas/empacotar-usuario.sh.
# Development tools (velunda-ponte, velunda-servico) have no install rule and
# never reach a package.

set(_emp ${CMAKE_CURRENT_LIST_DIR})
set(_emp_gerado ${CMAKE_BINARY_DIR}/gerado/empacotamento)
string(TIMESTAMP VELUNDA_DATA_VERSAO "%Y-%m-%d" UTC)
string(TIMESTAMP VELUNDA_DATA_CHANGELOG "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(VELUNDA_MANTENEDOR "Equipe Velunda <desktop@velunda.com.br>")

# The system package starts the program from the PATH; the per-user installer
# writes its own entry pointing into the installation folder.
set(VELUNDA_EXEC_DESKTOP velunda)
configure_file(${_emp}/velunda.desktop.in ${_emp_gerado}/${VELUNDA_APP_ID}.desktop @ONLY)
configure_file(${_emp}/velunda.metainfo.xml.in ${_emp_gerado}/${VELUNDA_APP_ID}.metainfo.xml @ONLY)
configure_file(${_emp}/changelog.in ${_emp_gerado}/changelog @ONLY)
# Debian wants the changelog and the manual page compressed without a name or
# time stamp inside.
add_custom_command(OUTPUT ${_emp_gerado}/changelog.gz ${_emp_gerado}/velunda.1.gz
  COMMAND sh -c "gzip -9nc \"$0\" > \"$1\"" ${_emp_gerado}/changelog ${_emp_gerado}/changelog.gz
  COMMAND sh -c "gzip -9nc \"$0\" > \"$1\"" ${_emp}/velunda.1 ${_emp_gerado}/velunda.1.gz
  DEPENDS ${_emp_gerado}/changelog ${_emp}/velunda.1 VERBATIM)
add_custom_target(velunda-docs ALL DEPENDS ${_emp_gerado}/changelog.gz ${_emp_gerado}/velunda.1.gz)

set(VELUNDA_TAMANHOS_ICONE 16 24 32 48 64 128 256)

if(TARGET velunda)
  add_dependencies(velunda velunda-docs)
  install(TARGETS velunda RUNTIME DESTINATION bin)
  install(FILES ${_emp_gerado}/${VELUNDA_APP_ID}.desktop DESTINATION share/applications)
  install(FILES ${_emp_gerado}/${VELUNDA_APP_ID}.metainfo.xml DESTINATION share/metainfo)
  foreach(n ${VELUNDA_TAMANHOS_ICONE})
    install(FILES ${_emp}/icones/velunda-${n}.png DESTINATION share/icons/hicolor/${n}x${n}/apps
      RENAME ${VELUNDA_APP_ID}.png)
  endforeach()
  install(FILES ${_emp}/icones/velunda.svg DESTINATION share/icons/hicolor/scalable/apps
    RENAME ${VELUNDA_APP_ID}.svg)
  install(FILES ${_emp}/copyright ${_emp_gerado}/changelog.gz DESTINATION share/doc/velunda)
  install(FILES ${_emp_gerado}/velunda.1.gz DESTINATION share/man/man1)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velunda)
set(CPACK_PACKAGE_VERSION ${VELUNDA_VERSAO})
set(CPACK_PACKAGE_VENDOR "Velunda")
set(CPACK_PACKAGE_CONTACT ${VELUNDA_MANTENEDOR})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "cliente de mesa da central de pedidos Velunda")
set(CPACK_PACKAGE_DESCRIPTION "Abra pedidos a partir do catálogo, acompanhe o andamento, aprove os
pedidos do seu setor e, na equipe de atendimento, faça a triagem da fila
e acompanhe os prazos. As credenciais ficam no chaveiro do sistema.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VELUNDA_MANTENEDOR})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://velunda.com.br/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Secret Service provider the session store talks to, and a colour emoji
# font so the emoji people type in requests show as emoji, not as boxes.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | keepassxc | kwalletmanager, fonts-noto-color-emoji")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)

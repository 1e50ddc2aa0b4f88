# The program folder as a shop installs it: the four programs side by side with
# every file they read at run time, laid out as the upgraded program keeps them.
# Laid out again on every build. Nothing run at the till writes here: the demo
# and the end-to-end roads install it (scripts/demo-programa, from the list of
# its files beside it) and start the programs from their installation.
set(VELK_PASTA_PROGRAMA ${PROJECT_BINARY_DIR}/programa)

# The standard skin's pictures are drawn by a program of ours.
add_subdirectory(${PROJECT_SOURCE_DIR}/tools/skin ${PROJECT_BINARY_DIR}/tools/skin)
set(velk_skin_gerada ${PROJECT_BINARY_DIR}/skin)
set(velk_skin_arquivos)
foreach(nome fundo troco fechavenda carregando tef tefentrada tefmenu balanca login logores
             logo_velk)
  list(APPEND velk_skin_arquivos ${velk_skin_gerada}/padrao/${nome}.jpg)
endforeach()
add_custom_command(
  OUTPUT ${velk_skin_arquivos}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
          $<TARGET_FILE:velk-desenha-skin> ${velk_skin_gerada}
  DEPENDS velk-desenha-skin
  COMMENT "Drawing the standard skin")

set(velk_programas VELK_NFCe VELK_NFCe_Update BackupVELK Brindor velk-atualiza-banco)
set(velk_arquivos_programas)
foreach(programa ${velk_programas})
  list(APPEND velk_arquivos_programas $<TARGET_FILE:${programa}>)
endforeach()
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/PastaProgramaConteudo.cmake CONTENT
"set(DESTINO \"${VELK_PASTA_PROGRAMA}\")
set(LISTA \"${VELK_PASTA_PROGRAMA}.lista\")
set(PROGRAMAS \"${velk_arquivos_programas}\")
set(SKIN \"${velk_skin_gerada}\")
set(SCHEMAS \"${PROJECT_SOURCE_DIR}/Schemas/ve400\")
set(REPORT \"${PROJECT_SOURCE_DIR}/fiscal/print/Report\")
set(SERVICOS \"${PROJECT_SOURCE_DIR}/fiscal/transport/FisNFeServicos.ini\")
")
add_custom_target(velk_programa ALL
  COMMAND ${CMAKE_COMMAND} -DCONTEUDO=${PROJECT_BINARY_DIR}/PastaProgramaConteudo.cmake
          -P ${PROJECT_SOURCE_DIR}/cmake/CopiaPastaPrograma.cmake
  DEPENDS ${velk_skin_arquivos}
  COMMENT "Laying out the program folder ${VELK_PASTA_PROGRAMA}"
  VERBATIM)
add_dependencies(velk_programa ${velk_programas})

# The tests of the folder and of the windows over its pictures read what this
# target laid out.
if(TARGET velk_pos_sale_tests)
  add_dependencies(velk_pos_sale_tests velk_programa)
endif()
# The install step's test installs what this target laid out.
if(TARGET velk_db_tests)
  add_dependencies(velk_db_tests velk_programa)
endif()
if(TARGET velk_pos_core_tests)
  add_dependencies(velk_pos_core_tests velk_programa)
  target_compile_definitions(velk_pos_core_tests PRIVATE
    VELK_PASTA_PROGRAMA_INSTALADA="${VELK_PASTA_PROGRAMA}"
    VELK_TESTE_FONTES_SCHEMAS="${PROJECT_SOURCE_DIR}/Schemas/ve400")
endif()

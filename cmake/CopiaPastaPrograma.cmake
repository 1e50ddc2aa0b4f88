# Run by the velk_programa target: copies what changed into the program folder
# and writes the list of the files it laid out (LISTA, one path relative to the
# folder a line; a folder ends in "/"), which the installation copies from.
include(${CONTEUDO})
file(MAKE_DIRECTORY ${DESTINO})
# file(COPY) skips files whose time stamp already matches.
file(COPY ${PROGRAMAS} DESTINATION ${DESTINO})
# The standard skin in Skin/padrao and the shop's own (empty) beside it, as the
# upgrade leaves the folder; a logo at the top of Skin, laid out by earlier
# builds, would be moved away by the first start.
file(COPY ${SKIN}/padrao DESTINATION ${DESTINO}/Skin)
file(MAKE_DIRECTORY ${DESTINO}/Skin/personalizado)
file(REMOVE ${DESTINO}/Skin/logo_velk.jpg)
file(COPY ${SCHEMAS}/ DESTINATION ${DESTINO}/Schemas/ve400)
file(COPY ${REPORT}/ DESTINATION ${DESTINO}/Report FILES_MATCHING PATTERN "*.fr3")
# The services table is the installation's to change (addresses of its state);
# a table already there is kept.
get_filename_component(nome_servicos ${SERVICOS} NAME)
if(NOT EXISTS ${DESTINO}/${nome_servicos})
  file(COPY ${SERVICOS} DESTINATION ${DESTINO})
endif()

set(arquivos)
foreach(programa ${PROGRAMAS})
  get_filename_component(nome ${programa} NAME)
  list(APPEND arquivos ${nome})
endforeach()
file(GLOB_RECURSE skin RELATIVE ${SKIN}/padrao ${SKIN}/padrao/*)
list(TRANSFORM skin PREPEND Skin/padrao/)
file(GLOB_RECURSE schemas RELATIVE ${SCHEMAS} ${SCHEMAS}/*)
list(TRANSFORM schemas PREPEND Schemas/ve400/)
file(GLOB_RECURSE modelos RELATIVE ${REPORT} ${REPORT}/*.fr3)
list(TRANSFORM modelos PREPEND Report/)
list(APPEND arquivos ${skin} ${schemas} ${modelos} ${nome_servicos} Skin/personalizado/)
list(SORT arquivos)
list(JOIN arquivos "\n" texto)
set(texto "${texto}\n")
# Written only when it changes, like the folder's files.
set(antes "")
if(EXISTS ${LISTA})
  file(READ ${LISTA} antes)
endif()
if(NOT antes STREQUAL texto)
  file(WRITE ${LISTA} "${texto}")
endif()

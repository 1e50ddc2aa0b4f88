# Run by the velk_programa target: copies what changed into the program folder.
include(${CONTEUDO})
file(MAKE_DIRECTORY ${DESTINO})
# file(COPY) skips files whose time stamp already matches.
file(COPY ${PROGRAMAS} DESTINATION ${DESTINO})
file(COPY ${SKIN}/ DESTINATION ${DESTINO}/Skin)
file(COPY ${SCHEMAS}/ DESTINATION ${DESTINO}/Schemas/ve400)
file(COPY ${REPORT}/ DESTINATION ${DESTINO}/Report FILES_MATCHING PATTERN "*.fr3")
# The services table is the installation's to change (addresses of its state);
# a table already there is kept.
get_filename_component(nome_servicos ${SERVICOS} NAME)
if(NOT EXISTS ${DESTINO}/${nome_servicos})
  file(COPY ${SERVICOS} DESTINATION ${DESTINO})
endif()

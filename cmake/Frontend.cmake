# Builds the front end with Vite and turns its output into the program's asset table.
find_program(NPM npm REQUIRED)
find_program(NODE node REQUIRED)

set(KOVA_FRONTEND_DIR ${CMAKE_SOURCE_DIR}/frontend)
set(KOVA_FRONTEND_DIST ${CMAKE_BINARY_DIR}/frontend-dist)
file(GLOB_RECURSE KOVA_FRONTEND_SOURCES CONFIGURE_DEPENDS
  ${KOVA_FRONTEND_DIR}/src/* ${KOVA_FRONTEND_DIR}/public/* ${KOVA_FRONTEND_DIR}/vite-plugins/*)
list(FILTER KOVA_FRONTEND_SOURCES EXCLUDE REGEX "\\.test\\.tsx?$")

set(KOVA_FRONTEND_STAMP ${CMAKE_BINARY_DIR}/frontend-dist.stamp)
add_custom_command(
  OUTPUT ${KOVA_FRONTEND_STAMP}
  COMMAND ${NPM} run --silent build -- --outDir ${KOVA_FRONTEND_DIST} --emptyOutDir
  COMMAND ${CMAKE_COMMAND} -E touch ${KOVA_FRONTEND_STAMP}
  WORKING_DIRECTORY ${KOVA_FRONTEND_DIR}
  DEPENDS ${KOVA_FRONTEND_SOURCES}
    ${KOVA_FRONTEND_DIR}/index.html ${KOVA_FRONTEND_DIR}/package.json
    ${KOVA_FRONTEND_DIR}/vite.config.ts ${KOVA_FRONTEND_DIR}/tsconfig.json ${KOVA_FRONTEND_DIR}/package-lock.json
  COMMENT "Building the front end"
  VERBATIM)

set(KOVA_EMBED_CPP ${CMAKE_BINARY_DIR}/generated/embedded_frontend.cpp)
set(KOVA_EMBED_BIN ${CMAKE_BINARY_DIR}/generated/embedded_frontend.bin)
add_custom_command(
  OUTPUT ${KOVA_EMBED_CPP} ${KOVA_EMBED_BIN}
  COMMAND ${NODE} ${CMAKE_SOURCE_DIR}/tools/embed_assets.mjs ${KOVA_FRONTEND_DIST} ${KOVA_EMBED_CPP} ${KOVA_EMBED_BIN}
  DEPENDS ${KOVA_FRONTEND_STAMP} ${CMAKE_SOURCE_DIR}/tools/embed_assets.mjs
  COMMENT "Embedding the front end"
  VERBATIM)

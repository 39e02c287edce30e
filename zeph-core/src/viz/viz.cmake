# The star map: the operation `viz`, its page template, its drawing library and its colour
# legend, all built into zeph_core. Included from zeph-core/CMakeLists.txt.
find_program(ZEPH_VIZ_NODE node REQUIRED)

set(ZEPH_VIZ_DIR ${CMAKE_CURRENT_SOURCE_DIR}/src/viz)
set(ZEPH_VIZ_TEMPLATE ${ZEPH_VIZ_DIR}/starmap_template.html)
set(ZEPH_VIZ_COLORS ${ZEPH_VIZ_DIR}/star_colors.json)
# The bundle the front end can embed too.
set(ZEPH_VIZ_VENDOR ${CMAKE_BINARY_DIR}/generated/starmap/zeph_viz_vendor.js CACHE INTERNAL "")

add_custom_command(
  OUTPUT ${ZEPH_VIZ_VENDOR}
  COMMAND ${ZEPH_VIZ_NODE} ${CMAKE_SOURCE_DIR}/tools/bundle_starmap_vendor.mjs ${ZEPH_VIZ_VENDOR}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/bundle_starmap_vendor.mjs ${ZEPH_VIZ_DIR}/vendor_entry.js
    ${CMAKE_SOURCE_DIR}/frontend/package-lock.json
  COMMENT "Bundling the star map's drawing library"
  VERBATIM)
add_custom_target(zeph_viz_vendor DEPENDS ${ZEPH_VIZ_VENDOR})

set(ZEPH_VIZ_EMBED_CPP ${CMAKE_BINARY_DIR}/generated/starmap/embedded_assets.cpp)
configure_file(${ZEPH_VIZ_DIR}/embedded_assets.cpp.in ${ZEPH_VIZ_EMBED_CPP} @ONLY)
set_source_files_properties(${ZEPH_VIZ_EMBED_CPP} PROPERTIES
  OBJECT_DEPENDS "${ZEPH_VIZ_TEMPLATE};${ZEPH_VIZ_COLORS};${ZEPH_VIZ_VENDOR}")

target_sources(zeph_core PRIVATE
  ${ZEPH_VIZ_EMBED_CPP}
  ${ZEPH_VIZ_VENDOR}
  src/viz/op_viz.cpp
  src/viz/page_paths.cpp
  src/viz/page_text.cpp
  src/viz/star_colors.cpp
  src/viz/star_map_data.cpp
  src/viz/star_selection.cpp
)
add_dependencies(zeph_core zeph_viz_vendor)

kova_add_test(zeph_viz_tests
  src/viz/op_viz_test.cpp
  src/viz/page_paths_test.cpp
  src/viz/page_text_test.cpp
  src/viz/star_map_data_test.cpp
  src/viz/star_selection_test.cpp
)
target_include_directories(zeph_viz_tests PRIVATE src)
target_link_libraries(zeph_viz_tests PRIVATE zeph_core kova_test_support fmt::fmt)

# Writes a sample library of N documents and its page; for the browser test and the figures.
add_executable(zeph_starmap_sample src/viz/starmap_sample.cpp)
target_include_directories(zeph_starmap_sample PRIVATE src)
target_link_libraries(zeph_starmap_sample PRIVATE zeph_core fmt::fmt)

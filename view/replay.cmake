# Recording a run and writing it as a page (ZELTOview --run). The page's
# drawing library comes from the npm registry: npm installs the package that
# view/page/package-lock.json names into the build tree when the build is
# configured, and the library's file is put into the program when it is
# built. Without npm or the package, --run is left out of ZELTOview.
find_program(ZELTO_NPM npm)
set(ZELTO_PAGE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/page)
set(ZELTO_PAGE_NPM_DIR ${CMAKE_BINARY_DIR}/view-page)
set(ZELTO_PAGE_LIBRARY
  ${ZELTO_PAGE_NPM_DIR}/node_modules/cytoscape/dist/cytoscape.min.js)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${ZELTO_PAGE_DIR}/package.json ${ZELTO_PAGE_DIR}/package-lock.json)
set(ZELTO_VIEW_RUN OFF)
if(ZELTO_NPM)
  file(SHA256 ${ZELTO_PAGE_DIR}/package-lock.json lockHash)
  set(stamp ${ZELTO_PAGE_NPM_DIR}/installed.stamp)
  set(installed "")
  if(EXISTS ${stamp})
    file(READ ${stamp} installed)
  endif()
  if(NOT installed STREQUAL lockHash OR NOT EXISTS ${ZELTO_PAGE_LIBRARY})
    file(MAKE_DIRECTORY ${ZELTO_PAGE_NPM_DIR})
    configure_file(${ZELTO_PAGE_DIR}/package.json ${ZELTO_PAGE_NPM_DIR}/package.json COPYONLY)
    configure_file(${ZELTO_PAGE_DIR}/package-lock.json ${ZELTO_PAGE_NPM_DIR}/package-lock.json COPYONLY)
    execute_process(
      COMMAND ${ZELTO_NPM} ci --ignore-scripts --no-audit --no-fund
      WORKING_DIRECTORY ${ZELTO_PAGE_NPM_DIR}
      RESULT_VARIABLE npmResult OUTPUT_QUIET ERROR_VARIABLE npmError)
    if(npmResult EQUAL 0 AND EXISTS ${ZELTO_PAGE_LIBRARY})
      file(WRITE ${stamp} ${lockHash})
    else()
      message(STATUS "npm could not install the page's drawing library: ${npmError}")
      file(REMOVE ${stamp} ${ZELTO_PAGE_LIBRARY})
    endif()
  endif()
  if(EXISTS ${ZELTO_PAGE_LIBRARY})
    set(ZELTO_VIEW_RUN ON)
  endif()
endif()
if(NOT ZELTO_VIEW_RUN)
  message(STATUS "npm or its package cytoscape not found: ZELTOview --run is not built")
  return()
endif()

add_library(zelto_replay STATIC runRecorder.cpp runPage.cpp runPagePieces.cpp
  runPlaces.cpp runCommand.cpp)
target_include_directories(zelto_replay PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(zelto_replay PUBLIC zelto_view zeltoConsole interpreter
  vanonet_core foundation)
target_compile_definitions(zelto_replay PRIVATE
  RUN_PAGE_HTML="${ZELTO_PAGE_DIR}/replay.html"
  RUN_PAGE_SCRIPT="${ZELTO_PAGE_DIR}/replay.js"
  RUN_PAGE_LIBRARY="${ZELTO_PAGE_LIBRARY}")
set_source_files_properties(runPagePieces.cpp PROPERTIES OBJECT_DEPENDS
  "${ZELTO_PAGE_DIR}/replay.html;${ZELTO_PAGE_DIR}/replay.js;${ZELTO_PAGE_LIBRARY}")

target_link_libraries(ZELTOview PRIVATE zelto_replay)
target_compile_definitions(ZELTOview PRIVATE ZELTO_VIEW_RUN=1)

# One library per layer of src/. A layer links only the layers it is
# given, and its sources may include only those layers' headers: a build step
# reads every quoted #include of the layer's files and fails on any other.

option(CVN_UNITY_BUILD "Compile each layer's sources in batches (faster cold builds)" ON)
option(CVN_PRECOMPILED_HEADERS "Precompile the common Qt and standard headers" ON)

# The folders of src/ that make up each layer, as include prefixes. A header
# belongs to the layer with the longest matching prefix; "cvn/" alone means the
# files directly in src/cvn/.
set(CVN_LAYER_PREFIXES_cvn_platform "cvn/platform/")
set(CVN_LAYER_PREFIXES_cvn_records "cvn/")
set(CVN_LAYER_PREFIXES_cvn_tallyo "cvn/tallyo/")
set(CVN_LAYER_PREFIXES_cvn_pdf "cvn/pdf/")
set(CVN_LAYER_PREFIXES_cvn_s3 "cvn/s3/")
set(CVN_LAYER_PREFIXES_cvn_cloud "cvn/cloud/")
set(CVN_LAYER_PREFIXES_cvn_storage "storage/")
set(CVN_LAYER_PREFIXES_cvn_transfers "transfers/")
set(CVN_LAYER_PREFIXES_cvn_ui "cvn/ui/")
set(CVN_LAYER_PREFIXES_cvn_window "window/")
set(CVN_LAYER_PREFIXES_cvn_studios "studios/")
set(CVN_LAYER_PREFIXES_cvn_app "app/")
set(CVN_ALL_LAYERS cvn_platform cvn_records cvn_tallyo cvn_pdf cvn_s3 cvn_cloud cvn_storage cvn_transfers cvn_ui cvn_window cvn_studios cvn_app)

# Settings every layer shares. The layers below cvn_ui draw nothing: they see
# Qt Widgets neither in their links nor in their includes.
add_library(cvn_common INTERFACE)
target_include_directories(cvn_common INTERFACE "${CMAKE_SOURCE_DIR}/src")
target_compile_definitions(cvn_common INTERFACE QT_NO_KEYWORDS)
target_link_libraries(cvn_common INTERFACE Qt6::Core Qt6::Gui)

# The headers of Qt Widgets, one name a line, for the include check: those in
# its folder that Qt Gui does not also ship.
get_target_property(qt_widgets_dirs Qt6::Widgets INTERFACE_INCLUDE_DIRECTORIES)
list(FILTER qt_widgets_dirs INCLUDE REGEX "/QtWidgets$")
get_target_property(qt_gui_dirs Qt6::Gui INTERFACE_INCLUDE_DIRECTORIES)
list(FILTER qt_gui_dirs INCLUDE REGEX "/QtGui$")
file(GLOB widgets_headers RELATIVE "${qt_widgets_dirs}" "${qt_widgets_dirs}/*")
file(GLOB gui_headers RELATIVE "${qt_gui_dirs}" "${qt_gui_dirs}/*")
list(REMOVE_ITEM widgets_headers ${gui_headers})
string(REPLACE ";" "\n" widgets_text "${widgets_headers}")
set(CVN_WIDGETS_HEADERS_FILE "${CMAKE_BINARY_DIR}/qt-widgets-headers")
file(WRITE "${CVN_WIDGETS_HEADERS_FILE}.new" "${widgets_text}\n")
file(COPY_FILE "${CVN_WIDGETS_HEADERS_FILE}.new" "${CVN_WIDGETS_HEADERS_FILE}" ONLY_IF_DIFFERENT)

# Two precompiled headers: a widget-free one that the first layer builds for
# the layers below cvn_ui, and one with Qt Widgets that the first drawing
# layer builds for the others, the program, the tests and the tools.
set(CVN_PCH_TARGET "")
set(CVN_WIDGETS_PCH_TARGET "")

# Gives `target`, which links Qt Widgets, the shared precompiled header when
# that option is on.
function(cvn_use_precompiled_header target)
  if(CVN_PRECOMPILED_HEADERS AND CVN_WIDGETS_PCH_TARGET)
    target_precompile_headers(${target} REUSE_FROM ${CVN_WIDGETS_PCH_TARGET})
  endif()
endfunction()

# cvn_layer(<name> [WIDGETS] SOURCES <files...> USES <lower layers...>
#           LIBS <libraries...> REFUSES <headers...>)
# WIDGETS: the layer draws and may use Qt Widgets. REFUSES: headers of the
# layers it uses that its files still may not include.
if(CVN_SHARED_LAYERS)
  set(CVN_LIBRARY_KIND SHARED)
else()
  set(CVN_LIBRARY_KIND STATIC)
endif()

function(cvn_layer name)
  cmake_parse_arguments(ARG "WIDGETS" "" "SOURCES;USES;LIBS;REFUSES" ${ARGN})
  add_library(${name} ${CVN_LIBRARY_KIND} ${ARG_SOURCES})
  # No "<name>_EXPORTS" define: it would void the shared precompiled header.
  set_target_properties(${name} PROPERTIES DEFINE_SYMBOL "")
  target_link_libraries(${name} PUBLIC cvn_common ${ARG_USES} ${ARG_LIBS})
  if(ARG_WIDGETS)
    target_link_libraries(${name} PUBLIC Qt6::Widgets)
    set(pch_var CVN_WIDGETS_PCH_TARGET)
    set(pch_file "${CMAKE_SOURCE_DIR}/src/pch_widgets.h")
    set(widgets_check "")
  else()
    set(pch_var CVN_PCH_TARGET)
    set(pch_file "${CMAKE_SOURCE_DIR}/src/pch.h")
    set(widgets_check "-DWIDGETS_HEADERS_FILE=${CVN_WIDGETS_HEADERS_FILE}")
  endif()
  if(CVN_UNITY_BUILD)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
  if(CVN_PRECOMPILED_HEADERS)
    if(${pch_var})
      target_precompile_headers(${name} REUSE_FROM ${${pch_var}})
    else()
      target_precompile_headers(${name} PRIVATE "${pch_file}")
      set(${pch_var} ${name} PARENT_SCOPE)
    endif()
  endif()

  # The include check: the prefixes this layer may include, and those it may not.
  set(allowed ${CVN_LAYER_PREFIXES_${name}})
  foreach(used IN LISTS ARG_USES)
    list(APPEND allowed ${CVN_LAYER_PREFIXES_${used}})
  endforeach()
  set(all_prefixes "")
  foreach(layer IN LISTS CVN_ALL_LAYERS)
    list(APPEND all_prefixes ${CVN_LAYER_PREFIXES_${layer}})
  endforeach()
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${name}.layer-sources")
  string(REPLACE ";" "\n" sources_text "${ARG_SOURCES}")
  file(WRITE "${list_file}.new" "${sources_text}\n")
  file(COPY_FILE "${list_file}.new" "${list_file}" ONLY_IF_DIFFERENT)
  set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${name}.layer-ok")
  add_custom_command(OUTPUT "${stamp}"
    COMMAND "${CMAKE_COMMAND}" "-DLAYER=${name}" "-DALLOWED=${allowed}" "-DALL=${all_prefixes}"
            "-DREFUSED=${ARG_REFUSES}" ${widgets_check}
            "-DSOURCES_FILE=${list_file}" "-DSTAMP=${stamp}"
            -P "${CMAKE_SOURCE_DIR}/cmake/check_layer_includes.cmake"
    DEPENDS ${ARG_SOURCES} "${list_file}" "${CVN_WIDGETS_HEADERS_FILE}"
            "${CMAKE_SOURCE_DIR}/cmake/check_layer_includes.cmake"
    COMMENT "Checking the includes of ${name}"
    VERBATIM)
  add_custom_target(${name}_includes DEPENDS "${stamp}")
  add_dependencies(${name} ${name}_includes)
endfunction()

# The files of one folder of src/; RECURSE takes its subfolders too.
function(cvn_sources out folder)
  cmake_parse_arguments(ARG "RECURSE" "" "" ${ARGN})
  if(ARG_RECURSE)
    file(GLOB_RECURSE files CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp" "${CMAKE_SOURCE_DIR}/src/${folder}/*.h")
  else()
    file(GLOB files CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp" "${CMAKE_SOURCE_DIR}/src/${folder}/*.h")
  endif()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

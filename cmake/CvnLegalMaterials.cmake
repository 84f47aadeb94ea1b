# The notices and licence texts of what the program runs on, gathered from the
# machine's Debian packages into the asset root's legal/third_party after each
# link of the program (cmake/gather_legal_materials.py: it rewrites them only
# when the program's libraries changed). They live in the build tree and the
# installed copy, never in the repository.

find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(CVN_LEGAL_DIR "${CMAKE_BINARY_DIR}/legal/third_party")
set(legal_outputs
  "${CVN_LEGAL_DIR}/THIRD_PARTY_NOTICES.txt"
  "${CVN_LEGAL_DIR}/SOURCE_ACCESS.txt"
  "${CVN_LEGAL_DIR}/licenses/qt-license-texts/LGPL-3.0-only.txt"
  "${CVN_LEGAL_DIR}/licenses/qt-license-texts/GPL-3.0-only.txt")
# The kinds of Qt plugin a Widgets program without Qt Network or printing may load.
set(legal_plugin_kinds
  "platforms;platforminputcontexts;platformthemes;imageformats;iconengines;xcbglintegrations;egldeviceintegrations;generic;wayland-shell-integration;wayland-decoration-client;wayland-graphics-integration-client")
# Compiled in or shipped, so never seen by ldd.
get_target_property(json_includes nlohmann_json::nlohmann_json INTERFACE_INCLUDE_DIRECTORIES)
list(GET json_includes 0 json_include)
set(legal_extras "--extra=${json_include}/nlohmann/json.hpp")
if(EXISTS "${CVN_VERA_FONT}")
  list(APPEND legal_extras "--extra=${CVN_VERA_FONT}")
endif()

add_custom_command(OUTPUT ${legal_outputs}
  COMMAND "${Python3_EXECUTABLE}" "${CMAKE_SOURCE_DIR}/cmake/gather_legal_materials.py"
          --program "$<TARGET_FILE:corvane>"
          --plugins "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_PLUGINS}"
          "--plugin-kinds=${legal_plugin_kinds}"
          ${legal_extras}
          --own "${CMAKE_BINARY_DIR}"
          --output "${CVN_LEGAL_DIR}"
          --stamp "${CMAKE_CURRENT_BINARY_DIR}/legal-closure.stamp"
  DEPENDS corvane "${CMAKE_SOURCE_DIR}/cmake/gather_legal_materials.py"
  COMMENT "Gathering the legal files of the program's libraries"
  VERBATIM)
add_custom_target(cvn_legal_materials ALL DEPENDS ${legal_outputs})

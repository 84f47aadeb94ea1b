# `cmake --install` lays out the program as it ships: the executable with its
# assets and legal files beside it (where asset_root() looks first), the
# layers' libraries when they are shared, the marker that tells an installed
# copy from the build tree (it offers Auto Launch), and bin/corvane.

set(CVN_INSTALL_DIR "lib/corvane")
install(TARGETS corvane RUNTIME DESTINATION "${CVN_INSTALL_DIR}")
if(CVN_SHARED_LAYERS)
  install(TARGETS ${CVN_ALL_LAYERS} LIBRARY DESTINATION "${CVN_INSTALL_DIR}")
  set_target_properties(corvane ${CVN_ALL_LAYERS} PROPERTIES INSTALL_RPATH "$ORIGIN")
endif()
install(DIRECTORY "${CVN_ASSET_DIR}" DESTINATION "${CVN_INSTALL_DIR}")
install(DIRECTORY "${CMAKE_BINARY_DIR}/legal" DESTINATION "${CVN_INSTALL_DIR}")

# The same name as platform::INSTALLED_MARKER.
set(marker "${CMAKE_CURRENT_BINARY_DIR}/install/corvane.installed")
file(WRITE "${marker}" "Installed by cmake --install; its presence turns on Auto Launch.\n")
install(FILES "${marker}" DESTINATION "${CVN_INSTALL_DIR}")
install(CODE "
  set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
  file(MAKE_DIRECTORY \"\${bin}\")
  file(CREATE_LINK \"../${CVN_INSTALL_DIR}/corvane\" \"\${bin}/corvane\" SYMBOLIC)
")

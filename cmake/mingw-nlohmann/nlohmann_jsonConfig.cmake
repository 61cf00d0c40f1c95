# Debian's header-only nlohmann-json for the Windows cross-build. Its own package file
# would put all of /usr/include (glibc's headers) before MinGW's, so the Windows build
# sees a folder that holds nothing but a link to /usr/include/nlohmann.
if(NOT TARGET nlohmann_json::nlohmann_json)
  set(_tarnivex_json_include ${CMAKE_BINARY_DIR}/nlohmann-include)
  if(NOT EXISTS ${_tarnivex_json_include}/nlohmann/json.hpp)
    file(MAKE_DIRECTORY ${_tarnivex_json_include})
    file(CREATE_LINK /usr/include/nlohmann ${_tarnivex_json_include}/nlohmann SYMBOLIC)
  endif()
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${_tarnivex_json_include})
endif()

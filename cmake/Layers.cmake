# Lists the sources below the current folder that belong to the system being built.
function(corvana_list_sources result)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} *.cpp)
  list(FILTER sources EXCLUDE REGEX "(^|/)${CORVANA_OTHER_SYSTEM}/")
  set(${result} ${sources} PARENT_SCOPE)
endfunction()

# Makes the current top folder of src/ the library corvana_<name>, standing on the layers in USES.
function(corvana_add_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 layer "" "" "USES")
  corvana_list_sources(sources)
  add_library(corvana_${name} STATIC ${sources})
  target_include_directories(corvana_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  list(TRANSFORM layer_USES PREPEND corvana_)
  target_link_libraries(corvana_${name} PUBLIC ${layer_USES})
endfunction()

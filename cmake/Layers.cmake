# Lists the sources below the current folder that belong to the system being built.
function(corvana_list_sources result)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} *.cpp)
  list(FILTER sources EXCLUDE REGEX "(^|/)${CORVANA_OTHER_SYSTEM}/")
  set(${result} ${sources} PARENT_SCOPE)
endfunction()

# Makes the current top folder of src/ the library corvana_<name>, standing on the layers in USES
# and on all that they stand on; the sources in EXCLUDE are left to targets of their own. The
# layers' USES are the one place where their order is written.
#
# A layer sees only its own folder and those it stands on. Its include folder lies in the build
# tree and holds one link per visible folder of src/, so that includes keep their "layer/..." form
# and an include of any other layer finds no file. What links a layer sees what the layer sees.
function(corvana_add_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 layer "" "" "USES;EXCLUDE")
  corvana_list_sources(sources)
  if(layer_EXCLUDE)
    list(REMOVE_ITEM sources ${layer_EXCLUDE})
  endif()
  add_library(corvana_${name} STATIC ${sources})

  set(visible ${name})
  foreach(used IN LISTS layer_USES)
    get_target_property(below corvana_${used} CORVANA_LAYER_SEES)
    list(APPEND visible ${below})
  endforeach()
  list(REMOVE_DUPLICATES visible)
  set_target_properties(corvana_${name} PROPERTIES CORVANA_LAYER_SEES "${visible}")

  set(folder ${PROJECT_BINARY_DIR}/layers/${name})
  file(REMOVE_RECURSE ${folder})
  file(MAKE_DIRECTORY ${folder})
  foreach(layer IN LISTS visible)
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${layer} ${folder}/${layer} SYMBOLIC)
  endforeach()
  target_include_directories(corvana_${name} PUBLIC ${folder})

  list(TRANSFORM layer_USES PREPEND corvana_)
  target_link_libraries(corvana_${name} PUBLIC ${layer_USES})
endfunction()

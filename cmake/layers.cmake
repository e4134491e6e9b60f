# The program's layers, one static library each, from the bottom up. A layer's sources compile
# against a folder of its own in the build tree (build/layers/NAME) that holds links to itself and
# to the layers it may use, and to nothing else: an include of a layer above does not compile.
#
#   shell, commands                  the program on top: modes, main screen, the screen's commands
#   lists, archive, graphics, ui     pickers and views, the archive store, pictures, screen and messages
#   kit, compress                    the imaging kit; the archive's coder
#   platform, state                  the Linux services; the program's named globals
#
set(VELK_LAYERS platform state kit compress ui graphics archive lists commands shell)

set(VELK_USES_platform "")
set(VELK_USES_state "")
set(VELK_USES_kit platform)
set(VELK_USES_compress platform state)
set(VELK_USES_ui platform state)
set(VELK_USES_graphics platform state kit ui)
set(VELK_USES_archive platform state kit compress ui graphics)
set(VELK_USES_lists platform state kit compress ui graphics archive)
set(VELK_USES_commands platform state kit compress ui graphics archive lists)
set(VELK_USES_shell platform state kit compress ui graphics archive lists commands)


# What every layer may link: the system libraries go with the layers that call them.
find_package(PkgConfig REQUIRED)
pkg_check_modules(NCURSESW REQUIRED IMPORTED_TARGET ncursesw)
pkg_check_modules(CHAFA REQUIRED IMPORTED_TARGET chafa)
find_package(JPEG REQUIRED)
find_package(GIF REQUIRED)
find_package(TIFF REQUIRED)
find_package(PNG REQUIRED)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp libwebpdemux)
set(VELK_SYSTEM_platform PkgConfig::NCURSESW PkgConfig::CHAFA)
set(VELK_SYSTEM_kit JPEG::JPEG GIF::GIF TIFF::TIFF PNG::PNG PkgConfig::WEBP)
# By default those libraries and the C++ runtime are linked into the programs: loading twenty
# shared libraries took more time than `velk --version` or `velk -la` need.
option(VELK_STATIC_LIBS "Link the image, terminal and C++ libraries statically" ON)
if(VELK_STATIC_LIBS AND NOT VELK_SANITIZE AND NOT VELK_FUZZ)
  pkg_check_modules(VELK_LINKED REQUIRED ncursesw chafa libjpeg libtiff-4 libgif libpng libwebp libwebpdemux)
  set(velk_static ${VELK_LINKED_STATIC_LIBRARIES})
  list(REMOVE_ITEM velk_static dl m pthread rt c)
  list(TRANSFORM velk_static PREPEND "-l")
  add_library(velk_system_static INTERFACE)
  target_include_directories(velk_system_static SYSTEM INTERFACE ${VELK_LINKED_STATIC_INCLUDE_DIRS})
  target_link_libraries(velk_system_static INTERFACE -Wl,-Bstatic ${velk_static} -Wl,-Bdynamic m pthread dl)
  target_link_options(velk_system_static INTERFACE -static-libstdc++ -static-libgcc)
  set(VELK_SYSTEM_platform velk_system_static)
  set(VELK_SYSTEM_kit velk_system_static)
endif()

foreach(layer ${VELK_LAYERS})
  # The layer's include folder: links to itself and the layers below it that it uses.
  set(folder ${CMAKE_BINARY_DIR}/layers/${layer})
  file(REMOVE_RECURSE ${folder})
  file(MAKE_DIRECTORY ${folder})
  foreach(seen ${layer} ${VELK_USES_${layer}})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${seen} ${folder}/${seen} SYMBOLIC)
  endforeach()

  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${layer}/*.cpp)
  list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/src/main.cpp)
  if(sources)
    add_library(velk_${layer} STATIC ${sources})
    target_include_directories(velk_${layer} PRIVATE ${folder})
    set(scope PUBLIC)
  else()
    add_library(velk_${layer} INTERFACE)
    set(scope INTERFACE)
  endif()
  foreach(used ${VELK_USES_${layer}})
    target_link_libraries(velk_${layer} ${scope} velk_${used})
  endforeach()
  if(VELK_SYSTEM_${layer})
    target_link_libraries(velk_${layer} ${scope} ${VELK_SYSTEM_${layer}})
  endif()
endforeach()

# Everything but main(): all layers, and the whole source tree to include from (tests, tools,
# benchmarks and fuzzers look into any layer).
add_library(velk_core INTERFACE)
target_include_directories(velk_core INTERFACE ${CMAKE_SOURCE_DIR}/src)
foreach(layer ${VELK_LAYERS})
  target_link_libraries(velk_core INTERFACE velk_${layer})
endforeach()

# The folders are the rule: a header of a lower layer is found, one of a higher layer is not.
enable_testing()
function(velk_layer_probe layer header expect)
  string(REPLACE "/" "_" id "${header}")
  add_test(NAME layers_${layer}_${expect}_${id}
           COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -fsyntax-only -I${CMAKE_BINARY_DIR}/layers/${layer}
                   "-DVELK_PROBE=\"${header}\"" ${CMAKE_SOURCE_DIR}/tests/layer_probes/probe.cpp)
  if(expect STREQUAL "refused")
    set_tests_properties(layers_${layer}_${expect}_${id} PROPERTIES WILL_FAIL TRUE)
  endif()
endfunction()
velk_layer_probe(kit platform/files.h found)
velk_layer_probe(kit kit/codec_table.h found)
velk_layer_probe(kit ui/screen.h refused)
velk_layer_probe(kit state/globals.h refused)
velk_layer_probe(platform kit/image.h refused)
velk_layer_probe(ui ui/reporter.h found)
velk_layer_probe(ui graphics/show.h refused)
velk_layer_probe(graphics graphics/job.h found)
velk_layer_probe(graphics archive/format.h refused)
velk_layer_probe(graphics shell/program.h refused)
velk_layer_probe(lists shell/program.h refused)
velk_layer_probe(archive shell/dispatch.h refused)
velk_layer_probe(archive lists/picker.h refused)
velk_layer_probe(compress ui/screen.h refused)
velk_layer_probe(commands lists/picker.h found)
velk_layer_probe(platform platform/files.h found)
velk_layer_probe(state state/globals.h found)
velk_layer_probe(state platform/files.h refused)
velk_layer_probe(compress state/globals.h found)
velk_layer_probe(archive compress/workers.h found)
velk_layer_probe(archive graphics/job.h found)
velk_layer_probe(lists archive/store.h found)
velk_layer_probe(commands shell/program.h refused)
velk_layer_probe(shell commands/main_commands.h found)
velk_layer_probe(shell shell/program.h found)

# The archive's checksum has a build for AVX2 beside the baseline one, chosen at run time.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  set_source_files_properties(${CMAKE_SOURCE_DIR}/src/archive/checksum_avx2.cpp PROPERTIES COMPILE_OPTIONS -mavx2)
endif()

# Helpers shared by every folder's CMakeLists.txt.
include(GoogleTest)

# q7310_test(<name> SOURCES ... [LIBS ...])
# One GoogleTest program per folder; each test case becomes a CTest test.
function(q7310_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} q7310_testing GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1")
endfunction()

# q7310_shared_library(<name> SOURCES ... [LIBS ...])
# A deliverable shared library: hidden symbols, C-linkage exports marked with Q7310_EXPORT.
function(q7310_shared_library name)
  cmake_parse_arguments(L "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} SHARED ${L_SOURCES})
  target_link_libraries(${name} PRIVATE ${L_LIBS})
  target_link_options(${name} PRIVATE -Wl,--no-undefined)
endfunction()

# q7310_resources(<target> <type> <id> <file> [<type> <id> <file>]...)
# Gives a library or program its resource table (platform/ui/resources.h),
# made from files at configure time. A type is ICON, BITMAP, CURSOR, STRING,
# DATA, a number or a name ("TEXT"); an id a number or a name. The module
# reads its own table with q7310::ui::ownResources(); other modules find it
# under the exported symbol q7310_resource_table.
function(q7310_resources target)
  set(args ${ARGN})
  set(arrays "")
  set(entries "")
  set(index 0)
  while(args)
    list(POP_FRONT args type id file)
    get_filename_component(path ${file} ABSOLUTE)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
    file(READ ${path} hex HEX)
    string(LENGTH "${hex}" hexLength)
    math(EXPR size "${hexLength} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(APPEND arrays "const unsigned char r${index}[] = {${bytes}0x00};\n")
    set(types ICON 3 BITMAP 2 CURSOR 1 STRING 6 DATA 10)
    list(FIND types ${type} at)
    if(at GREATER_EQUAL 0)
      math(EXPR at "${at} + 1")
      list(GET types ${at} typeNumber)
      set(typeField "${typeNumber}, nullptr")
    elseif(type MATCHES "^[0-9]+$")
      set(typeField "${type}, nullptr")
    else()
      set(typeField "0, \"${type}\"")
    endif()
    if(id MATCHES "^[0-9]+$")
      set(idField "${id}, nullptr")
    else()
      set(idField "0, \"${id}\"")
    endif()
    string(APPEND entries "    {${typeField}, ${idField}, r${index}, ${size}},\n")
    math(EXPR index "${index} + 1")
  endwhile()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  file(WRITE ${out}.new "// Made by q7310_resources from the files listed for ${target}.
#include \"platform/ui/resources.h\"

namespace {
${arrays}
const Q7310ResourceEntry kEntries[] = {
${entries}};
const Q7310ResourceTable kTable = {${index}, kEntries};
}  // namespace

extern \"C\" __attribute__((visibility(\"default\"))) const Q7310ResourceTable q7310_resource_table = {${index}, kEntries};

const Q7310ResourceTable& q7310::ui::ownResources() { return kTable; }
")
  configure_file(${out}.new ${out} COPYONLY)
  target_sources(${target} PRIVATE ${out})
endfunction()

# q7310_fuzz_target(<name> SOURCES ... [LIBS ...] [CORPUS <folder>]
#                   [FUZZ_OPTIONS <libFuzzer flags>...])
# A fuzz target for one reader of outside bytes: the sources define
# LLVMFuzzerTestOneInput (and may define LLVMFuzzerInitialize). Its corpus is
# fuzz/corpus/<name>/ unless CORPUS names another folder. With Q7310_FUZZ the
# program fuzz_<name> is a libFuzzer fuzzer that ./x fuzz runs with the
# FUZZ_OPTIONS added; otherwise it replays the corpus, and CTest runs that
# replay as the test fuzz_corpus.<name>.
function(q7310_fuzz_target name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS;FUZZ_OPTIONS" ${ARGN})
  if(NOT F_CORPUS)
    set(F_CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
  endif()
  add_executable(fuzz_${name} ${F_SOURCES})
  target_link_libraries(fuzz_${name} PRIVATE ${F_LIBS} q7310_fuzz_support)
  if(Q7310_FUZZ)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_link_libraries(fuzz_${name} PRIVATE q7310_fuzz_replay)
    add_test(NAME fuzz_corpus.${name} COMMAND fuzz_${name} ${F_CORPUS})
    set_tests_properties(fuzz_corpus.${name} PROPERTIES LABELS fuzz
      ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1")
  endif()
  string(JOIN " " line ${name} ${F_CORPUS} ${F_FUZZ_OPTIONS})
  set_property(GLOBAL APPEND PROPERTY Q7310_FUZZ_TARGETS ${name})
  set_property(GLOBAL APPEND PROPERTY Q7310_FUZZ_LINES "${line}")
endfunction()

# Drops -Wl,--no-undefined from every shared library below folder.
function(q7310_allow_undefined_in_shared_libraries folder)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
      get_target_property(options ${target} LINK_OPTIONS)
      if(options)
        list(REMOVE_ITEM options -Wl,--no-undefined)
        set_target_properties(${target} PROPERTIES LINK_OPTIONS "${options}")
      endif()
    endif()
  endforeach()
  get_property(folders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS folders)
    q7310_allow_undefined_in_shared_libraries(${sub})
  endforeach()
endfunction()

# Writes <build>/fuzz_targets.txt ("<name> <corpus folder> [options]" per
# line) and the target fuzz_targets that builds every fuzz program.
function(q7310_fuzz_target_list)
  get_property(names GLOBAL PROPERTY Q7310_FUZZ_TARGETS)
  get_property(lines GLOBAL PROPERTY Q7310_FUZZ_LINES)
  list(TRANSFORM names PREPEND fuzz_ OUTPUT_VARIABLE programs)
  list(JOIN lines "\n" text)
  file(WRITE ${CMAKE_BINARY_DIR}/fuzz_targets.txt "${text}\n")
  add_custom_target(fuzz_targets DEPENDS ${programs})
endfunction()

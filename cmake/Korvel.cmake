# Shared settings and helpers for every package target.

add_library(korvel_warnings INTERFACE)
target_compile_options(korvel_warnings INTERFACE -Wall -Wextra -Wno-missing-field-initializers)
if(KORVEL_WERROR)
  # GCC 12 reports std::optional members as maybe-uninitialized when optimising; it stays a
  # warning, not an error.
  target_compile_options(korvel_warnings INTERFACE -Werror -Wno-error=maybe-uninitialized)
endif()

# The donor of the libraries' precompiled header: third-party headers only. A static library
# with position-independent code, so that it compiles with the libraries' own flags.
if(KORVEL_LIB_PCH)
  add_library(korvel_lib_pch STATIC ${PROJECT_SOURCE_DIR}/cmake/pch/pch_donor.cpp)
  target_link_libraries(korvel_lib_pch PRIVATE korvel_warnings Qt6::Core QCoro6::Core korvel_platform_json)
  set_target_properties(korvel_lib_pch PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_precompile_headers(korvel_lib_pch PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch/library_pch.h)
  # The same for the libraries on Qt Widgets, with the GUI headers that they all parse.
  add_library(korvel_widgets_pch STATIC ${PROJECT_SOURCE_DIR}/cmake/pch/pch_donor.cpp)
  target_link_libraries(korvel_widgets_pch PRIVATE korvel_warnings Qt6::Widgets QCoro6::Core nlohmann_json::nlohmann_json)
  set_target_properties(korvel_widgets_pch PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_precompile_headers(korvel_widgets_pch PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch/widgets_pch.h)
endif()

# Most targets have nothing for moc, and their generated moc unit is empty; with the shared
# precompiled header loaded it still cost seconds of compiling per target.
function(korvel_moc_unit_without_pch target)
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
                              PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# korvel_reuse_pch(<target> <donor>)
# The target compiles over the donor's precompiled header of third-party headers.
function(korvel_reuse_pch target donor)
  target_precompile_headers(${target} REUSE_FROM ${donor})
  if(donor STREQUAL "korvel_lib_pch")
    # The header declares the JSON parser and writer as compiled there (json_instances.h).
    target_link_libraries(${target} PRIVATE korvel_platform_json)
  endif()
  korvel_moc_unit_without_pch(${target})
  # CMake adds -Winvalid-pch to every user: a header GCC cannot use is reported, not parsed again.
  if(CCACHE_PROGRAM)
    # Lets ccache see the header through the preprocessed text and so cache its users.
    target_compile_options(${target} PRIVATE -fpch-preprocess)
  endif()
endfunction()

# korvel_unity_batches(<target> [<batch size>])
# The target's sources compile in batches (default 8): shared headers are parsed and their
# templates instantiated once per batch, not per file.
# A size that leaves a last batch of a source or two makes that batch pay for them all again;
# such targets take a size that fits their sources in one batch fewer.
function(korvel_unity_batches target)
  set(batch 8)
  if(ARGC GREATER 1 AND ARGV1)
    set(batch ${ARGV1})
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
  # In a batch each source counts as an included header, so GCC would report every coroutine
  # frame that holds one of its lambdas or anonymous types.
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
endfunction()

# korvel_unity_sources(<target> [<batch size>])
# With KORVEL_UNITY_LIBS, unity batches for targets made with plain add_library/add_executable;
# only for sources that keep their private names apart.
function(korvel_unity_sources target)
  if(KORVEL_UNITY_LIBS)
    korvel_unity_batches(${target} ${ARGN})
  endif()
endfunction()

# A unity batch of a group, or of the largest test executables, takes up to 4 GB to compile in
# any preset; their batch sizes are chosen to keep it so, as a single batch of the screens took
# 9 GB at -O3. At most one such unit per 5 GiB of the machine's memory compiles at a time, so that
# a small machine does not swap. korvel_memory_heavy(<target>) puts a target's units among them,
# with unity batches only: one source alone is small.
cmake_host_system_information(RESULT korvel_memory_mib QUERY TOTAL_PHYSICAL_MEMORY)
math(EXPR korvel_heavy_jobs "${korvel_memory_mib} / 5120")
if(korvel_heavy_jobs LESS 1)
  set(korvel_heavy_jobs 1)
endif()
set_property(GLOBAL APPEND PROPERTY JOB_POOLS korvel_heavy=${korvel_heavy_jobs})
function(korvel_memory_heavy target)
  get_target_property(unity ${target} UNITY_BUILD)
  if(unity)
    set_property(TARGET ${target} PROPERTY JOB_POOL_COMPILE korvel_heavy)
  endif()
endfunction()

# korvel_group_batches(<group> <batch size or empty>)
# A group compiles in one batch, whatever the number of sources, unless given a batch size.
function(korvel_group_batches group batch)
  if(NOT batch)
    set(batch 100000)
  endif()
  korvel_unity_batches(${group} ${batch})
  korvel_memory_heavy(${group})
endfunction()

# korvel_library_defaults(<library> <widgets> <pch>)
# What every static library made here has: the tree as its include root, the warnings, code that
# can go into a shared library, and a precompiled header: <pch> if given, else the shared one of
# its kind (with the GUI headers when <widgets> is true).
function(korvel_library_defaults target widgets pch)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE korvel_warnings)
  # KORVEL_WIDGETS lets the benches of a widget library find the header that they can reuse.
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON KORVEL_WIDGETS "${widgets}")
  korvel_moc_unit_without_pch(${target})
  if(pch)
    target_precompile_headers(${target} PRIVATE ${pch})
  elseif(KORVEL_LIB_PCH)
    if(widgets)
      korvel_reuse_pch(${target} korvel_widgets_pch)
    else()
      korvel_reuse_pch(${target} korvel_lib_pch)
    endif()
  endif()
endfunction()

# korvel_library_group(<group> [WIDGETS] [BATCH <n>] MEMBERS <library>...)
# With KORVEL_UNITY_LIBS, the member libraries compile as one library, <group>, in one unity
# batch: what they share (the models' headers, the records' and JSON templates, the coroutine
# machinery) is parsed and instantiated once rather than once per library, which made the
# app's four core libraries a quarter cheaper. Each member keeps its name as an interface library
# on the group, so its users link it as before. Without unity batches every member is a library
# of its own, whose link dependencies the tests then check. Call it before the members are made.
# WIDGETS: the group compiles over the widget libraries' header, and may hold such libraries.
# BATCH: batches of <n> sources instead of one, for a group whose one batch would need more than
# 4 GB to compile (korvel_memory_heavy).
function(korvel_library_group group)
  cmake_parse_arguments(ARG "WIDGETS" "BATCH" "MEMBERS" ${ARGN})
  if(NOT KORVEL_UNITY_LIBS)
    return()
  endif()
  add_library(${group} STATIC)
  korvel_library_defaults(${group} "${ARG_WIDGETS}" "")
  korvel_group_batches(${group} "${ARG_BATCH}")
  foreach(member IN LISTS ARG_MEMBERS)
    set_property(GLOBAL PROPERTY KORVEL_GROUP_OF_${member} ${group})
  endforeach()
  set_property(GLOBAL PROPERTY KORVEL_MEMBERS_OF_${group} ${ARG_MEMBERS})
endfunction()

# korvel_add_library(<target> [UNITY] [WIDGETS] SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...]
#                    [DEFINITIONS ...] [PCH ...] [UNITY_BATCH <n>])
# UNITY: with KORVEL_UNITY_LIBS, the sources compile in batches of <n> (default 8); only for
# libraries whose sources keep their private names apart. WIDGETS: a library on Qt Widgets,
# which reuses the precompiled header that holds the GUI headers too. DEFINITIONS: private
# compile definitions. A member of a group (korvel_library_group) adds its sources to the group.
function(korvel_add_library target)
  cmake_parse_arguments(ARG "UNITY;WIDGETS" "UNITY_BATCH" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS;DEFINITIONS;PCH" ${ARGN})
  get_property(group GLOBAL PROPERTY KORVEL_GROUP_OF_${target})
  if(group)
    get_target_property(widgets ${group} KORVEL_WIDGETS)
    if(NOT ARG_UNITY OR ARG_PCH OR (ARG_WIDGETS AND NOT widgets))
      message(FATAL_ERROR "${target}: a member of ${group} must be a UNITY library on the group's header")
    endif()
    # The group must not link itself through a member's name.
    get_property(members GLOBAL PROPERTY KORVEL_MEMBERS_OF_${group})
    foreach(list IN ITEMS ARG_PUBLIC_LIBS ARG_PRIVATE_LIBS)
      if(${list})
        list(REMOVE_ITEM ${list} ${members})
      endif()
    endforeach()
    target_sources(${group} PRIVATE ${ARG_SOURCES})
    target_link_libraries(${group} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
    target_compile_definitions(${group} PRIVATE ${ARG_DEFINITIONS})
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ${group})
    set_target_properties(${target} PROPERTIES KORVEL_WIDGETS "${widgets}")
    return()
  endif()
  add_library(${target} STATIC ${ARG_SOURCES})
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  target_compile_definitions(${target} PRIVATE ${ARG_DEFINITIONS})
  korvel_library_defaults(${target} "${ARG_WIDGETS}" "${ARG_PCH}")
  if(ARG_UNITY)
    korvel_unity_sources(${target} ${ARG_UNITY_BATCH})
  endif()
endfunction()

# The tests of the libraries that read outside input (records, files, the core's socket, the
# panel's answers), groups and members alike. CTest labels them `input`: CI builds and runs them
# under the sanitizers (the sanitize-input presets) and leaves them out of its ci pass
# (KORVEL_INPUT_TESTS off).
set(KORVEL_INPUT_TEST_TARGETS korvel_app_tests korvel_app_models_tests korvel_app_common_tests korvel_app_database_tests
    korvel_app_core_tests tarn_api_tests panelkit_tests panelkit_standin_tests korvel_standin_tests
    korvel_standin_panel_tests)

# Whether the test executable or group <name> is made here.
function(korvel_builds_test name variable)
  set(${variable} TRUE PARENT_SCOPE)
  if(NOT KORVEL_BUILD_TESTS OR (NOT KORVEL_INPUT_TESTS AND name IN_LIST KORVEL_INPUT_TEST_TARGETS))
    set(${variable} FALSE PARENT_SCOPE)
  endif()
endfunction()

# korvel_test_group(<group> [BATCH <n>] [BY_SOURCE] MEMBERS <test>...)
# With KORVEL_UNITY_TESTS, the member tests compile into one executable, <group>, in one unity
# batch (or batches of <n>, as for korvel_library_group), for the same reason as
# korvel_library_group: the four core libraries' tests took 29 % less that way. Each member
# keeps its name and its tests' names: a link of that name beside the executable runs the tests
# whose sources lie in the member's folder (area_main.cpp), and CTest finds them through it.
# BY_SOURCE: for members that share a folder, each link runs the tests of its member's own
# sources instead.
function(korvel_test_group group)
  cmake_parse_arguments(ARG "BY_SOURCE" "BATCH" "MEMBERS" ${ARGN})
  korvel_builds_test(${group} builds)
  if(NOT builds OR NOT KORVEL_UNITY_TESTS)
    return()
  endif()
  add_executable(${group} ${PROJECT_SOURCE_DIR}/platform/testsupport/area_main.cpp)
  target_link_libraries(${group} PRIVATE korvel_warnings korvel_testsupport GTest::gtest GTest::gmock)
  if(TARGET korvel_test_pch)
    korvel_reuse_pch(${group} korvel_test_pch)
  endif()
  korvel_group_batches(${group} "${ARG_BATCH}")
  set_target_properties(${group} PROPERTIES KORVEL_AREAS_BY_SOURCE "${ARG_BY_SOURCE}")
  korvel_test_paths(${group})
  target_compile_definitions(${group} PRIVATE
    "KORVEL_TEST_AREAS=\"$<JOIN:$<TARGET_PROPERTY:${group},KORVEL_TEST_AREAS>,|>\"")
  foreach(member IN LISTS ARG_MEMBERS)
    set_property(GLOBAL PROPERTY KORVEL_GROUP_OF_${member} ${group})
    add_custom_command(TARGET ${group} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE_NAME:${group}> $<TARGET_FILE_DIR:${group}>/${member})
  endforeach()
  string(JOIN "|" members ${ARG_MEMBERS})
  add_test(NAME platform/testsupport/test_group.${group}
    COMMAND ${CMAKE_COMMAND} -DGROUP=$<TARGET_FILE:${group}> -DMEMBERS=${members}
            -P ${PROJECT_SOURCE_DIR}/platform/testsupport/check_test_group.cmake)
  set_tests_properties(platform/testsupport/test_group.${group} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  if(group IN_LIST KORVEL_INPUT_TEST_TARGETS)
    set_tests_properties(platform/testsupport/test_group.${group} PROPERTIES LABELS input)
  endif()
endfunction()

# korvel_compiling_target(<library or test> <variable>)
# The target that compiles the sources of a library or test: its group, when it is in one. Add
# sources, libraries and definitions to that one.
function(korvel_compiling_target name variable)
  get_property(group GLOBAL PROPERTY KORVEL_GROUP_OF_${name})
  if(group AND TARGET ${group})
    set(${variable} ${group} PARENT_SCOPE)
  else()
    set(${variable} ${name} PARENT_SCOPE)
  endif()
endfunction()

# korvel_add_test(<target> PREFIX <package/folder/> SOURCES ... LIBS ... [PCH_FROM <target>|NONE]
#                  [UNITY_BATCH <n>] [SHARDS <n>])
# One executable per package or subsystem; names in CTest carry where the code lives.
# With SHARDS, CTest runs the tests in <n> processes (<prefix>shard-<k>-of-<n>, gtest's own
# sharding) instead of one a test: for the many tests of one kind whose process start costs more
# than their body (the screens entry's pages). One of them alone: the executable's --gtest_filter.
# By default the test reuses the precompiled third-party headers of korvel_test_pch. With
# KORVEL_UNITY_TESTS, its sources compile <n> to a translation unit (default 8): the shared
# headers are then parsed and their templates instantiated once per batch, not per file.
# A member of a group (korvel_test_group) adds its sources to the group's executable instead.
function(korvel_add_test target)
  korvel_builds_test(${target} builds)
  if(NOT builds)
    return()
  endif()
  cmake_parse_arguments(ARG "" "PREFIX;PCH_FROM;UNITY_BATCH;SHARDS" "SOURCES;LIBS" ${ARGN})
  if(ARG_SHARDS)
    set_property(GLOBAL PROPERTY KORVEL_SHARDS_OF_${target} ${ARG_SHARDS})
  endif()
  korvel_compiling_target(${target} group)
  if(NOT group STREQUAL target)
    if(ARG_PCH_FROM)
      message(FATAL_ERROR "${target}: a member of ${group} shares the tests' precompiled header")
    endif()
    target_sources(${group} PRIVATE ${ARG_SOURCES})
    target_link_libraries(${group} PRIVATE ${ARG_LIBS})
    # The member's link name and folder (or its sources), for area_main.cpp.
    set(area "/${ARG_PREFIX}")
    get_target_property(bySource ${group} KORVEL_AREAS_BY_SOURCE)
    if(bySource)
      set(area)
      foreach(source IN LISTS ARG_SOURCES)
        if(source MATCHES "\\.cpp$")
          cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
          cmake_path(RELATIVE_PATH source BASE_DIRECTORY ${PROJECT_SOURCE_DIR})
          list(APPEND area /${source})
        endif()
      endforeach()
      string(JOIN "," area ${area})
    endif()
    set_property(TARGET ${group} APPEND PROPERTY KORVEL_TEST_AREAS "${target}=${area}")
    add_executable(${target} IMPORTED GLOBAL)
    set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${target})
    korvel_discover_tests(${target} ${ARG_PREFIX})
    return()
  endif()
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE korvel_warnings korvel_testsupport ${ARG_LIBS} GTest::gtest GTest::gmock)
  if(NOT ARG_PCH_FROM AND TARGET korvel_test_pch)
    set(ARG_PCH_FROM korvel_test_pch)
  endif()
  if(ARG_PCH_FROM AND NOT ARG_PCH_FROM STREQUAL "NONE")
    korvel_reuse_pch(${target} ${ARG_PCH_FROM})
  endif()
  if(KORVEL_UNITY_TESTS)
    korvel_unity_batches(${target} ${ARG_UNITY_BATCH})
  endif()
  korvel_discover_tests(${target} ${ARG_PREFIX})
  korvel_test_paths(${target})
endfunction()

# Where tests find checked-in data and the shared fixtures (which may be absent).
function(korvel_test_paths target)
  target_compile_definitions(${target} PRIVATE
    KORVEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    KORVEL_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/../shared/fixtures")
endfunction()

function(korvel_discover_tests target prefix)
  set(labels)
  if(target IN_LIST KORVEL_INPUT_TEST_TARGETS)
    set(labels LABELS input)
  endif()
  get_property(shards GLOBAL PROPERTY KORVEL_SHARDS_OF_${target})
  if(shards)
    math(EXPR last "${shards} - 1")
    foreach(shard RANGE ${last})
      math(EXPR number "${shard} + 1")
      set(name "${prefix}shard-${number}-of-${shards}")
      add_test(NAME ${name} COMMAND $<TARGET_FILE:${target}>)
      set_tests_properties(${name} PROPERTIES ${labels}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${shard}")
    endforeach()
    return()
  endif()
  gtest_discover_tests(${target}
    TEST_PREFIX "${prefix}"
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${labels})
endfunction()

# What the benches share, compiled once rather than in each of them.
if(KORVEL_BUILD_BENCH)
  add_library(korvel_bench_support STATIC ${PROJECT_SOURCE_DIR}/bench/ratio_reporter.cpp)
  target_include_directories(korvel_bench_support PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(korvel_bench_support PUBLIC benchmark::benchmark PRIVATE korvel_warnings)
  set_target_properties(korvel_bench_support PROPERTIES POSITION_INDEPENDENT_CODE ON)
endif()

# korvel_add_benches(<target> SOURCES ... LIBS ...)
# The benches of an area share one executable, in one unity batch with KORVEL_UNITY_LIBS, so
# that their headers compile once (see bench/entry.h). Each bench keeps its name, the stem of its
# source: a link beside the executable, and a target that builds it. The executable reuses the
# libraries' precompiled header, as it compiles with their flags; that of the widget libraries
# when it links one marked WIDGETS. The test support's extra defines touch neither header, and
# -Winvalid-pch would tell if one did.
function(korvel_add_benches target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${PROJECT_SOURCE_DIR}/bench/bench_main.cpp ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE korvel_warnings ${ARG_LIBS} korvel_bench_support benchmark::benchmark)
  korvel_unity_sources(${target} 64)
  foreach(source IN LISTS ARG_SOURCES)
    cmake_path(GET source STEM bench)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE_NAME:${target}> $<TARGET_FILE_DIR:${target}>/${bench})
    add_custom_target(${bench})
    add_dependencies(${bench} ${target})
  endforeach()
  if(NOT TARGET korvel_lib_pch)
    return()
  endif()
  set(pch korvel_lib_pch)
  foreach(lib IN LISTS ARG_LIBS)
    if(TARGET ${lib})
      get_target_property(widgets ${lib} KORVEL_WIDGETS)
      if(widgets)
        set(pch korvel_widgets_pch)
        break()
      endif()
    endif()
  endforeach()
  korvel_reuse_pch(${target} ${pch})
endfunction()

# korvel_soname_of(<out> <target>)
# The soname of the shared library behind the imported `target`, for a library that the program
# opens itself when first needed rather than links.
function(korvel_soname_of out target)
  get_target_property(libraries ${target} INTERFACE_LINK_LIBRARIES)
  # An imported library names its file itself.
  get_target_property(location ${target} IMPORTED_LOCATION)
  if(location)
    list(APPEND libraries ${location})
  endif()
  foreach(library IN LISTS libraries)
    if(library MATCHES "\\.so")
      execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${library} OUTPUT_VARIABLE dump ERROR_QUIET)
      if(dump MATCHES "SONAME +([^\n]+)")
        set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
  message(FATAL_ERROR "${target}: no shared library with a soname among ${libraries}")
endfunction()

# korvel_skip_idle_moc(<dir>)
# Turns AUTOMOC off on the targets under <dir> that have nothing for moc: each such target would
# still run a scan and compile an empty unit. moc looks at a target's sources and at the header
# of the same name beside each, so that is what is read here; a miss fails the link loudly.
function(korvel_skip_idle_moc dir)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    korvel_skip_idle_moc(${sub})
  endforeach()
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(automoc ${target} AUTOMOC)
    get_target_property(type ${target} TYPE)
    if(NOT automoc OR type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(files)
    foreach(source IN LISTS sources)
      if(source MATCHES "^\\$<")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE path)
      cmake_path(REPLACE_EXTENSION path LAST_ONLY ".h" OUTPUT_VARIABLE header)
      list(APPEND files ${path} ${header})
    endforeach()
    set(needs_moc FALSE)
    foreach(file IN LISTS files)
      if(EXISTS ${file})
        file(STRINGS ${file} hits REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE|Q_PLUGIN_METADATA|#include [\"<](moc_[^\">]*|[^\">]*\\.moc)[\">]" LIMIT_COUNT 1)
        if(hits)
          set(needs_moc TRUE)
          break()
        endif()
      endif()
    endforeach()
    if(NOT needs_moc)
      set_target_properties(${target} PROPERTIES AUTOMOC OFF)
    endif()
  endforeach()
endfunction()

# The command that runs a test on a screen of its own under xvfb-run (empty without xvfb-run).
# xvfb-run -a takes the first display number that has no lock file, so two tests started at once
# could both take it and one fail to start its server: each test starts its search at a number of
# its own, ten apart.
find_program(XVFB_RUN xvfb-run)
function(korvel_xvfb_command out screen)
  if(NOT XVFB_RUN)
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  get_property(next GLOBAL PROPERTY KORVEL_XVFB_NEXT_DISPLAY)
  if(NOT next)
    set(next 140)
  endif()
  math(EXPR after "${next} + 10")
  set_property(GLOBAL PROPERTY KORVEL_XVFB_NEXT_DISPLAY ${after})
  set(${out} ${XVFB_RUN} -a -n ${next} -s "-screen 0 ${screen}" PARENT_SCOPE)
endfunction()

# Runs the zub-player program with its information options and a few failures,
# and checks what it prints, its exit codes and the build-id line in its file.
#   cmake -DPLAYER=<zub-player> -DWORK_DIR=<scratch folder> -P program_test.cmake

set(failures 0)
# check(<message> <condition>...): the condition as separate arguments, as if() takes it.
macro(check message)
  if(NOT (${ARGN}))
    message(SEND_ERROR "${message}")
    math(EXPR failures "${failures} + 1")
  endif()
endmacro()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/empty")

# run(<name> args...): sets <name>_out, <name>_err, <name>_rc; runs in an empty folder.
function(run name)
  execute_process(COMMAND "${PLAYER}" ${ARGN}
                  WORKING_DIRECTORY "${WORK_DIR}/empty"
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  set(${name}_out "${out}" PARENT_SCOPE)
  set(${name}_err "${err}" PARENT_SCOPE)
  set(${name}_rc "${rc}" PARENT_SCOPE)
endfunction()

set(help_text "zub-player 0.1.5\nusage: zub-player [project-folder]\n")
foreach(option --help -h)
  run(help ${option})
  check("${option}: exit code ${help_rc}" help_rc EQUAL 0)
  check("${option} printed [${help_out}]" help_out STREQUAL help_text)
endforeach()

foreach(option --version -V)
  run(version ${option})
  check("${option}: exit code ${version_rc}" version_rc EQUAL 0)
  check("${option} printed [${version_out}]" version_out STREQUAL "zub-player 0.1.5\n")
endforeach()

# Only the first argument is an information option: this is the folder "--HELP".
run(cased --HELP)
check("--HELP: exit code ${cased_rc}" cased_rc EQUAL 1)

run(id --build-id)
check("--build-id: exit code ${id_rc}" id_rc EQUAL 0)
check("--build-id printed [${id_out}]" id_out MATCHES "^[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]\n$")
string(STRIP "${id_out}" id)

# The program file holds the marker exactly once, followed by the printed digits.
file(STRINGS "${PLAYER}" marked REGEX "zub-build-id:")
set(count 0)
set(digits "")
foreach(s ${marked})
  string(REGEX MATCHALL "zub-build-id:[0-9a-f]*" found "${s}")
  foreach(f ${found})
    math(EXPR count "${count} + 1")
    string(SUBSTRING "${f}" 13 16 digits)
  endforeach()
endforeach()
check("the program holds zub-build-id: ${count} times" count EQUAL 1)
check("the program holds zub-build-id:${digits}, --build-id printed ${id}" digits STREQUAL id)

# The trust slot's marker stands once in the program, at the slot the export fills.
file(STRINGS "${PLAYER}" slot_lines REGEX "ZUB-TRUST-SLOT:1")
set(slots 0)
foreach(s ${slot_lines})
  string(REGEX MATCHALL "ZUB-TRUST-SLOT:1" found "${s}")
  list(LENGTH found n)
  math(EXPR slots "${slots} + ${n}")
endforeach()
check("the program holds ZUB-TRUST-SLOT:1 ${slots} times" slots EQUAL 1)

run(protection --protection)
check("--protection printed [${protection_out}]" protection_rc EQUAL 0 AND protection_out STREQUAL "standard\n")

# No project in the default places: the no-project line and exit code 2, nothing else.
run(none)
check("no project: exit code ${none_rc}" none_rc EQUAL 2)
check("no project printed [${none_err}]" none_err STREQUAL "zub-player: no project found. Pass a folder containing zub.project.\n")
check("no project printed on stdout [${none_out}]" "x${none_out}" STREQUAL "x")

# A folder argument that holds no project fails with the prefix and exit code 1;
# a later --help is not an information option.
run(missing "${WORK_DIR}/nowhere" --help)
check("missing folder: exit code ${missing_rc}" missing_rc EQUAL 1)
check("missing folder printed [${missing_err}]" missing_err MATCHES "zub-player: reading [^\n]*nowhere: ")
check("missing folder logged [${missing_err}]" missing_err MATCHES "error zub_player: reading [^\n]*nowhere: ")
check("missing folder printed on stdout [${missing_out}]" "x${missing_out}" STREQUAL "x")

run(frames --frames 10)
check("--frames 10 without --screenshot: exit code ${frames_rc}" frames_rc EQUAL 1)
check("--frames 10 printed [${frames_err}]" frames_err MATCHES "zub-player: reading --frames")

run(shot --screenshot out.png)
check("screenshot without project: exit code ${shot_rc}" shot_rc EQUAL 1)
check("screenshot without project printed [${shot_err}]" shot_err STREQUAL "zub-player: no project found\n")

# A folder name after the screenshot path is no folder argument: the default places are searched.
run(shot_folder --screenshot out.png "${WORK_DIR}/broken")
check("screenshot path then folder: exit code ${shot_folder_rc}" shot_folder_rc EQUAL 1)
check("screenshot path then folder printed [${shot_folder_err}]" shot_folder_err STREQUAL "zub-player: no project found\n")

# A broken zub.project names the file and the offending line.
file(MAKE_DIRECTORY "${WORK_DIR}/broken")
file(WRITE "${WORK_DIR}/broken/zub.project" "[display]\nwidth = 1.5\n")
run(broken "${WORK_DIR}/broken")
check("broken zub.project: exit code ${broken_rc}" broken_rc EQUAL 1)
check("broken zub.project printed [${broken_err}]" broken_err MATCHES "zub-player: parsing .*broken/zub.project: TOML parse error at line 2")

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} check(s) failed")
endif()

# Writes OUTPUT, a C++ source defining morvath::programVersion(): PROJECT_VERSION, plus a blank
# and `git describe` when SOURCE_DIR is a git checkout. Run at every build (not only at
# configure time), so that a new commit shows without a new cmake run; the file is rewritten
# only when its text changes, so an unchanged version recompiles nothing. A source tree without
# .git (a release tarball) or a machine without git gives the project version alone.
set(version "${PROJECT_VERSION}")
if(EXISTS "${SOURCE_DIR}/.git")
  find_program(GIT_EXECUTABLE git)
  if(GIT_EXECUTABLE)
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" describe --always --dirty --tags
      OUTPUT_VARIABLE description OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE failed ERROR_QUIET)
    if(NOT failed AND description)
      set(version "${version} ${description}")
    endif()
  endif()
endif()
set(text "// Written by cmake/WriteVersion.cmake at build time.\n#include \"Version.h\"\n\nconst char* morvath::programVersion() { return \"${version}\"; }\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
endif()
if(NOT previous STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()

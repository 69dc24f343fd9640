# Writes velmofax_version.h: the project's version and, in a git checkout of the sources, the
# commit ("-dirty" when the checkout has changes). Run at every build (cmake -P), it replaces the
# header only when the text changes, so a build without changes recompiles nothing. Sources
# without git (a release tarball) get the version alone.
#   -DSOURCE_DIR=... -DOUTPUT=... -DVERSION=...
set(commit "")
find_program(git_program git)
if(git_program)
    execute_process(COMMAND ${git_program} -C ${SOURCE_DIR} rev-parse --show-toplevel
                    OUTPUT_VARIABLE top RESULT_VARIABLE failed
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    # Only our own checkout counts, not a repository the sources happen to be unpacked in.
    if(NOT failed)
        file(REAL_PATH "${top}" top)
        file(REAL_PATH "${SOURCE_DIR}" source)
    endif()
    if(NOT failed AND top STREQUAL source)
        execute_process(COMMAND ${git_program} -C ${SOURCE_DIR} rev-parse --short=12 HEAD
                        OUTPUT_VARIABLE commit RESULT_VARIABLE failed
                        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        if(failed)
            set(commit "")
        else()
            execute_process(COMMAND ${git_program} -C ${SOURCE_DIR} diff --quiet HEAD --
                            RESULT_VARIABLE modified ERROR_QUIET)
            if(modified)
                string(APPEND commit "-dirty")
            endif()
        endif()
    endif()
endif()

if(commit)
    set(text "${VERSION} (commit ${commit})")
else()
    set(text "${VERSION}")
endif()
set(header "#pragma once
// Written by the build (cmake/write_version_header.cmake).
#define VELMOFAX_VERSION \"${VERSION}\"
#define VELMOFAX_COMMIT \"${commit}\"
#define VELMOFAX_VERSION_TEXT \"${text}\"
")
if(EXISTS ${OUTPUT})
    file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL header)
    file(WRITE ${OUTPUT} "${header}")
endif()

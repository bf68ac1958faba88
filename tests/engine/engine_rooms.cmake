# SPDX-FileCopyrightText: 2026 The Norvane developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Checks that the engine's includes run only downwards: a file may include
# its own room and the rooms listed before it, the model and Qt, never a
# room after its own nor anything above the engine. Also fails on a source
# file left in the engine's top folder.
#   cmake -DSRC=<repo>/src -P engine_rooms.cmake
set(rooms base ffmpeg reader plan output report batch)

file(GLOB loose "${SRC}/engine/*.h" "${SRC}/engine/*.cpp")
set(errors "")
foreach(path IN LISTS loose)
    string(APPEND errors "${path}: an engine file outside every room\n")
endforeach()

list(LENGTH rooms room_count)
math(EXPR last "${room_count} - 1")
foreach(index RANGE ${last})
    list(GET rooms ${index} room)
    file(GLOB files "${SRC}/engine/${room}/*.h" "${SRC}/engine/${room}/*.cpp")
    if(NOT files)
        string(APPEND errors "engine/${room}: an empty room\n")
    endif()
    foreach(path IN LISTS files)
        file(STRINGS "${path}" includes REGEX "^#include \"")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" target "${line}")
            if(target MATCHES "^(controller|cli|ui|desktop)/")
                string(APPEND errors "${path}: includes ${target}, above the engine\n")
            elseif(target MATCHES "^engine/([a-z]+)/")
                set(other "${CMAKE_MATCH_1}")
                list(FIND rooms "${other}" other_index)
                if(other_index EQUAL -1)
                    string(APPEND errors "${path}: includes ${target}, in no room\n")
                elseif(other_index GREATER index)
                    string(APPEND errors "${path}: includes ${target}, a room above ${room}\n")
                endif()
            elseif(target MATCHES "^engine/")
                string(APPEND errors "${path}: includes ${target}, in no room\n")
            elseif(NOT target MATCHES "/" AND NOT EXISTS "${SRC}/engine/${room}/${target}")
                string(APPEND errors "${path}: includes ${target}, not in its room\n")
            endif()
        endforeach()
    endforeach()
endforeach()

if(errors)
    message(FATAL_ERROR "${errors}")
endif()

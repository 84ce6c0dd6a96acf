# Fails when a source folder includes a folder above its floor, when a unit of db/ includes a unit
# above it there, or when a floor below the windows names a Qt module header of the window toolkit
# (a plain widget header does not compile there).
#   cmake -DROOT=<source folder> -P layers.cmake
set(allowed_app "app;settings;checklists;his;db;base")
set(allowed_settings "settings;his;db;base")
set(allowed_checklists "checklists;his;db;base")
set(allowed_his "his;db;base")
set(allowed_db "db;base")
set(allowed_base "base")
set(plain_floors "his;db;base")
# The units of db/ from the bottom up: the values, the statement texts, one connection, the work
# sent early on it, the data module that holds the connections, the reads sent ahead, the checks
# of a write, the query functions. A unit includes only those before it; a new unit takes its place
# here.
set(db_units SqlValue DataPacket SessionValues Statements SqlLiteral ResultPacket ServerCertificate ConnectionTls ClientDataSet
    DataSetModel DbConnection EarlyWork TDSDM ReadAhead WriteCheck QueryLayer)

set(faults "")
foreach(folder app settings checklists his db base)
    file(GLOB files "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp")
    foreach(file ${files})
        file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include")
        foreach(line ${lines})
            if(line MATCHES "#[ \t]*include[ \t]+\"([A-Za-z_]+)/")
                list(FIND allowed_${folder} "${CMAKE_MATCH_1}" at)
                if(at EQUAL -1)
                    string(APPEND faults "\n  ${folder}/ includes ${CMAKE_MATCH_1}/: ${file}: ${line}")
                endif()
            endif()
            if(folder STREQUAL "db" AND line MATCHES "#[ \t]*include[ \t]+\"db/([A-Za-z_]+)\\.h\"")
                set(included "${CMAKE_MATCH_1}")
                get_filename_component(unit "${file}" NAME_WE)
                list(FIND db_units "${unit}" unit_at)
                list(FIND db_units "${included}" included_at)
                if(unit_at EQUAL -1)
                    string(APPEND faults "\n  db/${unit} has no place in db_units (tests/layers.cmake)")
                elseif(included_at GREATER unit_at OR included_at EQUAL -1)
                    string(APPEND faults "\n  db/${unit} includes db/${included}, which is above it: ${file}")
                endif()
            endif()
            list(FIND plain_floors "${folder}" plain)
            if(NOT plain EQUAL -1 AND line MATCHES "<Qt(Widgets|Gui)/")
                string(APPEND faults "\n  ${folder}/ names a window-toolkit header: ${file}: ${line}")
            endif()
        endforeach()
    endforeach()
endforeach()
if(faults)
    message(FATAL_ERROR "Includes that break the floors:${faults}")
endif()
message(STATUS "Every include stays on its floor or below.")

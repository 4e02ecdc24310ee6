# Configures the source tree SOURCE in scratch folders under WORK without GoogleTest, as
# an installed package and as a source folder, and checks that each configuration fails
# with a message naming the package to install and the way to build the tool alone. Run by
# CTest with cmake -P, with CXX the compiler.

cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/ScriptSupport.cmake)

file(REMOVE_RECURSE ${WORK})
# case | configure arguments | what the message names
foreach(missing
        "installed|-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON|apt install libgtest-dev"
        "sources|-DQUORVEX_GTEST_SOURCE_DIR=${WORK}/no-googletest|apt install googletest")
    string(REPLACE "|" ";" missing "${missing}")
    list(GET missing 0 case)
    list(GET missing 1 argument)
    list(GET missing 2 package)
    run(out failure ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}/${case} -G Ninja
        -DCMAKE_CXX_COMPILER=${CXX} -DQUORVEX_INSTALL=OFF ${argument})
    string(REGEX REPLACE "\n +" " " out "${out}")
    foreach(expected "${package}" "the tool preset (cmake --preset tool)"
                     "-DQUORVEX_BUILD_TESTS=OFF")
        string(FIND "${out}" "${expected}" at)
        if(at EQUAL -1)
            fail("without GoogleTest (${case}) the message does not name '${expected}':\n${out}")
        endif()
    endforeach()
endforeach()

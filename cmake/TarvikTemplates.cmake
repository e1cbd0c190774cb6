# The shipped report templates (resources/fr_forms, their "uh/" variants included) are copied into fr_forms/ of
# the build folder, beside bin/, as an installation keeps them. Nothing else is written: the templates an operator
# edits in the designer live in the user's data folder, which no build touches.
#
# app/CMakeLists.txt calls tarvik_copy_templates when the build is configured; the same step runs alone as
#   cmake -DTEMPLATES_SOURCE=<resources/fr_forms> -DTEMPLATES_BUILD=<build folder> -P cmake/TarvikTemplates.cmake
function(tarvik_copy_templates source build)
    if(CMAKE_SCRIPT_MODE_FILE)
        file(GLOB_RECURSE templates RELATIVE ${source} ${source}/*.frf)
    else()
        file(GLOB_RECURSE templates CONFIGURE_DEPENDS RELATIVE ${source} ${source}/*.frf)
    endif()
    foreach(template IN LISTS templates)
        configure_file(${source}/${template} ${build}/fr_forms/${template} COPYONLY)
    endforeach()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED TEMPLATES_SOURCE AND DEFINED TEMPLATES_BUILD)
    tarvik_copy_templates(${TEMPLATES_SOURCE} ${TEMPLATES_BUILD})
endif()

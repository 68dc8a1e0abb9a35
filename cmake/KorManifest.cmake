# Application manifests for Windows programs. Without the supportedOS ids Windows (and Wine) report
# version 6.2 to the program, so every program we build carries one.
#   kor_embed_manifest(<target>)
# A target whose source folder has <target>.rc (KorSetup) gets that resource script, which embeds
# its own manifest; other programs (tests, helpers) get the same manifest with asInvoker, since
# they must not ask for elevation.
if(WIN32)
    enable_language(RC)
endif()

set(KOR_APP_MANIFEST ${CMAKE_CURRENT_LIST_DIR}/../apps/KorSetup/KorSetup.manifest)

function(kor_embed_manifest target)
    if(NOT WIN32)
        return()
    endif()
    get_target_property(src_dir ${target} SOURCE_DIR)
    if(EXISTS ${src_dir}/${target}.rc)
        target_sources(${target} PRIVATE ${src_dir}/${target}.rc)
        # windres looks up files named in the script along the include path.
        set_property(SOURCE ${src_dir}/${target}.rc APPEND PROPERTY INCLUDE_DIRECTORIES ${src_dir})
        return()
    endif()
    file(READ ${KOR_APP_MANIFEST} text)
    string(REPLACE "requireAdministrator" "asInvoker" text "${text}")
    string(REPLACE "Korvel.KorSetup" "Korvel.${target}" text "${text}")
    set(out ${CMAKE_CURRENT_BINARY_DIR}/manifest/${target})
    file(CONFIGURE OUTPUT ${out}/${target}.manifest CONTENT "${text}" @ONLY)
    file(CONFIGURE OUTPUT ${out}/${target}.rc CONTENT
        "#include <winuser.h>\nCREATEPROCESS_MANIFEST_RESOURCE_ID RT_MANIFEST \"${out}/${target}.manifest\"\n")
    target_sources(${target} PRIVATE ${out}/${target}.rc)
endfunction()

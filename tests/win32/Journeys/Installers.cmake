# Real installers for the journey tests, made at build time with Debian's tools: NSIS installers
# (makensis, 64-bit stubs) and 32-bit Windows Installer packages (wixl). They are built here rather
# than by the test because the test runs under Wine, where the Linux tools are out of reach.
find_program(KOR_MAKENSIS makensis REQUIRED)
find_program(KOR_WIXL wixl REQUIRED)

set(kor_journey_src ${CMAKE_CURRENT_LIST_DIR}/installers)
set(kor_journey_out ${CMAKE_BINARY_DIR}/tests/journeys)
file(MAKE_DIRECTORY ${kor_journey_out})
set(kor_journey_files)

# makensis works in the script's folder: every path it is given is absolute.
add_custom_command(OUTPUT ${kor_journey_out}/helper.exe
    COMMAND ${KOR_MAKENSIS} -V2 -DOUT=${kor_journey_out}/helper.exe ${kor_journey_src}/helper.nsi
    DEPENDS ${kor_journey_src}/helper.nsi ${kor_journey_src}/ledger.nsh
    COMMENT "makensis: helper.exe" VERBATIM)

# name | title | exit code | further defines
function(kor_journey_nsis name title exit)
    add_custom_command(OUTPUT ${kor_journey_out}/${name}.exe
        COMMAND ${KOR_MAKENSIS} -V2 -DOUT=${kor_journey_out}/${name}.exe -DID=${name} "-DTITLE=${title}"
                -DEXIT=${exit} ${ARGN} ${kor_journey_src}/installer.nsi
        DEPENDS ${kor_journey_src}/installer.nsi ${kor_journey_src}/ledger.nsh ${kor_journey_out}/helper.exe
        COMMENT "makensis: ${name}.exe" VERBATIM)
    set(kor_journey_files ${kor_journey_files} ${kor_journey_out}/${name}.exe PARENT_SCOPE)
endfunction()

kor_journey_nsis(tool "Journey Tool" 0 -DKEY=JourneyTool -DVERSION=1.2.3
                 -DHELPER=${kor_journey_out}/helper.exe)
kor_journey_nsis(fail "Journey Failing Driver" 1603 -DKEY=JourneyFail)
kor_journey_nsis(restart "Journey Restart Driver" 3010 -DKEY=JourneyRestart)

# name | product name | version | the product's, upgrade and component codes' common stem
function(kor_journey_msi name product version stem)
    add_custom_command(OUTPUT ${kor_journey_out}/${name}.msi
        COMMAND ${KOR_WIXL} -a x86 -o ${kor_journey_out}/${name}.msi --define=Id=${name} "--define=Name=${product}"
                --define=Version=${version} --define=ProductCode={${stem}1} --define=UpgradeCode={${stem}2}
                --define=ComponentGuid={${stem}3} --define=Folder=Journey_${name} ${kor_journey_src}/package.wxs
        WORKING_DIRECTORY ${kor_journey_src}
        DEPENDS ${kor_journey_src}/package.wxs ${kor_journey_src}/readme.txt
        COMMENT "wixl: ${name}.msi" VERBATIM)
    set(kor_journey_files ${kor_journey_files} ${kor_journey_out}/${name}.msi PARENT_SCOPE)
endfunction()

kor_journey_msi(msi "Journey Msi Tool" 2.0.5 7B0C5E61-3F0A-4E52-9C1B-2A55D3C0E10)
kor_journey_msi(manual "Journey Msi Manual" 3.1.0 7B0C5E61-3F0A-4E52-9C1B-2A55D3C0E20)

add_custom_target(kor_journey_installers DEPENDS ${kor_journey_files})

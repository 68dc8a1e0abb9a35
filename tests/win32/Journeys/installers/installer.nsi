; A silent installer. Defines: OUT (the file made), ID (its name in the ledger), TITLE, EXIT (its
; exit code); KEY and VERSION: an uninstall entry in the 64-bit registry view; HELPER: a program
; put in its folder and started, not waited for, as the installer's last step.
Unicode true
Target amd64-unicode
!include "ledger.nsh"

Name "${TITLE}"
OutFile "${OUT}"
SilentInstall silent
RequestExecutionLevel admin
InstallDir "$PROGRAMFILES64\${KEY}"

Section
    !insertmacro LedgerLine "start ${ID}"
    !ifdef VERSION
        SetRegView 64
        WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\${KEY}" "DisplayName" "${TITLE}"
        WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\${KEY}" "DisplayVersion" "${VERSION}"
        WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\${KEY}" "InstallLocation" "$INSTDIR"
    !endif
    !ifdef HELPER
        SetOutPath $INSTDIR
        File "/oname=helper.exe" "${HELPER}"
    !endif
    !insertmacro LedgerLine "end ${ID}"
    !ifdef HELPER
        Exec '"$INSTDIR\helper.exe"'
    !endif
    SetErrorLevel ${EXIT}
SectionEnd

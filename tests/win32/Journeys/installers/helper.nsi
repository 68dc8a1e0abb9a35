; The program an installer leaves running behind it: it stays for JOURNEY_HELPER_MS milliseconds
; (3000 without the variable) and then ends.
Unicode true
Target amd64-unicode
!include "ledger.nsh"

Name "Journey helper"
OutFile "${OUT}"
SilentInstall silent
RequestExecutionLevel user

Section
    !insertmacro LedgerLine "start helper"
    ReadEnvStr $0 JOURNEY_HELPER_MS
    StrCmp $0 "" 0 +2
    StrCpy $0 3000
    Sleep $0
    !insertmacro LedgerLine "end helper"
SectionEnd

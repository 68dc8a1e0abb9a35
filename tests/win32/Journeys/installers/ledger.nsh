; Appends a line to the ledger file that the JOURNEY_LEDGER environment variable names, so that a
; test can count the runs of every installer; without the variable nothing is written.
!macro LedgerLine TEXT
    Push $R1
    Push $R2
    ReadEnvStr $R1 JOURNEY_LEDGER
    StrCmp $R1 "" +5
    FileOpen $R2 $R1 a
    FileSeek $R2 0 END
    FileWrite $R2 "${TEXT}$\r$\n"
    FileClose $R2
    Pop $R2
    Pop $R1
!macroend

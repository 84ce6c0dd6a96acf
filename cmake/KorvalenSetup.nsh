; The setup program's own steps, included by CPack's NSIS script (WindowsPackage.cmake): the
; Windows it refuses, and the rights it gives on the program's folder. Read as UTF-8 (makensis
; -INPUTCHARSET UTF8), for the Thai message.
!include LogicLib.nsh
!include WinVer.nsh
!include x64.nsh

; The program needs 64-bit Windows 10 or later (Qt 6). Anything older is refused before anything
; is changed: with a window before its first page, silent (/S) as the first step of all.
Function korvalenRefuseOldWindows
  ${IfNot} ${RunningX64}
  ${OrIfNot} ${AtLeastWin10}
    MessageBox MB_OK|MB_ICONSTOP "โปรแกรมนี้ใช้ได้กับ Windows 10 ขึ้นไป ชนิด 64 บิต เท่านั้น เครื่องนี้จึงไม่ได้ติดตั้ง กรุณาแจ้งเจ้าหน้าที่ IT$\r$\n$\r$\nPP Special (Korvalen) needs 64-bit Windows 10 or later. Nothing was installed." /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
FunctionEnd
!define MUI_CUSTOMFUNCTION_GUIINIT korvalenRefuseOldWindows

Section "-Windows check"
  Call korvalenRefuseOldWindows
SectionEnd

; After the files are in place. The folder stops inheriting the rights of C:\ (where every
; signed-in user may change what is made below it): administrators and the system may change
; it, the users (S-1-5-32-545) read and run the program. The one file the users may change is
; the settings file, which the connection dialog writes; it is made, empty, when it is absent.
Function korvalenSetRights
  nsExec::ExecToLog '"$SYSDIR\icacls.exe" "$INSTDIR" /inheritance:r /grant:r *S-1-5-32-544:(OI)(CI)F *S-1-5-18:(OI)(CI)F *S-1-5-32-545:(OI)(CI)RX'
  Pop $0
  ${IfNot} ${FileExists} "$INSTDIR\KORVALEN-WIN32.INI"
    FileOpen $0 "$INSTDIR\KORVALEN-WIN32.INI" w
    FileClose $0
  ${EndIf}
  nsExec::ExecToLog '"$SYSDIR\icacls.exe" "$INSTDIR\KORVALEN-WIN32.INI" /grant *S-1-5-32-545:M'
  Pop $0
FunctionEnd

; The setup program's own steps, included by CPack's NSIS script (WindowsPackage.cmake): the
; Windows it refuses, the folders it refuses, the rights it sets on the program's folder, and the
; program started again after an update. Read as UTF-8 (makensis -INPUTCHARSET UTF8), for the
; Thai messages.
!include FileFunc.nsh
!include LogicLib.nsh
!include WinVer.nsh
!include x64.nsh

; Without /D= the program goes where the last install put it (CPack's script writes the folder
; into this key), so an update lands on the build it replaces, with its settings file.
InstallDirRegKey HKLM "Software\Korvalen\Korvalen" ""

; A root given with /D= reaches korvalenCheckFolder, which refuses it and says so (NSIS itself
; would put the default folder in its place without a word).
AllowRootDirInstall true

Var korvalenFresh ; 1: the folder held nothing of an earlier install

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

; Before any file is copied. Never a drive's root (its own rights would be taken from the whole
; drive) and never a folder with files of its own (whoever made them keeps the right to change
; the folder's rights); a folder of an earlier install, or one left with only its settings file,
; is taken.
Function korvalenCheckFolder
  StrCpy $korvalenFresh 1
  ${If} ${FileExists} "$INSTDIR\Korvalen.exe"
    StrCpy $korvalenFresh 0
    Return
  ${EndIf}
  StrCpy $3 $INSTDIR
  StrCpy $0 $3 "" 1
  StrCpy $1 $3 2
  ${If} $0 == ":\"
  ${OrIf} $0 == ":"
  ${OrIf} $1 == "\\"
  ${OrIf} $3 == ""
    StrCpy $2 "the root of a drive or a share"
    Call korvalenRefuseFolder
  ${EndIf}
  FindFirst $0 $1 "$INSTDIR\*.*"
  ${DoWhile} $1 != ""
    ${If} $1 != "."
    ${AndIf} $1 != ".."
    ${AndIf} $1 != "KORVALEN-WIN32.INI"
      FindClose $0
      StrCpy $2 "a folder with files of its own ($1)"
      Call korvalenRefuseFolder
    ${EndIf}
    FindNext $0 $1
  ${Loop}
  FindClose $0
FunctionEnd

; $3: the folder asked for; $2: why.
Function korvalenRefuseFolder
  MessageBox MB_OK|MB_ICONSTOP "ติดตั้งในโฟลเดอร์ $3 ไม่ได้ กรุณาเลือกโฟลเดอร์ใหม่ที่ว่างอยู่ หรือแจ้งเจ้าหน้าที่ IT$\r$\n$\r$\nPP Special (Korvalen) is not installed in $3: $2. Choose a new, empty folder. Nothing was installed." /SD IDOK
  SetOutPath "$TEMP" ; a folder in use as the working folder cannot be removed
  RMDir "$INSTDIR" ; only when empty: the one this setup program has just made
  SetErrorLevel 2
  Quit
FunctionEnd

; Before any file is copied, so that every file comes under the rights set here. The folder
; belongs to the administrators and stops inheriting the rights of its parent (on C:\ every
; signed-in user may change what is made below it): administrators and the system may change it,
; the users (S-1-5-32-545) read and run the program. The one file the users may change is the
; settings file, which the connection dialog writes; it is made, empty, when it is absent. Each
; step is checked: a failure stops the install, with nothing of it left in a fresh folder.
Function korvalenSetRights
  nsExec::ExecToLog '"$SYSDIR\icacls.exe" "$INSTDIR" /setowner *S-1-5-32-544 /T /C /Q'
  Pop $0
  ${If} $0 != 0
    Call korvalenRightsFailed
  ${EndIf}
  nsExec::ExecToLog '"$SYSDIR\icacls.exe" "$INSTDIR" /inheritance:r /grant:r *S-1-5-32-544:(OI)(CI)F *S-1-5-18:(OI)(CI)F *S-1-5-32-545:(OI)(CI)RX'
  Pop $0
  ${If} $0 != 0
    Call korvalenRightsFailed
  ${EndIf}
  ${IfNot} ${FileExists} "$INSTDIR\KORVALEN-WIN32.INI"
    FileOpen $0 "$INSTDIR\KORVALEN-WIN32.INI" w
    FileClose $0
  ${EndIf}
  nsExec::ExecToLog '"$SYSDIR\icacls.exe" "$INSTDIR\KORVALEN-WIN32.INI" /grant *S-1-5-32-545:M'
  Pop $0
  ${If} $0 != 0
    Call korvalenRightsFailed
  ${EndIf}
FunctionEnd

; $0: icacls' exit code.
Function korvalenRightsFailed
  MessageBox MB_OK|MB_ICONSTOP "ตั้งสิทธิ์ของโฟลเดอร์โปรแกรมไม่สำเร็จ จึงไม่ได้ติดตั้ง กรุณาแจ้งเจ้าหน้าที่ IT$\r$\n$\r$\nPP Special (Korvalen) could not set the rights of $INSTDIR (icacls exit code $0). Nothing was installed." /SD IDOK
  ${If} $korvalenFresh == 1
    ; Made by this setup program a moment ago, empty but for the empty settings file.
    Delete "$INSTDIR\KORVALEN-WIN32.INI"
    SetOutPath "$TEMP" ; a folder in use as the working folder cannot be removed
    RMDir "$INSTDIR"
  ${EndIf}
  SetErrorLevel 3
  Quit
FunctionEnd

; An update started by the program (/S /update) ends by starting the program again, through the
; signed-in user's own shell: with the nurse's rights, never this setup program's.
Function korvalenStartAfterUpdate
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/update" $1
  ${IfNot} ${Errors}
    Exec '"$WINDIR\explorer.exe" "$INSTDIR\Korvalen.exe"'
  ${EndIf}
FunctionEnd

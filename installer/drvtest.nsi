; The Windows installer: the bench's window (drvtest.exe with Qt's
; libraries, its platform and style plugins, Qt's Russian translations and
; the compiler's runtime, as the 64-bit build's install step lays them out),
; the console runner, the emulator's COM server of each bitness, registered
; under the driver's ProgID at install and unregistered at uninstall, and the
; docs with the licence; a Start menu shortcut and an entry in "Programs and
; Features". Its pages are Russian, as the bench's window is: the licence
; (the project's LICENSE, MIT), the folder, the progress; the uninstaller's
; confirmation and progress. Made by installer/build.sh:
;
;   makensis -DBUILD64=<64-bit bin folder> -DBUILD32=<32-bit bin folder>
;            -DPROGRAM=<installed program folder> -DPROGRAM_FILES=<uninstall list>
;            -DVERSION=<version> -DSOURCE=<source folder> -DOUTFILE=<installer.exe> drvtest.nsi
;
; PROGRAM_FILES is an include file of the program folder's files and
; folders (installer/build.sh makes it from that folder), so the uninstaller
; removes exactly what was installed.
;
; Silent use: drvtest-setup.exe /S [/D=folder]; uninstall.exe /S.
; Exit code 2: installed, but the 32-bit server could not be registered (a
; system without 32-bit support, such as a 64-bit-only Wine).
;
; A ProgID another server owned before is kept in the uninstall key and
; given back to it at uninstall.

Unicode true
Target amd64-unicode
ManifestSupportedOS all
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!include LogicLib.nsh
!include FileFunc.nsh
!include MUI2.nsh

!macro Required name
    !ifndef ${name}
        !error "define ${name} (see installer/build.sh)"
    !endif
!macroend
!insertmacro Required BUILD64
!insertmacro Required BUILD32
!insertmacro Required PROGRAM
!insertmacro Required PROGRAM_FILES
!insertmacro Required VERSION
!insertmacro Required SOURCE
!insertmacro Required OUTFILE

!define PRODUCT "drvtest"
!define PROGID "AddIn.tarvik_v2019y"
!define CLSID "{46C9F5CD-D49D-49AD-AECD-599D86532FD0}"
!define SERVER "drvtest_emulator_com.dll"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define SHORTCUT "$SMPROGRAMS\Тест драйвера ККМ.lnk"
!define TAPE_SHORTCUT "$SMPROGRAMS\Лента ККТ (эмулятор).lnk"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
ShowInstDetails show
ShowUninstDetails show
; The pages' foot names the program, not the tool that made the installer.
BrandingText "${PRODUCT} ${VERSION}"

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_LICENSE "${SOURCE}\LICENSE"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; After the pages: the language's texts for them.
!insertmacro MUI_LANGUAGE "Russian"

Var previousClass

; Registers the 32-bit server with the 32-bit regsvr32 (a 64-bit process
; cannot load it).
!macro RegisterServer32 switches result
    ClearErrors
    ExecWait '"$WINDIR\SysWOW64\regsvr32.exe" ${switches} "$INSTDIR\x86\${SERVER}"' ${result}
    ${If} ${Errors}
        StrCpy ${result} "не запущен"
    ${EndIf}
!macroend

Section "Программа и эмулятор"
    SetRegView 64
    SetOutPath "$INSTDIR\x64"
    File "${BUILD64}\${SERVER}"
    SetOutPath "$INSTDIR\x86"
    File "${BUILD32}\${SERVER}"
    SetOutPath "$INSTDIR\docs"
    File "${SOURCE}\README.md"
    File "${SOURCE}\docs\windows.md"
    File "/oname=LICENSE.txt" "${SOURCE}\LICENSE"
    ; The window and the runner, as the build's install step laid them out.
    SetOutPath "$INSTDIR"
    File /r "${PROGRAM}\*.*"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    SetShellVarContext all
    CreateShortcut "${SHORTCUT}" "$INSTDIR\drvtest.exe" "" "$INSTDIR\drvtest.exe" 0 SW_SHOWNORMAL "" \
        "Тест драйвера ККМ AddIn.tarvik_v2019y"
    ; drvtest-tape.exe (in the program folder): the emulator's printed tape.
    CreateShortcut "${TAPE_SHORTCUT}" "$INSTDIR\drvtest-tape.exe" "" "$INSTDIR\drvtest-tape.exe" 0 SW_SHOWNORMAL "" \
        "Чековая лента эмулятора ККТ"

    ; Remember whose the ProgID is before ours takes it over.
    ReadRegStr $previousClass HKCR "${PROGID}\CLSID" ""
    ${If} $previousClass == "${CLSID}"
        ReadRegStr $previousClass HKLM "${UNINSTALL_KEY}" "PreviousProgIdClass"
    ${EndIf}

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} — тест драйвера ККМ"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\drvtest.exe"
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "PreviousProgIdClass" $previousClass
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

    ClearErrors
    RegDLL "$INSTDIR\x64\${SERVER}"
    ${If} ${Errors}
        DetailPrint "Не удалось зарегистрировать 64-разрядный сервер эмулятора."
        MessageBox MB_ICONSTOP "Не удалось зарегистрировать 64-разрядный сервер эмулятора." /SD IDOK
        SetErrorLevel 1
        Abort
    ${EndIf}
    DetailPrint "${PROGID} зарегистрирован (64-разрядный сервер)."

    !insertmacro RegisterServer32 "/s" $0
    ${If} $0 == "0"
        DetailPrint "${PROGID} зарегистрирован (32-разрядный сервер)."
    ${Else}
        DetailPrint "Не удалось зарегистрировать 32-разрядный сервер эмулятора (regsvr32: $0)."
        MessageBox MB_ICONEXCLAMATION "Не удалось зарегистрировать 32-разрядный сервер эмулятора: \
            32-разрядные программы не найдут ${PROGID}." /SD IDOK
        SetErrorLevel 2
    ${EndIf}
SectionEnd

Section "Uninstall"
    SetRegView 64
    UnRegDLL "$INSTDIR\x64\${SERVER}"
    !insertmacro RegisterServer32 "/s /u" $0
    ; Whatever the servers could not do themselves: our class in both views,
    ; and the ProgID while it still names our class.
    SetRegView 32
    DeleteRegKey HKCR "CLSID\${CLSID}"
    SetRegView 64
    DeleteRegKey HKCR "CLSID\${CLSID}"
    ReadRegStr $1 HKCR "${PROGID}\CLSID" ""
    ${If} $1 == "${CLSID}"
        DeleteRegKey HKCR "${PROGID}"
    ${EndIf}

    ; Give the ProgID back to the server that had it before, if nothing
    ; else took it since and that server is still registered.
    ReadRegStr $previousClass HKLM "${UNINSTALL_KEY}" "PreviousProgIdClass"
    ReadRegStr $1 HKCR "${PROGID}\CLSID" ""
    ${If} $previousClass != ""
    ${AndIf} $1 == ""
        ReadRegStr $2 HKCR "CLSID\$previousClass\InprocServer32" ""
        ReadRegStr $3 HKCR "CLSID\$previousClass\LocalServer32" ""
        SetRegView 32
        ReadRegStr $4 HKCR "CLSID\$previousClass\InprocServer32" ""
        SetRegView 64
        ${If} "$2$3$4" != ""
            WriteRegStr HKCR "${PROGID}" "" "${PROGID}"
            WriteRegStr HKCR "${PROGID}\CLSID" "" $previousClass
            DetailPrint "${PROGID} снова принадлежит $previousClass."
        ${EndIf}
    ${EndIf}

    SetShellVarContext all
    Delete "${SHORTCUT}"
    Delete "${TAPE_SHORTCUT}"
    Delete "$INSTDIR\x64\${SERVER}"
    Delete "$INSTDIR\x86\${SERVER}"
    Delete "$INSTDIR\docs\README.md"
    Delete "$INSTDIR\docs\windows.md"
    Delete "$INSTDIR\docs\LICENSE.txt"
    !include "${PROGRAM_FILES}"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR\x64"
    RMDir "$INSTDIR\x86"
    RMDir "$INSTDIR\docs"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd

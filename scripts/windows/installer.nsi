; The Windows installer of excel2xml and proMain, made by makensis from the
; folder scripts/windows/package.sh fills (STAGE). The installer writes each
; file by its name (INSTALL_FILES) and the uninstaller removes those names
; only (UNINSTALL_FILES), then each folder left empty: whatever the operator
; keeps in the folder stays. Both lists are made by package.sh from STAGE.
; A 64-bit installer for the 64-bit programs: it runs where they run, also
; where no 32-bit layer is installed (a 64-bit wine).
Target amd64-unicode
!include "MUI2.nsh"

Name "EXCEL生成XML工具 ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\excel2xml"
InstallDirRegKey HKLM "Software\excel2xml" "InstallDir"
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\excel2xml"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

Section "Install"
  SetRegView 64
  ; The Start-menu entry for every user, as the programs are for every user.
  SetShellVarContext all
  !include "${INSTALL_FILES}"
  SetOutPath "$INSTDIR"
  File "/oname=excel2xml.ico" "${ICON}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateDirectory "$SMPROGRAMS\EXCEL生成XML工具"
  CreateShortcut "$SMPROGRAMS\EXCEL生成XML工具\EXCEL生成XML工具.lnk" "$INSTDIR\proMain.exe" "" "$INSTDIR\excel2xml.ico"
  CreateShortcut "$SMPROGRAMS\EXCEL生成XML工具\卸载.lnk" "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "Software\excel2xml" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "EXCEL生成XML工具"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\excel2xml.ico"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetRegView 64
  SetShellVarContext all
  Delete "$SMPROGRAMS\EXCEL生成XML工具\EXCEL生成XML工具.lnk"
  Delete "$SMPROGRAMS\EXCEL生成XML工具\卸载.lnk"
  RMDir "$SMPROGRAMS\EXCEL生成XML工具"
  !include "${UNINSTALL_FILES}"
  Delete "$INSTDIR\excel2xml.ico"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\excel2xml"
SectionEnd

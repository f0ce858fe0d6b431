; The Windows installer of excel2xml and proMain, made by makensis from the
; folder scripts/windows/package.sh fills (STAGE).
Unicode true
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
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*.*"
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
  RMDir /r "$SMPROGRAMS\EXCEL生成XML工具"
  RMDir /r "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\excel2xml"
SectionEnd

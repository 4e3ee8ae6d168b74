# The shared library must export the 27 KSTX_* functions and nothing else.
execute_process(COMMAND nm -D --defined-only ${LIBRARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_@.]*\n" names "${symbols}")
set(found "")
foreach(name ${names})
  string(STRIP "${name}" name)
  list(APPEND found "${name}")
endforeach()
list(SORT found)
set(expected KSTX_Close KSTX_CloseROM KSTX_DebugWarnDlg KSTX_DisableSound KSTX_EnableRewind
    KSTX_EnableSound KSTX_EnterDebug KSTX_GetPercentSpeed KSTX_Init KSTX_KeyDown KSTX_KeyUp
    KSTX_LCDPos KSTX_LCDScaleFact KSTX_LoadROM KSTX_LoadState KSTX_PaintLCD KSTX_Reset
    KSTX_RewindStep KSTX_Run KSTX_RunFrame KSTX_SaveState KSTX_SetLCDUpdateFreq KSTX_SetMode
    KSTX_SetSoundQuality KSTX_SetSpeedRestrict KSTX_SetWindow KSTX_StateInfo)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "exported: ${found}\nexpected: ${expected}")
endif()
message("exactly the 27 exports")

# Engine runs show a window that takes the display's keyboard focus; another window appearing
# beside them would pause them and swallow their keys, so they run alone.
foreach(_test IN LISTS test_frame_TESTS)
  if(_test MATCHES "^(EngineRun|Ways/EngineEnd)\\.")
    set_tests_properties("${_test}" PROPERTIES RUN_SERIAL TRUE)
  endif()
endforeach()

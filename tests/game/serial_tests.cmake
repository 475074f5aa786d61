# Game runs show a window, warp the display's pointer and take its focus; another window beside
# them would steal the pointer, so they run alone.
foreach(_test IN LISTS test_game_TESTS)
  if(_test MATCHES "^GameRun\\.")
    set_tests_properties("${_test}" PROPERTIES RUN_SERIAL TRUE)
  endif()
endforeach()

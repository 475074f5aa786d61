# The input device tests take the display's keyboard focus and move, grab and park the one
# pointer of the display; another test's window or pointer beside them would change what they
# read, so they run alone.
foreach(_test IN LISTS test_input_audio_TESTS)
  if(_test MATCHES "^Input(Keys|Mouse|Joystick)Test\\.")
    set_tests_properties("${_test}" PROPERTIES RUN_SERIAL TRUE)
  endif()
endforeach()

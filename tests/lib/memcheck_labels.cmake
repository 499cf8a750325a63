# Run by ctest after the memcheck tests are discovered: they carry the
# valgrind label besides their subsystem's.
if(test_lib_memcheck_TESTS)
  set_tests_properties(${test_lib_memcheck_TESTS} PROPERTIES LABELS "lib;valgrind")
endif()

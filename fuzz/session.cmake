if(DEFINED CHAT_SESSION_SOURCES)
  add_fuzz_target(fuzz_session ${CHAT_SESSION_SOURCES} ${MY_CORE_SOURCES})
  target_include_directories(fuzz_session PRIVATE ${CHAT_SESSION_INCLUDE_DIR})
endif()

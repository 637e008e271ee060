# The window uses SDL2 when the build finds it; without it every run is headless.
if(TARGET SDL2::SDL2)
  target_link_libraries(${MODULE_TARGET} PRIVATE SDL2::SDL2)
  target_compile_definitions(${MODULE_TARGET} PRIVATE RZ_HAVE_SDL2=1)
elseif(SDL2_FOUND)
  target_include_directories(${MODULE_TARGET} PRIVATE ${SDL2_INCLUDE_DIRS})
  target_link_libraries(${MODULE_TARGET} PRIVATE ${SDL2_LIBRARIES})
  target_compile_definitions(${MODULE_TARGET} PRIVATE RZ_HAVE_SDL2=1)
endif()

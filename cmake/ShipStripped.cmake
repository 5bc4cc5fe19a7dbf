# imagesaver_ship_stripped(<target>)
# What ships (the engine, which every saver carries a copy of, the decoder
# library a saver with songs carries, saverkit) goes without debug
# information: a tenth of the size or less. The information stays beside the
# file in <file>.debug, which debuggers find through the link left in it.
# Builds with debug information only (RelWithDebInfo, Debug).
function(imagesaver_ship_stripped target)
  if(CMAKE_OBJCOPY AND CMAKE_STRIP AND CMAKE_BUILD_TYPE MATCHES "Deb")
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> $<TARGET_FILE:${target}>.debug
      COMMAND ${CMAKE_STRIP} --strip-all $<TARGET_FILE:${target}>
      COMMAND ${CMAKE_OBJCOPY} --add-gnu-debuglink=$<TARGET_FILE_NAME:${target}>.debug $<TARGET_FILE:${target}>
      WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
      VERBATIM)
  endif()
endfunction()

# Installing and packaging: `cpack -G DEB` makes a .deb of the game for the build's architecture
# (amd64, or arm64 from the cross build): the binary in /usr/games, the generated assets in
# /usr/share/karvelo (where the game looks from /usr/games), a desktop entry and an icon drawn in code.
include(GNUInstallDirs)

# The launcher icon, drawn by our own tool (run under the emulator in a cross build).
add_executable(make_icon ${CMAKE_SOURCE_DIR}/tools/make_icon.cpp)
target_link_libraries(make_icon PRIVATE PkgConfig::STB)
set(KARVELO_ICON ${CMAKE_BINARY_DIR}/package/karvelo.png)
add_custom_command(OUTPUT ${KARVELO_ICON}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/package
  COMMAND make_icon ${KARVELO_ICON} 128
  DEPENDS make_icon
  COMMENT "Drawing the launcher icon")
add_custom_target(karvelo_icon ALL DEPENDS ${KARVELO_ICON})

install(TARGETS karvelo RUNTIME DESTINATION games)
# Everything the build generated into assets/ (stages, cars, music, previews); the pictures the
# picture tests leave beside it are not part of it.
install(DIRECTORY ${CMAKE_BINARY_DIR}/assets/ DESTINATION share/karvelo)
install(FILES ${CMAKE_SOURCE_DIR}/cmake/packaging/karvelo.desktop DESTINATION share/applications)
install(FILES ${KARVELO_ICON} DESTINATION share/icons/hicolor/128x128/apps)

set(CPACK_PACKAGE_NAME karvelo)
set(CPACK_PACKAGE_VERSION 0.1.0)
set(CPACK_PACKAGE_VENDOR "Karvelo")
set(CPACK_PACKAGE_CONTACT "Karvelo studio <games@karvelo.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Off-road racing on closed stages of sand, snow, gravel and mud")
set(CPACK_PACKAGE_DESCRIPTION
  "Rally cars, buggies, pickups and trucks race on twenty generated stages, against up to twenty computer drivers, with touch, tilt or keyboard controls.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg names arm64 what the compilers call aarch64.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
endif()
# The shared libraries the binary links, as Debian 12 names their packages; the GL and EGL loaders
# that epoxy opens at run time; the fonts the text layer reads by path.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libc6 (>= 2.36), libstdc++6 (>= 12), libgcc-s1, libsdl2-2.0-0 (>= 2.26), libsqlite3-0, libfmt9, libopenal1, libbullet3.24, libfreetype6, libharfbuzz0b, libepoxy0, libegl1, libgles2, libgl1, fonts-noto-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, libgl1-mesa-dri")
include(CPack)

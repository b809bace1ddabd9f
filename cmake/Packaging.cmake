# `cmake --install` puts the programs in bin/ (and, with the viewer, its desktop files);
# `cpack` makes a Debian package of the same.
if(TARGET pellax)
  install(TARGETS pellax RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET pellax-cli)
  install(TARGETS pellax-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
# The OpenImageIO module, which the programs look for in ../lib/pellax beside bin/.
install(TARGETS pellax_oiio LIBRARY DESTINATION lib/pellax)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pellax)
set(CPACK_PACKAGE_VENDOR "The Pellax developers")
set(CPACK_PACKAGE_CONTACT "The Pellax developers <pellax@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "HDR viewer and tone mapper for renderings and HDR photographs")
set(CPACK_PACKAGE_DESCRIPTION
    "Pellax opens .omi renderings (32-bit float CIE XYZ, often supersampled), OpenEXR, Radiance HDR, PFM and floating-point TIFF files and turns them into a picture through white balance, noise reduction, glare, chromatic aberration, bloom and tone mapping, with live controls; pellax-cli runs the same pipeline headless, in batches and on clusters.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# The libraries the programs link come from dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "shared-mime-info, desktop-file-utils")
include(CPack)

# SPDX-License-Identifier: MIT
# The Debian package of the loader, read by cmake/package.cmake before CPack. Its dependencies
# come from the module's binary (cmake/debian.cmake). gdk-pixbuf's own package rebuilds the loader cache, and
# shared-mime-info the MIME database, through their triggers on the folders the files go to,
# so the package has no scripts or triggers of its own.
set(CPACK_DEBIAN_GDK_PIXBUF_PACKAGE_NAME ${KQ_PACKAGE_gdk_pixbuf})
set(CPACK_DEBIAN_GDK_PIXBUF_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_GDK_PIXBUF_PACKAGE_RECOMMENDS "shared-mime-info, libgdk-pixbuf2.0-bin")
set(CPACK_DEBIAN_GDK_PIXBUF_DESCRIPTION "BMP and page container loading library (GdkPixbuf loader)
${KQ_ABOUT}

This package holds a GdkPixbuf loader module that shows the first page of a
page container in GdkPixbuf's image viewers (Eye of GNOME and others), the
MIME type that tells a container by its first page mark, and a thumbnailer
entry with which file managers draw its thumbnail.")

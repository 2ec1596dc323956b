# SPDX-License-Identifier: MIT
# Packs the wheel (cmake -P, from cmake/wheel.cmake): the run-time component installed stripped
# into a scratch tree, its libraries copied beside the package's modules under the names they
# are loaded by, then setuptools and wheel without network or build isolation.
include(${KQ_SETTINGS})
# The libraries are stripped, and the wheel's entries dated, with the packages' time stamp.
set(ENV{SOURCE_DATE_EPOCH} ${KQ_SOURCE_DATE_EPOCH})
set(stage ${KQ_BINARY_DIR}/wheel/stage)
set(runtime ${KQ_BINARY_DIR}/wheel/runtime)
file(REMOVE_RECURSE ${stage} ${runtime})
file(MAKE_DIRECTORY ${stage}/kqbitmapio)

execute_process(COMMAND ${CMAKE_COMMAND} --install ${KQ_BINARY_DIR} --component runtime
                        --prefix ${runtime} --strip
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
foreach(library IN LISTS KQ_LIBRARIES)
  get_filename_component(name ${library} NAME)
  # The soname is a link in the tree; the wheel holds the file itself, under that name.
  file(REAL_PATH ${runtime}/${library} real)
  file(COPY_FILE ${real} ${stage}/kqbitmapio/${name})
endforeach()

file(GLOB modules ${KQ_SOURCE_DIR}/python/kqbitmapio/*.py)
file(COPY ${modules} ${KQ_SOURCE_DIR}/python/kqbitmapio/py.typed
          ${KQ_BINARY_DIR}/wheel/_install.py DESTINATION ${stage}/kqbitmapio)
file(COPY ${KQ_SOURCE_DIR}/python/pyproject.toml ${KQ_SOURCE_DIR}/LICENSE
          ${KQ_SOURCE_DIR}/README.md DESTINATION ${stage})
# The platform tag: the package is pure Python over ctypes, but the libraries in it are not.
file(WRITE ${stage}/setup.cfg "[bdist_wheel]\npython_tag = py3\nplat_name = ${KQ_PLATFORM}\n")

get_filename_component(outdir ${KQ_WHEEL} DIRECTORY)
file(REMOVE ${KQ_WHEEL})
execute_process(COMMAND ${CMAKE_COMMAND} -E env PYTHONDONTWRITEBYTECODE=1
                        ${KQ_PYTHON} -m build --wheel --no-isolation --outdir ${outdir} ${stage}
                RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT status EQUAL 0 OR NOT EXISTS ${KQ_WHEEL})
  message(FATAL_ERROR "the wheel was not built:\n${log}")
endif()

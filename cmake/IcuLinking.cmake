# quellit_icu: ICU's common and i18n libraries for whatever links platform. Programs link the
# shared libraries, except a program whose QUELLIT_STATIC_ICU property is on: it takes ICU's
# archives (with its data) instead. Loading and relocating the two shared libraries costs a
# few milliseconds at every start, which matters only for a short command run again and again.
find_library(QUELLIT_ICU_UC_ARCHIVE NAMES libicuuc.a)
find_library(QUELLIT_ICU_I18N_ARCHIVE NAMES libicui18n.a)
find_library(QUELLIT_ICU_DATA_ARCHIVE NAMES libicudata.a)

add_library(quellit_icu INTERFACE)
target_include_directories(quellit_icu SYSTEM INTERFACE ${ICU_INCLUDE_DIRS})
if(QUELLIT_ICU_UC_ARCHIVE AND QUELLIT_ICU_I18N_ARCHIVE AND QUELLIT_ICU_DATA_ARCHIVE)
  set(static_icu "$<BOOL:$<TARGET_PROPERTY:QUELLIT_STATIC_ICU>>")
  set(icu_archives "${QUELLIT_ICU_I18N_ARCHIVE};${QUELLIT_ICU_UC_ARCHIVE};${QUELLIT_ICU_DATA_ARCHIVE};${CMAKE_DL_LIBS}")
  target_link_libraries(quellit_icu INTERFACE
    "$<${static_icu}:${icu_archives}>"
    "$<$<NOT:${static_icu}>:ICU::i18n;ICU::uc>")
else()
  message(STATUS "ICU's static archives were not found; every program links ICU's shared libraries")
  target_link_libraries(quellit_icu INTERFACE ICU::i18n ICU::uc)
endif()

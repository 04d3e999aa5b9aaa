# One line per fuzz target: zorv_fuzz_target(<name> [GUI] SOURCES <file> LIBS <libs>); GUI: the
# target makes widgets or pixmaps (fuzz/fuzzapp.h), so it links Qt Widgets and its replay test runs
# under the widget test main. The corpus of target <name> is fuzz/corpus/<name>/.

# The libraries of a fuzz target, the same for the fuzz build and for its replay test: its LIBS,
# and Qt Widgets when it is GUI.
function(zorv_fuzz_libs out gui)
  set(libs ${ARGN})
  if(gui)
    list(APPEND libs Qt6::Widgets)
  endif()
  set(${out} ${libs} PARENT_SCOPE)
endfunction()

zorv_fuzz_target(langfile SOURCES langfile.cpp LIBS foundation)
zorv_fuzz_target(archive SOURCES archive.cpp LIBS foundation)
zorv_fuzz_target(tokenizer SOURCES tokenizer.cpp LIBS engine)
zorv_fuzz_target(indexfiles SOURCES indexfiles.cpp LIBS engine)
zorv_fuzz_target(wif SOURCES wif.cpp LIBS engine)
zorv_fuzz_target(npl SOURCES npl.cpp LIBS engine)
zorv_fuzz_target(article GUI SOURCES article.cpp LIBS engine articleview)
zorv_fuzz_target(settings SOURCES settings.cpp LIBS platform)
zorv_fuzz_target(groups SOURCES groups.cpp LIBS engine)
zorv_fuzz_target(partheader GUI SOURCES partheader.cpp LIBS engine)
zorv_fuzz_target(sounds SOURCES sounds.cpp LIBS engine PkgConfig::ZORV_AUDIO)
zorv_fuzz_target(fonts GUI SOURCES fonts.cpp LIBS articleview)
zorv_fuzz_target(gamefiles SOURCES gamefiles.cpp LIBS engine)
zorv_fuzz_target(gamepicture SOURCES gamepicture.cpp LIBS engine)

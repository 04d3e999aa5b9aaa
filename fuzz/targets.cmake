# One line per fuzz target: zorv_fuzz_target(<name> SOURCES <file> LIBS <libs>).
# The corpus of target <name> is fuzz/corpus/<name>/.
zorv_fuzz_target(langfile SOURCES langfile.cpp LIBS foundation)
zorv_fuzz_target(archive SOURCES archive.cpp LIBS foundation)
zorv_fuzz_target(tokenizer SOURCES tokenizer.cpp LIBS engine)
zorv_fuzz_target(indexfiles SOURCES indexfiles.cpp LIBS engine)
zorv_fuzz_target(wif SOURCES wif.cpp LIBS engine)
zorv_fuzz_target(npl SOURCES npl.cpp LIBS engine)
zorv_fuzz_target(article GUI SOURCES article.cpp LIBS engine)

# One line per fuzz target: zorv_fuzz_target(<name> SOURCES <file> LIBS <libs>).
# The corpus of target <name> is fuzz/corpus/<name>/.

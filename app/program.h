#pragma once
// The program block of the dictionary program.

// The name that marks a running dictionary program.
inline constexpr char InstanceSemaphoreName[] = "ZRVKKWORBZorvalinDictionary";

// The whole program: start-up, the main window, the event loop and the shut-down.
int ZorvalinMain(int argc, char** argv);

// Tells the user that a dictionary program holds the single-instance lock but its window did not
// answer: a warning in the interface language stored in the settings, read without writing
// anything.
void TellInstanceNotAnswering();

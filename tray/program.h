#pragma once
// The program block of the tray agent.

// The name that marks a running agent.
inline constexpr char AgentSemaphoreName[] = "ZRVKKWORBZorvalinDictionaryAgent";

// The whole program: start-up, the hidden window with the icon, the event loop, the shut-down.
int ZorvtrayMain(int argc, char** argv);

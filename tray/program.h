#pragma once
// The program block of the tray agent.

// The name that marks a running agent.
inline constexpr char AgentSemaphoreName[] = "ZRVKKWORBZorvalinDictionaryAgent";

// True when the stored settings switch the icon off: a value the agent may read without
// loading (and so writing) anything. A first run resets the switch, so it does not count then.
bool AgentSwitchedOff();

// The whole program: start-up, the hidden window with the icon, the event loop, the shut-down.
int ZorvtrayMain(int argc, char** argv);

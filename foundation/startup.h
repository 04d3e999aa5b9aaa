#pragma once
// Start-up and shut-down of the shared foundation, as one explicit sequence that each
// program's main() runs once its application object exists:
//
//     QApplication app(argc, argv);
//     FoundationScope foundation(ProgramKind::Dictionary);
//     ... create the windows ...
//     return RunEventLoop();
//
// SIGTERM, SIGINT and SIGHUP end the event loop, so the normal shut-down runs and saves.

enum class ProgramKind { Dictionary, TrayAgent };

// In order: quit-on-signal handling, the settings (InitOptions, with the first-run duties),
// the interface languages (InitLangData). Does nothing while the foundation is running.
void StartFoundation(ProgramKind kind);
// In the reverse order: the interface languages (DoneLangData), the settings (DoneOptions,
// which saves), then the signal handling. Runs once per StartFoundation; later calls do
// nothing.
void StopFoundation();

bool FoundationRunning();
// The program the foundation was started for.
ProgramKind CurrentProgramKind();

// True once SIGTERM, SIGINT or SIGHUP asked the program to quit.
bool QuitRequested();
// The application's event loop; returns at once when a quit was requested before it ran.
int RunEventLoop();

// StartFoundation for its lifetime: StopFoundation runs on every way out of main().
class FoundationScope {
public:
    explicit FoundationScope(ProgramKind kind) { StartFoundation(kind); }
    ~FoundationScope() { StopFoundation(); }
    FoundationScope(const FoundationScope&) = delete;
    FoundationScope& operator=(const FoundationScope&) = delete;
};

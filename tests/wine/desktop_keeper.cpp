// Holds Wine's desktop for the whole of the Windows tests. Wine starts its desktop process
// (explorer.exe /desktop) from the first process that needs a window, as a child of that
// process: it inherits that test's output pipes and lives as long as any process uses the
// desktop, so ctest waits for that test until every test running beside it has ended (about
// 30 s behind winhttp_against_standin). Started by the stage with every stream redirected
// before ctest, this process makes the desktop the tests then share; it writes the file it
// is given once the desktop is there, and waits until it is ended.
// usage: tarnivex_desktop_keeper.exe READY-FILE
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    // A window needs the desktop: made, the desktop process runs. Never shown, so it is never
    // the foreground window a test looks for.
    HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (!window) return 1;
    if (FILE* ready = _wfopen(argv[1], L"w")) std::fclose(ready);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    return 0;
}

/* Writes the arguments it receives after the first into the file the first
   names, each ended by a zero byte, as UTF-8. On Windows they are read from
   the command line the way the engine reads its own (CommandLineToArgvW).
   Usage: saverkit_argv_echo <output file> <arguments...> */
#include <stdio.h>
#include <string.h>
#ifdef _WIN32
#include <windows.h>
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide || count < 2) return 2;
  FILE* out = _wfopen(wide[1], L"wb");
  if (!out) return 3;
  for (int i = 2; i < count; ++i) {
    char buffer[4096];
    int n = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, buffer, sizeof buffer, NULL, NULL);
    if (n <= 0) return 4;
    fwrite(buffer, 1, (size_t)n, out); /* n counts the closing zero */
  }
  (void)argc;
  (void)argv;
#else
  if (argc < 2) return 2;
  FILE* out = fopen(argv[1], "wb");
  if (!out) return 3;
  for (int i = 2; i < argc; ++i) fwrite(argv[i], 1, strlen(argv[i]) + 1, out);
#endif
  fclose(out);
  return 7; /* an exit code of its own, handed back by the starter */
}

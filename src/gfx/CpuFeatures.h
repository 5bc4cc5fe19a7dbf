// What the processor offers to the vector paths, asked once per process.
// Each path is compiled for its instruction set (a target attribute) and
// chosen at run time by these; on other processors and compilers they say
// no.
#pragma once

namespace gfx::cpu {

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
inline bool Ssse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}
inline bool Avx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
// AVX-512 F and BW (512-bit integer and byte operations).
inline bool Avx512Bw() {
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  return has;
}
// Avx512Bw and VBMI (byte permutes).
inline bool Avx512Vbmi() {
  static const bool has = Avx512Bw() && __builtin_cpu_supports("avx512vbmi");
  return has;
}
#else
inline bool Ssse3() { return false; }
inline bool Avx2() { return false; }
inline bool Avx512Bw() { return false; }
inline bool Avx512Vbmi() { return false; }
#endif

}  // namespace gfx::cpu

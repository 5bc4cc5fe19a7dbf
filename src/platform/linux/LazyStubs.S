// One stub per function of LazySymbols.inc (see LazyLibraries.h). A stub
// jumps through its entry of imagesaver_lazy_slots; the entry starts at the
// stub's binder, which saves every argument register (integer and vector,
// and al, the vector count of a variadic call), asks imagesaver_lazy_bind
// for the real function, restores them and jumps there: the call then goes
// on as if the caller had called the real function.
#if defined(__x86_64__) && defined(__ELF__)

        .text
        .p2align 4
imagesaver_lazy_common:
        pushq   %rbp
        movq    %rsp, %rbp
        pushq   %rdi
        pushq   %rsi
        pushq   %rdx
        pushq   %rcx
        pushq   %r8
        pushq   %r9
        pushq   %rax
        subq    $136, %rsp
        movdqu  %xmm0, 0(%rsp)
        movdqu  %xmm1, 16(%rsp)
        movdqu  %xmm2, 32(%rsp)
        movdqu  %xmm3, 48(%rsp)
        movdqu  %xmm4, 64(%rsp)
        movdqu  %xmm5, 80(%rsp)
        movdqu  %xmm6, 96(%rsp)
        movdqu  %xmm7, 112(%rsp)
        movl    %r11d, %edi
        call    imagesaver_lazy_bind@PLT
        movq    %rax, %r11
        movdqu  0(%rsp), %xmm0
        movdqu  16(%rsp), %xmm1
        movdqu  32(%rsp), %xmm2
        movdqu  48(%rsp), %xmm3
        movdqu  64(%rsp), %xmm4
        movdqu  80(%rsp), %xmm5
        movdqu  96(%rsp), %xmm6
        movdqu  112(%rsp), %xmm7
        addq    $136, %rsp
        popq    %rax
        popq    %r9
        popq    %r8
        popq    %rcx
        popq    %rdx
        popq    %rsi
        popq    %rdi
        popq    %rbp
        jmp     *%r11

        .pushsection .data.rel.imagesaver_lazy, "aw"
        .p2align 3
        .globl  imagesaver_lazy_slots
imagesaver_lazy_slots:
        .popsection

        .set    lazy_count, 0
        .macro  LAZY name
        .text
        .p2align 4
        .globl  \name
        .type   \name, @function
\name:
        jmp     *(imagesaver_lazy_slots + 8 * lazy_count)(%rip)
        .size   \name, . - \name
lazy_bind_\name:
        movl    $lazy_count, %r11d
        jmp     imagesaver_lazy_common
        .pushsection .data.rel.imagesaver_lazy, "aw"
        .quad   lazy_bind_\name
        .popsection
        .set    lazy_count, lazy_count + 1
        .endm

#define LAZY_SYMBOL(library, name) LAZY name
#include "platform/linux/LazySymbols.inc"

        .section .note.GNU-stack, "", @progbits
#endif

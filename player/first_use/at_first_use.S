// The functions of functions.inc, each a jump through its slot. A slot is empty until
// the function's first call, which loads its library and finds the function there.
// The arguments stay in their registers while it is found, so that one stub serves
// every signature.

  .text

// \index: the function's place in functions.inc, and its slot's.
.macro zub_first_use_stub name, index
  .globl \name
  .type \name, @function
  .p2align 4
\name:
  movq zub_first_use_slots+8*\index(%rip), %r11
  testq %r11, %r11
  jz 1f
  jmp *%r11
1:
  movl $\index, %r11d
  jmp zub_first_use_find_and_jump
  .size \name, .-\name
.endm

#define ZUB_LIBRARY(id, file)
#define ZUB_FIRST_USE(library, name) zub_first_use_stub name, __COUNTER__
#include "functions.inc"
#undef ZUB_FIRST_USE
#undef ZUB_LIBRARY
  .set zub_first_use_count, __COUNTER__

// r11: the index. Every argument register (and %al, which counts a variadic call's
// vector ones) is kept across the search, which fills the slot and gives the function.
  .p2align 4
  .type zub_first_use_find_and_jump, @function
zub_first_use_find_and_jump:
  pushq %rbp
  movq %rsp, %rbp
  subq $192, %rsp
  movq %rdi, 0(%rsp)
  movq %rsi, 8(%rsp)
  movq %rdx, 16(%rsp)
  movq %rcx, 24(%rsp)
  movq %r8, 32(%rsp)
  movq %r9, 40(%rsp)
  movq %rax, 48(%rsp)
  movdqa %xmm0, 64(%rsp)
  movdqa %xmm1, 80(%rsp)
  movdqa %xmm2, 96(%rsp)
  movdqa %xmm3, 112(%rsp)
  movdqa %xmm4, 128(%rsp)
  movdqa %xmm5, 144(%rsp)
  movdqa %xmm6, 160(%rsp)
  movdqa %xmm7, 176(%rsp)
  movq %r11, %rdi
  call zub_first_use_find@PLT
  movq %rax, %r11
  movq 0(%rsp), %rdi
  movq 8(%rsp), %rsi
  movq 16(%rsp), %rdx
  movq 24(%rsp), %rcx
  movq 32(%rsp), %r8
  movq 40(%rsp), %r9
  movq 48(%rsp), %rax
  movdqa 64(%rsp), %xmm0
  movdqa 80(%rsp), %xmm1
  movdqa 96(%rsp), %xmm2
  movdqa 112(%rsp), %xmm3
  movdqa 128(%rsp), %xmm4
  movdqa 144(%rsp), %xmm5
  movdqa 160(%rsp), %xmm6
  movdqa 176(%rsp), %xmm7
  leave
  jmp *%r11
  .size zub_first_use_find_and_jump, .-zub_first_use_find_and_jump

  .bss
  .p2align 3
  .globl zub_first_use_slots
  .hidden zub_first_use_slots
  .type zub_first_use_slots, @object
zub_first_use_slots:
  .zero 8*zub_first_use_count
  .size zub_first_use_slots, 8*zub_first_use_count

  .section .note.GNU-stack,"",@progbits

// The player's SDL functions, each a jump through its slot. A slot is empty until the
// function's first call, which loads SDL (and the thirty libraries it brings) and finds
// the function: a screenshot run and a game that never opens a window or a sound
// device never load them. The arguments stay in their registers while the function is
// found, so one stub serves every signature.

  .text

// \index: the function's place in sdl_functions.inc, and in the slots.
.macro zub_sdl_stub name, index
  .globl \name
  .type \name, @function
  .p2align 4
\name:
  movq zub_sdl_slots+8*\index(%rip), %r11
  testq %r11, %r11
  jz 1f
  jmp *%r11
1:
  movl $\index, %r11d
  jmp zub_sdl_find_and_jump
  .size \name, .-\name
.endm

#define ZUB_SDL_FUNCTION(name) zub_sdl_stub name, __COUNTER__
#include "sdl_functions.inc"
#undef ZUB_SDL_FUNCTION
  .set zub_sdl_count, __COUNTER__

// r11: the index. Every argument register (%al counts a variadic call's vector ones) is
// kept across the search, which fills the slot and gives the function.
  .p2align 4
  .type zub_sdl_find_and_jump, @function
zub_sdl_find_and_jump:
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
  call zub_sdl_find@PLT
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
  .size zub_sdl_find_and_jump, .-zub_sdl_find_and_jump

  .bss
  .p2align 3
  .globl zub_sdl_slots
  .hidden zub_sdl_slots
  .type zub_sdl_slots, @object
zub_sdl_slots:
  .zero 8*zub_sdl_count
  .size zub_sdl_slots, 8*zub_sdl_count

  .section .note.GNU-stack,"",@progbits
